/*
 * Pushes server events to WebSocket clients at /api/v1/events. The HTTP server hands each upgrade
 * to takeUpgrade, which checks path, origin and capacity and remembers any Authorization token by
 * peer address and port. It then gives the socket to QWebSocketServer, and onNewConnection uses
 * that token, open access, or a first text message carrying {"token"} to authenticate the client.
 * Events from ServerCore are coalesced per client by key and flushed while the socket's buffer is
 * below kHighWaterBytes. A one-second tick drops clients that are late to authenticate, expired,
 * stalled or silent to pings, and sends the pings.
 */
#include "server/EventHub.h"

#include "platform/MonotonicClock.h"
#include "server/ServerCore.h"
#include "server/ServerLogging.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {
constexpr int kTickMs = 1000;
constexpr int kHandshakeMs = 10000;
// Close code in the range RFC 6455 leaves to applications, used for every authentication failure.
constexpr int kNotAuthenticated = 4401;

QString peerKey(const QHostAddress& address, quint16 port)
{
    // Address and port identify the same TCP connection in takeUpgrade and in onNewConnection.
    return address.toString() + QLatin1Char('/') + QString::number(port);
}

QString compact(const QJsonObject& o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
} // namespace

EventHub::EventHub(ServerCore& core, AccessControl& access, int stalledMs, QObject* parent)
    : QObject(parent), m_core(core), m_access(access), m_stalledMs(stalledMs),
      m_server(new QWebSocketServer(QStringLiteral("tolvan16d"), QWebSocketServer::NonSecureMode, this))
{
    m_server->setHandshakeTimeout(kHandshakeMs);
    m_server->setMaxPendingConnections(kMaxClients);
    connect(m_server, &QWebSocketServer::newConnection, this, &EventHub::onNewConnection);
    connect(&m_core, &ServerCore::event, this, &EventHub::onEvent);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &EventHub::tick);
    m_tick.start();
}

EventHub::~EventHub()
{
    closeAll();
}

std::optional<HttpResponse> EventHub::takeUpgrade(QTcpSocket* socket, const HttpRequest& request,
                                                  const QHostAddress& peer)
{
    if (request.path != "/api/v1/events")
        return HttpResponse::error(404, QStringLiteral("no WebSocket is served at this path"));
    if (!AccessControl::originAllowed(request.header("origin"), request.header("host"), m_tls, m_allowedOrigins))
        return HttpResponse::error(403, QStringLiteral("this origin may not use the API"));
    if (m_clients.size() >= kMaxClients)
        return HttpResponse::error(503, QStringLiteral("too many event clients"));
    const QByteArray authorization = request.header("authorization");
    // Without a header the upgrade is still taken; the client must then send its token as its
    // first message.
    if (!authorization.isEmpty()) {
        if (!m_access.authorize(authorization)) {
            auto r = HttpResponse::error(401, QStringLiteral("the token is missing, unknown or expired"));
            r.addHeader("WWW-Authenticate", "Bearer");
            return r;
        }
        m_upgradeTokens.insert(peerKey(peer, socket->peerPort()), authorization);
    }
    // The hub takes ownership of the socket from the HTTP side.
    socket->setParent(this);
    // What the system buffers for a client is bounded too: a client that stops reading makes its
    // messages wait here, coalesced, instead of in the kernel.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
    // The handshake request is still in the socket's buffer: the WebSocket server reads it there.
    m_server->handleConnection(socket);
    return std::nullopt;
}

void EventHub::onNewConnection()
{
    // Drains every pending connection, not just one per signal.
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // Clients only ever send one small token message, so incoming sizes are held to
        // kMaxIncomingBytes.
        socket->setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
        socket->setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
        Client client;
        client.socket = socket;
        client.connectedMs = client.lastProgressMs = client.lastPingMs = MonotonicClock::nowMs();
        m_clients.insert(socket, client);
        // Removing the client here keeps m_clients free of closed sockets.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_clients.remove(socket);
            socket->deleteLater();
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
            Client* c = find(socket);
            if (!c || c->authenticated)
                return; // nothing else is taken from clients
            // Malformed JSON gives an empty object, hence an empty token, which fails
            // authorization and drops the client with 4401.
            const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
            authenticate(*c, o.value(QStringLiteral("token")).toString().toUtf8());
        });
        connect(socket, &QWebSocket::pong, this, [this, socket](quint64, const QByteArray&) {
            // A pong clears the outstanding ping, so tick stops counting towards a drop.
            if (Client* c = find(socket))
                c->pingSentMs = 0;
        });
        connect(socket, &QWebSocket::bytesWritten, this, [this, socket](qint64) {
            if (Client* c = find(socket)) {
                // Written bytes count as progress for the stall check and make room to send more.
                c->lastProgressMs = MonotonicClock::nowMs();
                flush(*c);
            }
        });
        const QString key = peerKey(socket->peerAddress(), socket->peerPort());
        const QByteArray token = m_upgradeTokens.take(key);
        // Open access authenticates with an empty token, since authorize grants anything then.
        if (!token.isEmpty() || m_access.open())
            authenticate(m_clients[socket], token);
    }
}

EventHub::Client* EventHub::find(QWebSocket* socket)
{
    const auto it = m_clients.find(socket);
    return it == m_clients.end() ? nullptr : &it.value();
}

void EventHub::authenticate(Client& client, const QByteArray& token)
{
    if (!m_access.authorize(token)) {
        drop(client.socket, kNotAuthenticated, QStringLiteral("the token is missing, unknown or expired"));
        return;
    }
    // The token is kept so that tick can re-check it each second, which ends streams on expiry or
    // logout.
    client.token = token;
    client.authenticated = true;
    qCDebug(lcEvents) << "event client" << client.socket->peerAddress() << "authenticated";
    // The snapshot is the first message each client gets.
    enqueue(client, QStringLiteral("snapshot"), compact(m_core.snapshot()));
}

