// The event stream at /api/v1/events end to end: real WebSocket clients on loopback, the server on
// a TCP device server with two virtual units.
#include "ServerRig.h"

#include <QWebSocket>
#include <arpa/inet.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace servertest;

namespace {

const QByteArray kAnna = "anna-installs";
const QByteArray kOtto = "otto-operates";

// An installer and an operator, and a stall limit of 2 s, so the stalled-client test finishes
// quickly.
void withUsers(ServerConfig& c)
{
    c.users = {user("anna", Role::Installer, kAnna), user("otto", Role::Operator, kOtto)};
    c.stalledClientSeconds = 2;
}

QByteArray login(ServerRig& rig, const QString& name, const QByteArray& password)
{
    // Logs in without a token: the rig's token is cleared for the request and restored afterwards.
    const QByteArray saved = rig.token;
    rig.token.clear();
    const HttpAnswer a =
        rig.post("/api/v1/login", QJsonObject{{"user", name}, {"password", QString::fromUtf8(password)}});
    rig.token = saved;
    // EXPECT rather than ASSERT, so a failed login returns an empty token and the test carries on
    // to fail later.
    EXPECT_EQ(a.status, 200) << a.body.toStdString();
    return a.json.value("token").toString().toLatin1();
}

// A client that records every message it gets.
struct Listener {
    // Each text message is parsed as JSON; text that does not parse is stored as an empty object.
    QWebSocket socket;
    QList<QJsonObject> messages;
    bool closed = false;
    Listener()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& m) { messages.append(QJsonDocument::fromJson(m.toUtf8()).object()); });
        // Set on disconnect, so tests can wait for the server closing the socket.
        QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    }
    bool has(const std::function<bool(const QJsonObject&)>& match) const
    {
        return std::any_of(messages.begin(), messages.end(), match);
    }
};

QUrl eventsUrl(ServerRig& rig)
{
    // Loopback, on the port the in-process server listens on.
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(rig.server->port()));
}

// True only for a "change" message for `unit` whose settings list `output` at exactly `db`; exact
// comparison works here because the tests use values like -6.0.
bool isChangeOf(const QJsonObject& m, int unit, int output, double db)
{
    if (m.value("type").toString() != "change" || m.value("unit").toInt() != unit)
        return false;
    for (const QJsonValue v : m.value("settings").toObject().value("outputs").toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value("output").toInt() == output && o.value("gain").toObject().value("db").toDouble() == db)
            return true;
    }
    return false;
}

} // namespace

TEST(ServerEvents, ASecondClientSeesTheFirstClientsChange)
{
    ServerRig rig(Transport::Tcp, {1, 5}, 3, withUsers);
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1, 5}));
    const QByteArray operatorToken = login(rig, "otto", kOtto);
    const QByteArray installerToken = login(rig, "anna", kAnna);

    // A browser's way: the token as the first message.
    Listener phone;
    phone.socket.open(eventsUrl(rig));
    ASSERT_TRUE(waitFor([&] { return phone.socket.state() == QAbstractSocket::ConnectedState; }));
    // Before authenticating, the server must send nothing, not even the snapshot.
    EXPECT_TRUE(phone.messages.isEmpty()) << "sent something before the token";
    phone.socket.sendTextMessage(QJsonDocument(QJsonObject{{"token", QString::fromLatin1(operatorToken)}}).toJson());
    // A control system's way: the header with the upgrade.
    Listener panel;
    QNetworkRequest request(eventsUrl(rig));
    request.setRawHeader("Authorization", "Bearer " + installerToken);
    panel.socket.open(request);
    // Both clients get their first message only after authenticating, and the first must be the
    // snapshot of both units.
    ASSERT_TRUE(waitFor([&] { return !phone.messages.isEmpty() && !panel.messages.isEmpty(); }));
    for (const Listener* l : {&phone, &panel}) {
        const QJsonObject snapshot = l->messages.first();
        EXPECT_EQ(snapshot.value("type").toString(), "snapshot");
        const QJsonArray units = snapshot.value("units").toArray();
        ASSERT_EQ(units.size(), 2);
        EXPECT_TRUE(units.at(1).toObject().value("online").toBool());
        EXPECT_EQ(units.at(1).toObject().value("settings").toObject().value("outputs").toArray().size(), 16);
    }

    // The operator moves a fader on the phone; the panel sees it, and so does the phone.
    rig.token = operatorToken;
    ASSERT_EQ(
        rig.patch("/api/v1/units/5",
                  QJsonObject{{"outputs", QJsonArray{QJsonObject{{"output", 2}, {"gain", QJsonObject{{"db", -6.0}}}}}}})
            .status,
        200);
    EXPECT_TRUE(waitFor([&] { return panel.has([](const QJsonObject& m) { return isChangeOf(m, 5, 2, -6.0); }); }));
    // The client that made the change must get it too, not just the other one.
    EXPECT_TRUE(waitFor([&] { return phone.has([](const QJsonObject& m) { return isChangeOf(m, 5, 2, -6.0); }); }));

    // The line's news: a unit going silent is told to everyone as offline.
    rig.lineServer().withLine([](SimLine& l) { l.unit(1)->faults().silent = true; });
    EXPECT_TRUE(waitFor([&] {
        return panel.has([](const QJsonObject& m) {
            return m.value("type").toString() == "unit" && m.value("unit").toInt() == 1 && !m.value("online").toBool();
        });
    }));
}

