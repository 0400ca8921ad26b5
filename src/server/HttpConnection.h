#pragma once
#include "server/HttpRequest.h"
#include "server/HttpResponse.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class QTcpSocket;

// One client connection of the HTTP listener: reads a request (head through HttpRequestParser,
// then the body Content-Length announces), hands it on, writes the response, and keeps the
// connection for the next request (HTTP/1.1) or closes it. One request at a time: what the client
// sends meanwhile waits in the socket's bounded buffer.
//
// Everything is bounded: the socket buffers at most the largest head plus the largest body; a
// request must arrive complete within kRequestMs of its first byte, and an idle connection is
// closed after kIdleMs. A request that breaks a rule is answered with its error and the
// connection is closed.
//
// A WebSocket upgrade is not read: its head is parsed from the buffered bytes, and once the
// upgrade handler accepts it the socket is handed over with the request still unread (the
// WebSocket server answers the handshake). Owns the socket until then; deletes itself when the
// connection ends.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int kRequestMs = 10000;
    static constexpr int kIdleMs = 30000;
    static constexpr int kDrainMs = 2000;
    static constexpr qint64 kMaxDrainBytes = 1024 * 1024;

    using Respond = std::function<void(const HttpResponse&)>;
    using RequestHandler = std::function<void(const HttpRequest&, const QHostAddress& peer, Respond respond)>;
    // Returns a response that refuses the upgrade, or nothing when `socket` was taken over.
    using UpgradeHandler =
        std::function<std::optional<HttpResponse>(QTcpSocket* socket, const HttpRequest&, const QHostAddress& peer)>;

    HttpConnection(QTcpSocket* socket, qint64 maxBody, RequestHandler onRequest, UpgradeHandler onUpgrade,
                   QObject* parent = nullptr);
    ~HttpConnection() override;

private:
    void process();
    void send(const HttpResponse& response, bool keepAlive, bool headOnly);
    void fail(int status, const QString& message);
    void end();
    void finishClose();
    void armIdle();

    QPointer<QTcpSocket> m_socket;
    QHostAddress m_peer;
    qint64 m_maxBody;
    RequestHandler m_onRequest;
    UpgradeHandler m_onUpgrade;
    QTimer m_timer;
    bool m_busy = false;     // a request is being answered
    bool m_closing = false;  // the last response is going out
    bool m_started = false;  // bytes of the next request have arrived
    bool m_draining = false; // the answer is out; what the client still sends is dropped
    qint64 m_drained = 0;
    quint64 m_generation = 0;
};
