#include "server/HttpConnection.h"

#include "server/HttpRequestParser.h"
#include "server/ServerLogging.h"

#include <QSslSocket>
#include <QTcpSocket>

#include <sys/socket.h>

HttpConnection::HttpConnection(QTcpSocket* socket, qint64 maxBody, RequestHandler onRequest, UpgradeHandler onUpgrade,
                               QObject* parent)
    : QObject(parent), m_socket(socket), m_peer(socket->peerAddress()), m_maxBody(maxBody),
      m_onRequest(std::move(onRequest)), m_onUpgrade(std::move(onUpgrade))
{
    socket->setParent(this);
    socket->setReadBufferSize(HttpRequestParser::kMaxHeadBytes + maxBody + 1024);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_closing) {
            end(); // a client that does not take the answer, or does not close, is cut off
            return;
        }
        if (m_busy)
            return;
        if (m_started) {
            fail(408, QStringLiteral("the request did not arrive complete in time"));
            return;
        }
        end();
    });
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::end);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError)
            qCDebug(lcHttp) << "connection from" << m_peer << "failed:" << m_socket->errorString();
        end();
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_closing && m_socket && m_socket->bytesToWrite() == 0)
            finishClose();
    });
    armIdle();
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::armIdle()
{
    m_started = false;
    m_timer.start(kIdleMs);
}

void HttpConnection::end()
{
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
    }
    ++m_generation; // a response still being prepared goes nowhere
    deleteLater();
}

void HttpConnection::finishClose()
{
    if (!m_socket || m_draining)
        return;
    // A client may still be sending what it meant as a body (a request refused for its size):
    // closing with its bytes unread would reset the connection and lose the answer on the way.
    // So the sending side is shut and what still comes is read and dropped, until the client
    // closes, kMaxDrainBytes came or the timer ends it.
    m_socket->readAll();
    const qintptr fd = m_socket->socketDescriptor();
    if (qobject_cast<QSslSocket*>(m_socket.data()) || fd < 0) {
        m_socket->disconnectFromHost();
        return;
    }
    m_draining = true;
    ::shutdown(int(fd), SHUT_WR);
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        if (!m_socket)
            return;
        m_drained += m_socket->readAll().size();
        if (m_drained > kMaxDrainBytes)
            end();
    });
    m_timer.start(kDrainMs);
}

void HttpConnection::fail(int status, const QString& message)
{
    qCDebug(lcHttp) << "refused a request from" << m_peer << ":" << status << message;
    send(HttpResponse::error(status, message), false, false);
}

void HttpConnection::send(const HttpResponse& response, bool keepAlive, bool headOnly)
{
    if (!m_socket)
        return;
    m_busy = false;
    if (!keepAlive) {
        m_closing = true;
        m_timer.start(kRequestMs);
        disconnect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::process);
    }
    m_socket->write(response.serialize(keepAlive, !headOnly));
    if (keepAlive) {
        armIdle();
        if (m_socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(this, &HttpConnection::process, Qt::QueuedConnection);
    }
}

void HttpConnection::process()
{
    if (!m_socket || m_busy || m_closing)
        return;
    const QByteArray buffered = m_socket->peek(m_socket->bytesAvailable());
    if (buffered.isEmpty())
        return;
    if (!m_started) {
        m_started = true;
        m_timer.start(kRequestMs);
    }
    const HttpRequestParser::Head head = HttpRequestParser::parseHead(buffered, m_maxBody);
    if (head.state == HttpRequestParser::Head::State::Error) {
        fail(head.status, head.message);
        return;
    }
    if (head.state == HttpRequestParser::Head::State::NeedMore)
        return;
    const HttpRequest& request = head.request;
    if (request.isWebSocketUpgrade()) {
        m_timer.stop();
        QTcpSocket* socket = m_socket;
        // Let go first: the WebSocket server looks at the buffered request at once.
        disconnect(socket, nullptr, this, nullptr);
        const std::optional<HttpResponse> refusal = m_onUpgrade(socket, request, m_peer);
        if (refusal) {
            connect(socket, &QTcpSocket::disconnected, this, &HttpConnection::end);
            connect(socket, &QTcpSocket::bytesWritten, this, [this] {
                if (m_socket && m_socket->bytesToWrite() == 0)
                    finishClose();
            });
            m_closing = true;
            m_socket->write(refusal->serialize(false));
            m_timer.start(kRequestMs);
            return;
        }
        // Taken over: the socket is no longer ours.
        m_socket = nullptr;
        deleteLater();
        return;
    }
    if (buffered.size() < head.length + request.contentLength)
        return; // the rest of the body is on its way
    m_socket->skip(head.length);
    HttpRequest complete = request;
    complete.body = m_socket->read(request.contentLength);
    m_busy = true;
    m_timer.stop();
    const bool keepAlive = request.keepAlive();
    const bool headOnly = request.method == "HEAD";
    const quint64 generation = m_generation;
    QPointer<HttpConnection> self(this);
    m_onRequest(complete, m_peer, [self, generation, keepAlive, headOnly](const HttpResponse& response) {
        if (self && self->m_generation == generation && self->m_busy)
            self->send(response, keepAlive, headOnly);
    });
}