TEST(ServerEvents, ClientsWithoutAValidTokenAreTurnedAway)
{
    ServerRig rig(Transport::Tcp, {1}, 3, withUsers);
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    Listener wrong;
    wrong.socket.open(eventsUrl(rig));
    ASSERT_TRUE(waitFor([&] { return wrong.socket.state() == QAbstractSocket::ConnectedState; }));
    // A token sent as the first message that is not valid closes the socket with code 4401, and no
    // snapshot is sent first.
    wrong.socket.sendTextMessage(R"({"token":"not-a-token"})");
    ASSERT_TRUE(waitFor([&] { return wrong.closed; }));
    EXPECT_EQ(int(wrong.socket.closeCode()), 4401);
    EXPECT_TRUE(wrong.messages.isEmpty());

    Listener header;
    QNetworkRequest request(eventsUrl(rig));
    request.setRawHeader("Authorization", "Bearer not-a-token");
    header.socket.open(request);
    // A bad header token may be refused during the upgrade itself, so either a close or a socket
    // error ends the wait.
    ASSERT_TRUE(waitFor([&] { return header.closed || header.socket.error() != QAbstractSocket::UnknownSocketError; }));
    EXPECT_NE(header.socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(header.messages.isEmpty());
}

TEST(ServerEvents, AClientThatStopsReadingIsCoalescedThenDropped)
{
    ServerRig rig(Transport::Tcp, {1, 5}, 3, withUsers);
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1, 5}));
    rig.token = login(rig, "anna", kAnna);

    // A reader that keeps up, and a client that reads nothing after its upgrade (a small receive
    // window, and no recv() at all).
    Listener reader;
    QNetworkRequest request(eventsUrl(rig));
    request.setRawHeader("Authorization", "Bearer " + rig.token);
    reader.socket.open(request);
    // A raw socket, so the test controls reading: the receive buffer is set to 2048 bytes before
    // connect and recv() is never called.
    const int stalled = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(stalled, 0);
    const int small = 2048;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(rig.server->port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(stalled, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // A hand-written upgrade with the token in the header; the server's reply is never read.
    const QByteArray upgrade = "GET /api/v1/events HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                               "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                               "Sec-WebSocket-Version: 13\r\nAuthorization: Bearer " +
                               rig.token + "\r\n\r\n";
    ASSERT_EQ(::send(stalled, upgrade.constData(), std::size_t(upgrade.size()), 0), upgrade.size());
    // Waits until the server counts both clients as authenticated and the reader has its snapshot.
    ASSERT_TRUE(waitFor([&] { return rig.server->events().stats().authenticated == 2 && !reader.messages.isEmpty(); }));

    // Changes pour in: eight members changed over and over.
    EventHub::Stats most;
    // 120 rounds of 8 members (4 inputs, 4 outputs) make 960 changes; the gain cycles -10 - round
    // % 20, from -10 down to -29 dB.
    for (int round = 0; round < 120; ++round) {
        QJsonArray inputs, outputs;
        for (int c = 1; c <= 4; ++c) {
            inputs.append(QJsonObject{{"input", c}, {"gain", QJsonObject{{"db", -10.0 - round % 20}}}});
            outputs.append(QJsonObject{{"output", c}, {"gain", QJsonObject{{"db", -10.0 - round % 20}}}});
        }
        ASSERT_EQ(rig.patch("/api/v1/units/1", QJsonObject{{"inputs", inputs}, {"outputs", outputs}}).status, 200);
        // Keeps the largest backlog seen after any patch.
        const EventHub::Stats s = rig.server->events().stats();
        most.pendingMessages = std::max(most.pendingMessages, s.pendingMessages);
        most.pendingBytes = std::max(most.pendingBytes, s.pendingBytes);
    }
    // What waits for the stalled client is one message per member (and the state, the
    // snapshot), never the whole history of 960 changes.
    EXPECT_GE(most.pendingMessages, 1) << "nothing ever waited: the stalled client was not stalled";
    EXPECT_LE(most.pendingMessages, 12);
    std::printf("most waiting for the stalled client: %d messages, %lld bytes\n", most.pendingMessages,
                static_cast<long long>(most.pendingBytes));
    EXPECT_LT(most.pendingBytes, 512 * 1024);
    // The last round is 119: 119 % 20 = 19, so output 4 ends at -29 dB, and the reader must see
    // that.
    EXPECT_TRUE(waitFor(
        [&] { return reader.has([](const QJsonObject& m) { return isChangeOf(m, 1, 4, -10.0 - 119 % 20); }); }));

    // Two seconds without reading (the configured limit here; 30 by default): dropped.
    ASSERT_TRUE(waitFor([&] { return rig.server->events().stats().clients == 1; }));
    EXPECT_EQ(rig.server->events().stats().dropped, 1);
    EXPECT_FALSE(reader.closed);
    ::close(stalled);
}
