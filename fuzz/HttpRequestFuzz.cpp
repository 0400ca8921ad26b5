// libFuzzer target: the server's HTTP request parser must take any bytes without reading outside
// them, never accept a head longer than its limit, and judge a complete head the same whatever
// follows it (a pipelined request, a body).
#include "server/HttpRequestParser.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    using State = HttpRequestParser::Head::State;
    const HttpRequestParser::Head head = HttpRequestParser::parseHead(bytes);
    if (head.state == State::Error && (head.status < 400 || head.status > 505 || head.message.isEmpty()))
        std::abort();
    if (head.state != State::Complete)
        return 0;
    const HttpRequest& r = head.request;
    if (head.length <= 0 || head.length > bytes.size() || head.length > HttpRequestParser::kMaxHeadBytes)
        std::abort();
    if (r.contentLength < 0 || r.contentLength > HttpRequestParser::kDefaultMaxBody)
        std::abort();
    if (r.path.isEmpty() || r.path[0] != '/' || r.headers.size() > HttpRequestParser::kMaxHeaders)
        std::abort();
    // The head alone gives the same verdict.
    const HttpRequestParser::Head alone = HttpRequestParser::parseHead(bytes.left(head.length));
    if (alone.state != State::Complete || alone.length != head.length || alone.request.target != r.target ||
        alone.request.headers != r.headers)
        std::abort();
    (void)r.keepAlive();
    (void)r.isWebSocketUpgrade();
    return 0;
}
