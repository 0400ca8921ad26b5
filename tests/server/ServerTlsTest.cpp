// HTTPS and wss:// with the configured certificate; plain HTTP is not answered on that port.
#include "ServerRig.h"

#include <QProcess>
#include <QSslError>
#include <QWebSocket>
#include <gtest/gtest.h>

using namespace servertest;

TEST(ServerTls, ServesHttpsAndWssWithTheGivenCertificate)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1"});
    ASSERT_TRUE(openssl.waitForFinished(kDeadlineMs));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

    ServerRig rig(Transport::Tcp, {1}, 3, [&](ServerConfig& c) {
        c.tlsCert = cert;
        c.tlsKey = key;
    });
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1}));
    const QList<QSslCertificate> served = QSslCertificate::fromPath(cert);
    ASSERT_EQ(served.size(), 1);

    QNetworkRequest r(QUrl(QStringLiteral("https://127.0.0.1:%1/api/v1/units/1").arg(rig.server->port())));
    QNetworkReply* reply = rig.net.get(r);
    QSslCertificate seen;
    // The handler records the certificate the server presented before the errors are ignored, so
    // the test can compare it with the configured one.
    QObject::connect(reply, &QNetworkReply::sslErrors, [&](const QList<QSslError>&) {
        seen = reply->sslConfiguration().peerCertificate();
        reply->ignoreSslErrors(); // self-signed, made for this test
    });
    ASSERT_TRUE(waitFor([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200)
        << reply->errorString().toStdString();
    EXPECT_EQ(seen, served.first());
    EXPECT_EQ(QJsonDocument::fromJson(reply->readAll()).object().value("outputs").toArray().size(), 16);
    reply->deleteLater();

    // Plain HTTP on the TLS port gets no answer.
    const HttpAnswer plain = rig.get("/api/v1/units/1");
    // Status 0 means no HTTP answer came back before the request finished.
    EXPECT_EQ(plain.status, 0);

    QWebSocket events;
    QObject::connect(&events, &QWebSocket::sslErrors, [&](const QList<QSslError>&) { events.ignoreSslErrors(); });
    QStringList messages;
    QObject::connect(&events, &QWebSocket::textMessageReceived, [&](const QString& m) { messages << m; });
    // The event stream is opened over TLS on the same port, and its first message must contain the
    // snapshot.
    events.open(QUrl(QStringLiteral("wss://127.0.0.1:%1/api/v1/events").arg(rig.server->port())));
    ASSERT_TRUE(waitFor([&] { return !messages.isEmpty(); }));
    EXPECT_TRUE(messages.first().contains("\"snapshot\""));
}
