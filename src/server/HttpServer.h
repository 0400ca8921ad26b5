#pragma once
#include "server/HttpConnection.h"

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <memory>

class QTcpServer;

// The listener of tolvan16d: plain TCP, or TLS with a certificate and key (QSslServer; the
// handshake is done before a request is read). Every connection becomes an HttpConnection;
// beyond kMaxConnections new connections are closed at once. GUI thread.
class HttpServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 256;

    HttpServer(HttpConnection::RequestHandler onRequest, HttpConnection::UpgradeHandler onUpgrade,
               QObject* parent = nullptr);
    ~HttpServer() override;

    // With a certificate: TLS only.
    void setTls(const QSslConfiguration& configuration);
    void setMaxBody(qint64 bytes) { m_maxBody = bytes; }
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;
    void close();
    int connections() const { return m_connections; }

private:
    void accept();

    HttpConnection::RequestHandler m_onRequest;
    HttpConnection::UpgradeHandler m_onUpgrade;
    std::unique_ptr<QTcpServer> m_server;
    std::optional<QSslConfiguration> m_tls;
    qint64 m_maxBody = 64 * 1024;
    int m_connections = 0;
};
