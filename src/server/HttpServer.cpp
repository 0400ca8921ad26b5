/*
 * Accepts TCP or TLS connections and wraps each in an HttpConnection that shares the two handlers
 * given to the constructor. setTls must come before listen, which picks QSslServer or QTcpServer
 * from it; accept counts live connections through each HttpConnection's destroyed signal and
 * refuses new ones at the limit.
 */
#include "server/HttpServer.h"

#include "server/ServerLogging.h"

#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

HttpServer::HttpServer(HttpConnection::RequestHandler onRequest, HttpConnection::UpgradeHandler onUpgrade,
                       QObject* parent)
    : QObject(parent), m_onRequest(std::move(onRequest)), m_onUpgrade(std::move(onUpgrade))
{
}

HttpServer::~HttpServer() = default;

void HttpServer::setTls(const QSslConfiguration& configuration)
{
    m_tls = configuration;
}

bool HttpServer::listen(const QHostAddress& address, quint16 port, QString* error)
{
    if (m_tls) {
        auto ssl = std::make_unique<QSslServer>();
        ssl->setSslConfiguration(*m_tls);
        // A client that never completes the handshake is dropped.
        ssl->setHandshakeTimeout(HttpConnection::kRequestMs);
        connect(ssl.get(), &QSslServer::errorOccurred, this, [](QSslSocket* socket, QAbstractSocket::SocketError) {
            qCDebug(lcHttp) << "TLS connection from" << socket->peerAddress() << "failed:" << socket->errorString();
        });
        m_server = std::move(ssl);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // Connections waiting to be accepted are capped at 64 in the server's queue.
    m_server->setMaxPendingConnections(64);
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::accept);
    if (!m_server->listen(address, port)) {
        if (error)
            *error = m_server->errorString();
        return false;
    }
    return true;
}

quint16 HttpServer::port() const
{
    // Returns zero before listen has created a server.
    return m_server ? m_server->serverPort() : 0;
}

void HttpServer::close()
{
    if (m_server)
        m_server->close();
}

void HttpServer::accept()
{
    // Drains every pending connection in one call, since one signal may stand for several.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_connections >= kMaxConnections) {
            qCWarning(lcHttp) << "more than" << kMaxConnections << "connections: refusing" << socket->peerAddress();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        // m_maxBody is read here, so setMaxBody only affects connections accepted afterwards.
        auto* connection = new HttpConnection(socket, m_maxBody, m_onRequest, m_onUpgrade, this);
        // The count drops when the connection deletes itself at its end, freeing a slot.
        connect(connection, &QObject::destroyed, this, [this] { --m_connections; });
    }
}
