/*
 * Reads the command line in two passes. Before any window system exists, the raw argc/argv helpers
 * look for help, version and unknown long options by plain string comparison. Once the application
 * object exists, parse() runs QCommandLineParser and fills a StartupOptions, stopping at the first
 * problem with error set. Both parse() and helpText() build their own Parser, so the help lists
 * the same options that are parsed.
 */
#include "shell/StartupOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstring>

namespace {
struct Parser {
    QCommandLineParser p;
    // Help and version are plain options here rather than addHelpOption()/addVersionOption(), so
    // parsing only records them and the caller decides what to print.
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and exit.")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Use this port for this run: a device path, COMn or tcp://HOST:PORT. The "
                                           "port chosen in COM Setup stays stored."),
                            QStringLiteral("port")};
    QCommandLineOption virtualUnit{QStringLiteral("virtual-unit"),
                                   QStringLiteral("Serve a virtual unit on a pseudo-terminal and use it.")};
    QCommandLineOption quitAfterShow{
        QStringLiteral("quit-after-show"),
        QStringLiteral("Print the start-up figures once the main window is on screen, then quit.")};

    Parser()
    {
        p.setApplicationDescription(QStringLiteral("TOLVAN16 Designer: the editor and remote control for TOLVAN16 "
                                                   "matrix processors."));
        p.addOptions({help, version, port, virtualUnit, quitAfterShow});
        p.addPositionalArgument(QStringLiteral("file"),
                                QStringLiteral("A preset (.T16) or unit backup (.t16b) to open."),
                                QStringLiteral("[file]"));
    }
};
} // namespace

StartupOptions StartupOptions::parse(const QStringList& arguments)
{
    StartupOptions o;
    Parser parser;
    QCommandLineParser& p = parser.p;
    // On a syntax error, such as an unknown option or --port without a value, only error is set.
    if (!p.parse(arguments)) {
        o.error = p.errorText();
        return o;
    }
    o.help = p.isSet(parser.help);
    o.version = p.isSet(parser.version);
    o.virtualUnit = p.isSet(parser.virtualUnit);
    o.quitAfterShow = p.isSet(parser.quitAfterShow);
    if (p.isSet(parser.port)) {
        const QString value = p.value(parser.port);
        // Matches COM followed by one to three digits, in any case, so "com7" gives port 7. "COM0"
        // and "COM121" match but are refused below, while "COM1234" does not match and is taken as
        // a path.
        static const QRegularExpression com(QStringLiteral("^COM([0-9]{1,3})$"),
                                            QRegularExpression::CaseInsensitiveOption);
        const auto m = com.match(value);
        if (m.hasMatch()) {
            const int n = m.captured(1).toInt();
            if (n < 1 || n > 120) {
                o.error = QStringLiteral("--port COMn needs n in 1..120");
                return o;
            }
            o.portNumber = n;
        } else if (value.isEmpty()) {
            o.error = QStringLiteral("--port needs a device path, COMn or tcp://HOST:PORT");
            return o;
        } else {
            o.portPath = value;
        }
    }
    const QStringList files = p.positionalArguments();
    // More than one positional argument is an error; two files give "one file at a time, not 2".
    if (files.size() > 1) {
        o.error = QStringLiteral("one file at a time, not %1").arg(files.size());
        return o;
    }
    if (!files.isEmpty())
        o.presetPath = files.first();
    return o;
}

namespace {
bool hasFlag(int argc, char** argv, std::initializer_list<const char*> flags)
{
    // Only exact matches from argv[1] on count, so "--help=1" and "-hv" are not found.
    for (int i = 1; i < argc; ++i)
        for (const char* flag : flags)
            if (std::strcmp(argv[i], flag) == 0)
                return true;
    return false;
}
} // namespace

bool StartupOptions::asksForHelpOrVersion(int argc, char** argv)
{
    return hasFlag(argc, argv, {"-h", "--help", "-v", "--version"});
}

bool StartupOptions::asksForHelp(int argc, char** argv)
{
    return hasFlag(argc, argv, {"-h", "--help"});
}

QString StartupOptions::unknownLongOption(int argc, char** argv)
{
    static const char* kLong[] = {"help", "version", "port", "virtual-unit", "quit-after-show"};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--"))
            break; // what follows are file names
        if (!a.startsWith(QLatin1String("--")))
            continue;
        // The name is the text between "--" and any "=", so "--port=COM3" gives "port".
        const QString name = a.mid(2).section(QLatin1Char('='), 0, 0);
        bool known = false;
        for (const char* k : kLong)
            known |= name == QLatin1String(k);
        if (!known)
            return a;
        // In "--port COM3" the value is the next argument. It is skipped so that a value starting
        // with "--" is not taken for an option.
        if (name == QLatin1String("port") && !a.contains(QLatin1Char('=')))
            ++i; // its value
    }
    return {};
}

QString StartupOptions::helpText()
{
    // A fresh Parser holds the same options parse() uses, so the help text cannot drift from them.
    Parser parser;
    return parser.p.helpText();
}

QString StartupOptions::versionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
}

QString StartupOptions::usage()
{
    return QStringLiteral("usage: tolvan16-designer [--port PATH|COMn|tcp://HOST:PORT] [--virtual-unit] "
                          "[--quit-after-show] [file]");
}
