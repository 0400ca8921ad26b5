// tolvan16d: every unit on one line reachable over HTTP and WebSocket (see docs/api.md).
#include "link/PacedWriter.h"
#include "platform/QtEventPump.h"
#include "platform/TerminationSignal.h"
#include "server/NetworkServer.h"
#include "server/PasswordHash.h"
#include "server/ServerConfig.h"
#include "server/ServerLogging.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTextStream>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// Exit status: 0 on success and for --help, --version and --hash-password, 1 when something fails
// at run time, 2 for a wrong command line or configuration.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints the message on standard error after the program's name and returns status, so that each
// caller can write return fail(...).
int fail(int status, const QString& message)
{
    QTextStream err(stderr);
    err << "tolvan16d: " << message << '\n';
    return status;
}

// Reads one line from standard input without echoing it on a terminal.
QByteArray readPassword()
{
    const bool terminal = isatty(STDIN_FILENO) != 0;
    // Stays zero-filled when standard input is not a terminal; it is restored only when it was
    // read.
    termios saved{};
    if (terminal) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        // Only echo is turned off; canonical input stays on, so the line is still read up to
        // Enter.
        quiet.c_lflag &= tcflag_t(~ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QByteArray line;
    // Reading stops at newline, end of input or 4096 bytes; past that limit the rest of the line
    // stays unread on standard input.
    for (int c = std::getchar(); c != EOF && c != '\n' && line.size() < 4096; c = std::getchar())
        line.append(char(c));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    // A line ended with CR LF loses its CR, so the CR is not taken as part of the password.
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    QtEventPump::preferLightDispatcher();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvan16d"));
    QCoreApplication::setApplicationVersion(QStringLiteral(T16_VERSION));
    // One line per message on stderr, which journald takes as it is.
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
    // Rules set in the environment are left alone; without them the info messages of the
    // t16.server categories are enabled.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        QLoggingCategory::setFilterRules(QStringLiteral("t16.server*.info=true"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves every TOLVAN16 unit on one line over HTTP and WebSocket (API under /api/v1)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The line: a device path or tcp://HOST:PORT."),
                                  QStringLiteral("PORT"));
    const QCommandLineOption model(QStringLiteral("model"),
                                   QStringLiteral("The units' configuration: 4x4 .. 16x16 or a code 3..11 (16x16)."),
                                   QStringLiteral("MODEL"));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("The units to serve: a list such as 1,5,7, or all (1)."),
                                     QStringLiteral("LIST"));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("HOST:PORT to listen on (127.0.0.1:8016)."),
                                    QStringLiteral("HOST:PORT"));
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("The configuration file (INI)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"), QStringLiteral("PEM certificate: serve HTTPS only."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QStringLiteral("PEM private key of the certificate."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption hashPassword(
        QStringLiteral("hash-password"),
        QStringLiteral("Read a password from standard input, print its hash for the [users] group, and exit."));
    parser.addOptions({port, model, address, listen, config, tlsCert, tlsKey, hashPassword});
    // parse() rather than process(): help, version and errors are handled here, so that each
    // leaves with its own status and text.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(kExitUsage, parser.errorText() + QStringLiteral(" (tolvan16d --help lists the options)"));
    if (parser.isSet(QStringLiteral("help"))) {
        QTextStream(stdout) << parser.helpText();
        return kExitOk;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        QTextStream(stdout) << "tolvan16d " << T16_VERSION << '\n';
        return kExitOk;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(kExitUsage, QStringLiteral("unexpected argument %1").arg(parser.positionalArguments().first()));
    // Started before the hash below and before the server starts.
    if (!PasswordHash::initialise())
        return fail(kExitFailure, QStringLiteral("the password library could not start"));
    if (parser.isSet(hashPassword)) {
        const QByteArray password = readPassword();
        // An empty line, or end of input at once, is refused rather than hashed.
        if (password.isEmpty())
            return fail(kExitUsage, QStringLiteral("no password on standard input"));
        const QByteArray hash = PasswordHash::hash(password);
        if (hash.isEmpty())
            return fail(kExitFailure, QStringLiteral("the password could not be hashed (out of memory?)"));
        QTextStream(stdout) << hash << '\n';
        return kExitOk;
    }

    // Precedence: the defaults of ServerConfig, then the file given with --config, then each
    // option set on the command line, which overwrites what the file set.
    ServerConfig settings;
    QString error;
    if (parser.isSet(config) && !settings.readFile(parser.value(config), &error))
        return fail(kExitUsage, error);
    if (parser.isSet(port))
        settings.port = parser.value(port);
    if (parser.isSet(model) && !ServerConfig::parseModel(parser.value(model), &settings.modelCode, &error))
        return fail(kExitUsage, QStringLiteral("--") + error);
    if (parser.isSet(address) &&
        !ServerConfig::parseAddresses(parser.value(address), &settings.addresses, &settings.searchAll, &error))
        return fail(kExitUsage, QStringLiteral("--") + error);
    if (parser.isSet(listen) &&
        !ServerConfig::parseListen(parser.value(listen), &settings.listenAddress, &settings.listenPort, &error))
        return fail(kExitUsage, QStringLiteral("--") + error);
    if (parser.isSet(tlsCert))
        settings.tlsCert = parser.value(tlsCert);
    if (parser.isSet(tlsKey))
        settings.tlsKey = parser.value(tlsKey);
    // The settings as a whole are checked before anything opens; a non-empty text is the reason
    // they cannot be served.
    const QString refusal = NetworkServer::refusal(settings);
    if (!refusal.isEmpty())
        return fail(kExitUsage, refusal);

    QtEventPump pump;
    // The factory builds a PacedWriter over the LinkState it is given.
    NetworkServer server(pump, settings, [](LinkState& link) { return std::make_unique<PacedWriter>(link); });
    if (!server.start(&error))
        return fail(kExitFailure, error);

    TerminationSignal termination;
    // Set on the first termination signal, so that repeated signals while the server winds down
    // start no second stop.
    bool stopping = false;
    QObject::connect(&termination, &TerminationSignal::received, &app, [&](int signal) {
        if (stopping)
            return;
        stopping = true;
        qCInfo(lcServer) << "signal" << signal << "received: stopping";
        // The event loop ends, with status 0, only once the server reports its stop complete.
        server.stop([] { QCoreApplication::exit(kExitOk); });
    });
    return app.exec();
}