void EventHub::onEvent(const ServerEvent& event)
{
    const QString message = compact(event.message);
    const QString unitPrefix = QStringLiteral("u%1/p/").arg(event.unit);
    for (Client& c : m_clients) {
        if (!c.authenticated)
            continue;
        if (event.kind == ServerEvent::Kind::Settings) {
            // The settings as a whole supersede every change of them still waiting.
            for (qsizetype i = c.order.size() - 1; i >= 0; --i) {
                if (c.order[i].startsWith(unitPrefix)) {
                    c.pendingBytes -= c.pending.take(c.order[i]).size();
                    c.order.removeAt(i);
                }
            }
        }
        enqueue(c, event.key, message);
    }
}

void EventHub::enqueue(Client& client, const QString& key, const QString& message)
{
    const auto it = client.pending.find(key);
    if (it != client.pending.end()) {
        // The newer message replaces the older one and takes its place at the end, so that it
        // never arrives before something that was accepted before it.
        client.pendingBytes -= it->size();
        client.pending.erase(it);
        client.order.removeOne(key);
    }
    client.pending.insert(key, message);
    client.order.append(key);
    client.pendingBytes += message.size();
    flush(client);
}

void EventHub::flush(Client& client)
{
    // Sending stops once the socket holds kHighWaterBytes, and bytesWritten resumes it; the last
    // message sent may overshoot the mark.
    while (!client.order.isEmpty() && client.socket->bytesToWrite() < kHighWaterBytes) {
        const QString key = client.order.takeFirst();
        const QString message = client.pending.take(key);
        client.pendingBytes -= message.size();
        client.socket->sendTextMessage(message);
    }
}

void EventHub::drop(QWebSocket* socket, int closeCode, const QString& reason)
{
    qCInfo(lcEvents) << "dropping event client" << socket->peerAddress() << ":" << reason;
    // Removed and disconnected first, so the disconnected handler cannot touch the map for this
    // socket again.
    m_clients.remove(socket);
    disconnect(socket, nullptr, this, nullptr);
    socket->close(QWebSocketProtocol::CloseCode(closeCode), reason);
    // A client that reads nothing never completes the close handshake.
    socket->abort();
    socket->deleteLater();
}

void EventHub::tick()
{
    const qint64 now = MonotonicClock::nowMs();
    // Drops are collected and carried out after the loop, because drop removes entries from
    // m_clients.
    QList<QPair<QWebSocket*, QString>> toDrop;
    for (Client& c : m_clients) {
        if (!c.authenticated) {
            if (now - c.connectedMs > kLoginMs)
                toDrop.append({c.socket, QStringLiteral("no token in time")});
            continue;
        }
        if (!m_access.authorize(c.token)) {
            toDrop.append({c.socket, QStringLiteral("the token expired")});
            continue;
        }
        const qint64 waiting = c.socket->bytesToWrite();
        // An empty buffer, or one shrinking since the last tick, counts as progress.
        if (waiting == 0 || waiting < c.lastBytesToWrite)
            c.lastProgressMs = now;
        c.lastBytesToWrite = waiting;
        // A stall needs data waiting; an idle client with nothing queued is never dropped for
        // this.
        if ((waiting > 0 || !c.order.isEmpty()) && now - c.lastProgressMs > m_stalledMs) {
            toDrop.append({c.socket, QStringLiteral("it read nothing for %1 s").arg(m_stalledMs / 1000.0)});
            continue;
        }
        if (c.pingSentMs != 0 && now - c.pingSentMs > m_stalledMs) {
            toDrop.append({c.socket, QStringLiteral("it answered no ping for %1 s").arg(m_stalledMs / 1000.0)});
            continue;
        }
        // A ping goes out every stalledMs / 3 while none is outstanding: with 30000 ms, every 10
        // s, and a drop if no pong comes within 30 s.
        if (c.pingSentMs == 0 && now - c.lastPingMs > m_stalledMs / 3) {
            c.pingSentMs = c.lastPingMs = now;
            c.socket->ping();
        }
        flush(c);
    }
    for (const auto& [socket, why] : toDrop) {
        // Reasons are classified by their text: authentication failures close with 4401 and do not
        // count in m_dropped; the others close with 1008 and do.
        const bool unauthenticated =
            why.startsWith(QLatin1String("no token")) || why.startsWith(QLatin1String("the token"));
        if (!unauthenticated)
            ++m_dropped;
        drop(socket, unauthenticated ? kNotAuthenticated : int(QWebSocketProtocol::CloseCodePolicyViolated), why);
    }
}

EventHub::Stats EventHub::stats() const
{
    Stats s;
    s.clients = int(m_clients.size());
    for (const Client& c : m_clients) {
        s.authenticated += c.authenticated ? 1 : 0;
        s.pendingMessages += int(c.order.size());
        // Queued QChars times two, plus what the socket still holds.
        s.pendingBytes += c.pendingBytes * qint64(sizeof(QChar)) + c.socket->bytesToWrite();
    }
    s.dropped = m_dropped;
    return s;
}

void EventHub::closeAll()
{
    const QList<QWebSocket*> sockets = m_clients.keys();
    for (QWebSocket* s : sockets) {
        // Disconnected first so the disconnected handler does not alter m_clients while closing;
        // 1001 tells clients the server is going away.
        disconnect(s, nullptr, this, nullptr);
        s->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("the server stops"));
        s->deleteLater();
    }
    m_clients.clear();
}
