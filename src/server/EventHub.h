#pragma once
#include "server/AccessControl.h"
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"
#include "server/ServerEvent.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimer>
#include <optional>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;
class ServerCore;

// The WebSocket adapter at /api/v1/events: every authenticated client gets a snapshot of every
// unit, then each ServerEvent as a small JSON message, in the order they were accepted.
//
// Authentication: the upgrade request's "Authorization: Bearer TOKEN", or, since browsers cannot
// set that header, {"token": TOKEN} as the client's first message within kLoginMs. A token that
// expires ends the connection (close code 4401).
//
// A client never makes the server's memory grow: its socket's kernel buffer is kept small
// (kSendBufferBytes), messages go to the socket only while less than kHighWaterBytes wait unsent
// in it; the rest wait here, one message per key (ServerEvent::key),
// a newer message replacing an older one of the same key, so what waits is bounded by the number
// of things that can change. A client whose socket takes nothing for `stalledMs`, or that leaves a
// ping unanswered that long, is dropped. Pings go out every stalledMs / 3 and keep idle
// connections alive through proxies. GUI thread only.
class EventHub : public QObject {
    Q_OBJECT
public:
    static constexpr int kHighWaterBytes = 64 * 1024;
    static constexpr int kSendBufferBytes = 32 * 1024; // the socket's kernel buffer (doubled by Linux)
    static constexpr int kMaxClients = 256;
    static constexpr int kLoginMs = 10000;
    static constexpr int kMaxIncomingBytes = 4096;

    struct Stats {
        int clients = 0;
        int authenticated = 0;
        int pendingMessages = 0; // waiting here, over all clients
        qint64 pendingBytes = 0;
        int dropped = 0; // clients dropped for not reading, since the start
    };

    EventHub(ServerCore& core, AccessControl& access, int stalledMs, QObject* parent = nullptr);
    ~EventHub() override;

    void setOrigins(const QStringList& allowed, bool tls)
    {
        m_allowedOrigins = allowed;
        m_tls = tls;
    }

    // The HTTP listener's upgrade handler: refuses (with the response to send) or takes `socket`.
    std::optional<HttpResponse> takeUpgrade(QTcpSocket* socket, const HttpRequest& request, const QHostAddress& peer);

    Stats stats() const;
    // Closes every client (the server stops).
    void closeAll();

private:
    struct Client {
        QWebSocket* socket = nullptr;
        QByteArray token;
        bool authenticated = false;
        qint64 connectedMs = 0;
        qint64 lastProgressMs = 0;
        qint64 lastBytesToWrite = 0;
        qint64 pingSentMs = 0; // 0: no ping outstanding
        qint64 lastPingMs = 0;
        QHash<QString, QString> pending;
        QList<QString> order; // keys of `pending`, oldest first
        qint64 pendingBytes = 0;
    };

    void onNewConnection();
    void onEvent(const ServerEvent& event);
    void authenticate(Client& client, const QByteArray& token);
    void enqueue(Client& client, const QString& key, const QString& message);
    void flush(Client& client);
    void drop(QWebSocket* socket, int closeCode, const QString& reason);
    void tick();
    Client* find(QWebSocket* socket);

    ServerCore& m_core;
    AccessControl& m_access;
    int m_stalledMs;
    QWebSocketServer* m_server;
    QHash<QWebSocket*, Client> m_clients;
    // Upgrades accepted with a valid Authorization header, by peer address and port.
    QHash<QString, QByteArray> m_upgradeTokens;
    QStringList m_allowedOrigins;
    bool m_tls = false;
    QTimer m_tick;
    int m_dropped = 0;
};
