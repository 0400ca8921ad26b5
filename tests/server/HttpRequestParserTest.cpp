// The request parser alone: complete heads, heads still arriving, and every rule it enforces.
#include "server/HttpRequestParser.h"

#include <gtest/gtest.h>

namespace {
using State = HttpRequestParser::Head::State;
}

// The text holds a body "{}" and then the start of a second request, so the parser must stop at
// the blank line that ends the head.
TEST(HttpRequestParser, ReadsAHeadAndItsFields)
{
    const QByteArray text = "PATCH /api/v1/units/7?x=1 HTTP/1.1\r\nHost: box\r\nContent-Type:  application/json \r\n"
                            "Content-Length: 2\r\nAUTHORIZATION: Bearer abc\r\n\r\n{}GET / HTTP/1.1\r\n";
    const auto h = HttpRequestParser::parseHead(text);
    ASSERT_EQ(h.state, State::Complete) << h.message.toStdString();
    EXPECT_EQ(h.request.method, "PATCH");
    EXPECT_EQ(h.request.path, "/api/v1/units/7");
    EXPECT_EQ(h.request.query, "x=1");
    // Header lookup ignores case in the name, and the value loses the spaces around it ("
    // application/json ").
    EXPECT_EQ(h.request.header("content-type"), "application/json");
    EXPECT_EQ(h.request.header("authorization"), "Bearer abc");
    EXPECT_EQ(h.request.contentLength, 2);
    // The length counts the head through its closing blank line, so it equals the offset at which
    // the body starts.
    EXPECT_EQ(h.length, text.indexOf("{}"));
    // An HTTP/1.1 head without a Connection header is kept alive.
    EXPECT_TRUE(h.request.keepAlive());
}

TEST(HttpRequestParser, WaitsForTheRestOfAHead)
{
    const QByteArray text = "GET /api/v1/units HTTP/1.1\r\nHost: box\r\n\r\n";
    // Every proper prefix, including the empty one, is NeedMore, never Error.
    for (int n = 0; n < text.size(); ++n)
        EXPECT_EQ(HttpRequestParser::parseHead(text.left(n)).state, State::NeedMore) << n;
    EXPECT_EQ(HttpRequestParser::parseHead(text).state, State::Complete);
}

TEST(HttpRequestParser, RefusesWhatBreaksARule)
{
    // A 5000-character target has to be refused with 414.
    const QByteArray longTarget = "GET /" + QByteArray(5000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n";
    QByteArray manyFields = "GET / HTTP/1.1\r\nHost: h\r\n";
    // Seventy extra fields plus Host go over the field limit, giving 431.
    for (int i = 0; i < 70; ++i)
        manyFields += "X-" + QByteArray::number(i) + ": 1\r\n";
    manyFields += "\r\n";
    // Each case breaks one rule; the status shows which kind of rule it is.
    const struct {
        QByteArray text;
        int status;
    } cases[] = {
        {"GET / HTTP/1.1\nHost: h\n\n", 400},
        {"GET / HTTP/1.1\r\n\r\n", 400},                    // no Host
        {"get / HTTP/1.1\r\nHost: h\r\n\r\n", 400},         // method case
        {"GET  / HTTP/1.1\r\nHost: h\r\n\r\n", 400},        // two spaces
        {"GET http://h/ HTTP/1.1\r\nHost: h\r\n\r\n", 400}, // absolute form
        {"GET /\x01 HTTP/1.1\r\nHost: h\r\n\r\n", 400},     // control in target
        {"GET / HTTP/2.0\r\nHost: h\r\n\r\n", 505},
        {"GET / HTTP/1.1\r\nHost: h\r\n folded\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: h\r\nBad Name: x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nHost: h\r\nX: a\x01b\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1x\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 65537\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999\r\n\r\n", 400},
        {longTarget, 414},
        {manyFields, 431},
        {"GET / HTTP/1.1\r\nHost: h\r\nX: " + QByteArray(20000, 'a'), 431},
    };
    for (const auto& c : cases) {
        const auto h = HttpRequestParser::parseHead(c.text);
        EXPECT_EQ(h.state, State::Error) << c.text.left(60).toStdString();
        EXPECT_EQ(h.status, c.status) << c.text.left(60).toStdString();
    }
}

TEST(HttpRequestParser, TellsAWebSocketUpgrade)
{
    // Upgrade is matched without regard to case, and "Upgrade" is found as one token of a
    // Connection list.
    const auto h = HttpRequestParser::parseHead("GET /api/v1/events HTTP/1.1\r\nHost: h\r\nUpgrade: WebSocket\r\n"
                                                "Connection: keep-alive, Upgrade\r\n\r\n");
    ASSERT_EQ(h.state, State::Complete);
    EXPECT_TRUE(h.request.isWebSocketUpgrade());
    // An HTTP/1.0 head without a Connection header is not kept alive.
    EXPECT_FALSE(HttpRequestParser::parseHead("GET / HTTP/1.0\r\n\r\n").request.keepAlive());
}
