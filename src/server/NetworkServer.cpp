/*
 * Builds and runs the whole daemon from one configuration. The constructor makes the access
 * control and the unit core first, then the HTTP routes, web remote and event hub that use them,
 * then the single HTTP listener that dispatches to those three, and the OSC and MQTT adapters when
 * they are enabled. start must follow construction: it checks the configuration through refusal,
 * loads TLS, and then opens the core's line, the listener and the adapters in that order. stop
 * closes them in roughly the reverse order and hands `done` to the core's shutdown.
 */
#include "server/NetworkServer.h"

#include "server/ServerLogging.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

NetworkServer::NetworkServer(EventPump& pump, const ServerConfig& config, const LineScheduler::LineFactory& makeLine,
                             AccessControl::Clock clock)
    : m_config(config)
{
    // Made first because the routes, web remote, hub and adapters all keep a reference to it.
    m_access = std::make_unique<AccessControl>(config.users, config.tokenSeconds, std::move(clock));
    ServerCore::Options options;
    options.port = config.port;
    options.modelCode = config.modelCode;
    // With searchAll the core gets an empty address list in place of the configured one; the
    // status interval is converted from seconds to milliseconds.
    options.addresses = config.searchAll ? QList<int>() : config.addresses;
    options.statusIntervalMs = config.statusIntervalSeconds * 1000;
    options.zones = config.zones;
    m_core = std::make_unique<ServerCore>(pump, makeLine, options);
    // Only a certificate path decides TLS here; whether the key is there too is checked later by
    // refusal.
    const bool tls = !config.tlsCert.isEmpty();
    m_routes = std::make_unique<ApiRoutes>(*m_core, *m_access, config.allowOrigins, tls);
    m_web = std::make_unique<WebRemote>(*m_access);
    m_hub = std::make_unique<EventHub>(*m_core, *m_access, config.stalledClientSeconds * 1000);
    m_hub->setOrigins(config.allowOrigins, tls);
    // One listener serves everything: a plain request goes to the web remote when it claims the
    // path and to the API routes otherwise, and a WebSocket upgrade hands its socket to the event
    // hub.
    m_http = std::make_unique<HttpServer>(
        [this](const HttpRequest& r, const QHostAddress& peer, HttpConnection::Respond respond) {
            if (WebRemote::serves(r.path))
                m_web->handle(r, peer, respond);
            else
                m_routes->handle(r, peer, respond);
        },
        [this](QTcpSocket* socket, const HttpRequest& r, const QHostAddress& peer) {
            return m_hub->takeUpgrade(socket, r, peer);
        });
    if (config.osc.enabled)
        m_osc = std::make_unique<OscAdapter>(*m_core, *m_access, config.osc);
    if (config.mqtt.enabled)
        m_mqtt = std::make_unique<MqttAdapter>(*m_core, *m_access, config.mqtt);
}

NetworkServer::~NetworkServer()
{
    // The adapters and the listener go before the hub, routes and core they call into; the web
    // remote and the access control are destroyed afterwards as members.
    m_mqtt.reset();
    m_osc.reset();
    m_http.reset();
    m_hub.reset();
    m_routes.reset();
    m_core.reset();
}

QString NetworkServer::refusal(const ServerConfig& config)
{
    // The checks run in this order and only the first problem is returned, e.g. a non-loopback
    // address without users is reported even when TLS is also half given.
    if (!config.listensOnLoopback() && config.users.empty())
        return QStringLiteral("refusing to listen on %1 without users: anyone on the network could change the units. "
                              "Add users to the configuration ([users] NAME=ROLE:HASH, hashes from tolvan16d "
                              "--hash-password) or listen on 127.0.0.1")
            .arg(config.listenAddress.toString());
    // True when exactly one of the certificate and the key is given.
    if (config.tlsCert.isEmpty() != config.tlsKey.isEmpty())
        return QStringLiteral("TLS needs both --tls-cert and --tls-key");
    if (config.port.isEmpty())
        return QStringLiteral("no port: give --port (a device path or tcp://HOST:PORT) or port= in the configuration");
    return {};
}

bool NetworkServer::start(QString* error)
{
    const QString why = refusal(m_config);
    if (!why.isEmpty()) {
        *error = why;
        return false;
    }
    // TLS is loaded before the core starts, so a bad certificate or key fails without opening the
    // line.
    if (!m_config.tlsCert.isEmpty()) {
        QFile certFile(m_config.tlsCert), keyFile(m_config.tlsKey);
        if (!certFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(m_config.tlsCert, certFile.errorString());
            return false;
        }
        if (!keyFile.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("%1: %2").arg(m_config.tlsKey, keyFile.errorString());
            return false;
        }
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QByteArray keyBytes = keyFile.readAll();
        // The key's algorithm is not configured, so the same bytes are tried as RSA first and then
        // as EC.
        QSslKey key(keyBytes, QSsl::Rsa, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyBytes, QSsl::Ec, QSsl::Pem);
        if (chain.isEmpty() || key.isNull()) {
            *error = chain.isEmpty() ? QStringLiteral("%1 holds no PEM certificate").arg(m_config.tlsCert)
                                     : QStringLiteral("%1 holds no PEM key (RSA or EC)").arg(m_config.tlsKey);
            return false;
        }
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key);
        // Clients are not asked for a certificate of their own.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_http->setTls(tls);
    }
    if (!m_core->start(error))
        return false;
    // listen fills `error` with its own message, which is then wrapped with the address and port.
    if (!m_http->listen(m_config.listenAddress, m_config.listenPort, error)) {
        *error = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(m_config.listenAddress.toString())
                     .arg(m_config.listenPort)
                     .arg(*error);
        return false;
    }
    if (m_osc && !m_osc->start(error))
        return false;
    if (m_mqtt && !m_mqtt->start(error))
        return false;
    // The port is read back from the listener rather than taken from the configuration.
    qCInfo(lcServer).noquote() << QStringLiteral("serving %1 on %2:%3%4")
                                      .arg(m_config.port, m_config.listenAddress.toString())
                                      .arg(m_http->port())
                                      .arg(m_config.tlsCert.isEmpty() ? QString() : QStringLiteral(" (TLS)"));
    return true;
}

void NetworkServer::stop(const std::function<void()>& done)
{
    // Closing the listener first stops new requests and upgrades before the event clients are
    // closed and the units disconnected.
    m_http->close();
    m_hub->closeAll();
    if (m_osc)
        m_osc->stop();
    // The units are told offline on the broker before their disconnects take the line's time.
    if (m_mqtt)
        m_mqtt->stop();
    // `done` is called by the core when its shutdown finishes, not when stop returns.
    m_core->shutdown(done);
}
