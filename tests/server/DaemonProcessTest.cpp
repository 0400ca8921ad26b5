// tolvan16d as the program: its options, its refusals, a password hash, and SIGTERM.
#include "ServerRig.h"

#include <QProcess>
#include <QTcpServer>
#include <csignal>
#include <gtest/gtest.h>

using namespace servertest;

namespace {

// exitCode stays -1 unless the process ended with a normal exit.
struct DaemonRun {
    int exitCode = -1;
    QByteArray out, err;
};

// Runs the daemon binary at T16_DAEMON_PATH to completion and collects its exit code, stdout and
// stderr. Each step is bounded by kDeadlineMs.
DaemonRun runDaemon(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral(T16_DAEMON_PATH), args);
    EXPECT_TRUE(p.waitForStarted(kDeadlineMs));
    if (!input.isEmpty())
        p.write(input);
    // Closing stdin tells a daemon that reads its input, as --hash-password does, that no more
    // input is coming. Without it the wait for the process to finish could run out the deadline.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(kDeadlineMs));
    // A crash or kill is reported as -1, so it can never be mistaken for exit code 0 or 2.
    return DaemonRun{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                     p.readAllStandardError()};
}

// Binds port 0 so the system picks a free port, then releases it when s is destroyed. The daemon
// is later configured to listen on that number.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

// Help must mention each listed option and the version line must start with the program name. Each
// refused setup must exit with code 2 and explain itself on stderr.
TEST(Daemon, AnswersHelpAndVersionAndRefusesWhatItCannotServe)
{
    const DaemonRun help = runDaemon({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--port", "--model", "--address", "--listen", "--config", "--tls-cert", "--tls-key", "--hash-password"})
        EXPECT_TRUE(help.out.contains(option)) << option;
    const DaemonRun version = runDaemon({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("tolvan16d ")) << version.out.toStdString();

    // Listening on every interface with no users configured is refused.
    const DaemonRun open = runDaemon({"--port", "tcp://127.0.0.1:1", "--listen", "0.0.0.0:0"});
    EXPECT_EQ(open.exitCode, 2);
    EXPECT_TRUE(open.err.contains("without users")) << open.err.toStdString();
    const DaemonRun badAddress = runDaemon({"--port", "tcp://127.0.0.1:1", "--address", "0,300"});
    EXPECT_EQ(badAddress.exitCode, 2);
    EXPECT_TRUE(badAddress.err.contains("address")) << badAddress.err.toStdString();

    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.conf");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[server]\nport=/dev/null\n[users]\nanna=installer:plain-password\n");
    f.close();
    const DaemonRun config = runDaemon({"--config", bad});
    EXPECT_EQ(config.exitCode, 2);
    EXPECT_TRUE(config.err.contains("line 4")) << config.err.toStdString();
    EXPECT_FALSE(config.err.contains("plain-password")) << "a secret in the log";
}

TEST(Daemon, ServesWithAHashedPasswordAndStopsOnSigtermWithTheDisconnect)
{
    // The password arrives on stdin, and only a trimmed argon2id string may appear on stdout.
    const DaemonRun hash = runDaemon({"--hash-password"}, "s3cret words\n");
    ASSERT_EQ(hash.exitCode, 0) << hash.err.toStdString();
    const QByteArray hashed = hash.out.trimmed();
    EXPECT_TRUE(hashed.startsWith("$argon2id$")) << hashed.toStdString();
    EXPECT_FALSE(hash.out.contains("s3cret"));

    SimLine line;
    // A simulated 4x4 unit at address 4, matching model=4x4 and address=4 in the config written
    // below.
    line.addUnit(4).setModel(DeviceModel::fromCode(3));
    TcpServer device(line);
    ASSERT_TRUE(device.start(0));
    QTemporaryDir dir;
    const QString conf = dir.filePath("tolvan16d.conf");
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const quint16 port = freePort();
    // The listen port comes from freePort, and anna's credential is the hash printed above.
    f.write("# a test\n[server]\nmodel=4x4\naddress=4\nlisten=127.0.0.1:" + QByteArray::number(port) +
            "\n[users]\nanna=installer:" + hashed + "\n");
    f.close();

    QProcess daemon;
    daemon.start(QStringLiteral(T16_DAEMON_PATH), {"--config", conf, "--port", device.devicePath()});
    ASSERT_TRUE(daemon.waitForStarted(kDeadlineMs));
    QNetworkAccessManager net;
    // Sends one request and blocks in waitFor until the reply finishes. It returns the HTTP status
    // and the JSON body, and adds a bearer header only when a token is given.
    auto call = [&](const QByteArray& method, const QString& path, const QByteArray& body, const QByteArray& token) {
        QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
        r.setRawHeader("Content-Type", "application/json");
        if (!token.isEmpty())
            r.setRawHeader("Authorization", "Bearer " + token);
        QNetworkReply* reply = net.sendCustomRequest(r, method, body);
        waitFor([&] { return reply->isFinished(); });
        HttpAnswer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.json = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return a;
    };
    QByteArray token;
    // Login is retried until the daemon is listening and hands out a token.
    ASSERT_TRUE(waitFor([&] {
        token = call("POST", "/api/v1/login", R"({"user":"anna","password":"s3cret words"})", {})
                    .json.value("token")
                    .toString()
                    .toLatin1();
        return !token.isEmpty();
    }));
    // Waits up to 60000 ms until unit 4 answers with status 200.
    ASSERT_TRUE(waitFor([&] { return call("GET", "/api/v1/units/4", {}, token).status == 200; }, 60000));
    EXPECT_EQ(call("PATCH", "/api/v1/units/4", R"({"outputs":[{"output":1,"gain":{"db":-3}}]})", token).status, 200);
    // The PATCH must reach the simulated line as a valid frame with command 22.
    EXPECT_TRUE(waitFor([&] {
        for (const SimFrame& fr : line.frames())
            if (fr.valid && fr.command == 22)
                return true;
        return false;
    }));

    // Clearing the log means the count below only sees frames sent after the PATCH, including
    // those sent during shutdown.
    line.clearLog();
    ::kill(pid_t(daemon.processId()), SIGTERM);
    ASSERT_TRUE(daemon.waitForFinished(kDeadlineMs));
    EXPECT_EQ(daemon.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(daemon.exitCode(), 0);
    // Exactly two valid frames with command 230, selector 80 and address 4 are expected after
    // SIGTERM.
    int disconnects = 0;
    for (const SimFrame& fr : line.frames())
        disconnects += fr.valid && fr.command == 230 && fr.selector == 80 && fr.address == 4 ? 1 : 0;
    EXPECT_EQ(disconnects, 2) << "the unit was not told the link is closed";
    // stderr must carry the t16.server category and must contain none of the password, the token
    // or the hash.
    const QByteArray log = daemon.readAllStandardError();
    EXPECT_TRUE(log.contains("t16.server:")) << log.toStdString();
    EXPECT_FALSE(log.contains("s3cret")) << "a secret in the log";
    EXPECT_FALSE(log.contains(token)) << "a token in the log";
    EXPECT_FALSE(log.contains(hashed)) << "a hash in the log";
}
