// tolvan16ctl: the designer's file and unit procedures without windows, for scripts.
#include "BuildCommit.h"
#include "cli/BackupCommands.h"
#include "cli/CliExit.h"
#include "cli/CliOptions.h"
#include "cli/CliTrace.h"
#include "cli/DiffCommand.h"
#include "cli/OfflineCommands.h"
#include "cli/OnlineCommands.h"
#include "cli/OnlineSession.h"
#include "cli/PortsCommand.h"
#include "cli/ProgressBar.h"
#include "cli/ReportCommand.h"
#include "cli/StandardOutput.h"
#include "platform/DiskSync.h"
#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

const QString kGlobalOptions =
    QStringLiteral("  --trace FILE   every frame and reply of a unit, decoded, as JSON Lines (- : on standard\n"
                   "                 output, for a command that prints nothing else there)\n"
                   "  -v, --verbose  the same, as lines on stderr\n"
                   "  -q, --quiet    no progress on stderr (a bar on a terminal, else a line every 10 %)\n");

QString usage()
{
    return QStringLiteral("usage: tolvan16ctl [OPTIONS] COMMAND [ARGUMENTS] [OPTIONS]\n\ncommands:\n") +
           OfflineUsage() + ReportUsage() + OnlineUsage() + PortsUsage() + BackupUsage() + DiffUsage() +
           QStringLiteral("\noptions go before or after the command. Every command also takes:\n") + kGlobalOptions +
           QStringLiteral("where a file is read or written, - stands for standard input or output\n"
                          "TOLVAN16_PORT and TOLVAN16_ADDRESS in the environment stand for --port and --address\n"
                          "where these are not given\n"
                          "tolvan16ctl --version prints the version; --help this text; COMMAND --help the\n"
                          "usage of one command\n"
                          "\nexit status: 0 done, 1 the command failed, 2 bad usage or a bad file, 130 interrupted\n"
                          "(SIGINT), 141 standard output's reader went away\n");
}

// The usage of one command, out of the whole text: its usage line and the lines that describe it
// (a description two commands share, as lock and unlock do, goes with each). Empty for a word that
// is no command.
QString commandUsage(const QString& command)
{
    const QString head = QStringLiteral("  tolvan16ctl ") + command;
    QStringList picked;
    bool inside = false;
    bool lastWasUsage = false;
    for (const QString& line : usage().split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("  tolvan16ctl "))) {
            if (line == head || line.startsWith(head + QLatin1Char(' '))) {
                picked << QStringLiteral("usage: ") + line.trimmed();
                inside = lastWasUsage = true;
            } else {
                // A neighbour's usage line before the shared description keeps the block open.
                inside = inside && lastWasUsage;
            }
            continue;
        }
        lastWasUsage = false;
        if (inside && line.startsWith(QLatin1String("      ")))
            picked << line.mid(2);
        else
            inside = false;
    }
    if (picked.isEmpty())
        return {};
    return picked.join(QLatin1Char('\n')) + QStringLiteral("\nevery command also takes:\n") + kGlobalOptions +
           QStringLiteral("tolvan16ctl --help lists every command\n");
}

// Commands whose standard output stays empty unless they are asked for a result (--json) or
// for a file on it ("-"): the only ones whose trace may go there.
bool printsNothing(const QString& command, const CliOptions& global)
{
    static const QStringList quiet{QStringLiteral("pull"),   QStringLiteral("push"), QStringLiteral("recall"),
                                   QStringLiteral("delete"), QStringLiteral("lock"), QStringLiteral("unlock"),
                                   QStringLiteral("banner"), QStringLiteral("new"),  QStringLiteral("apply")};
    return quiet.contains(command) && !global.isSet(QStringLiteral("json")) &&
           !global.positional().contains(QStringLiteral("-"));
}

int run(QTextStream& out, QTextStream& err)
{
    QStringList args = QCoreApplication::arguments().mid(1);
    // The global options first, wherever they stand; each command then reads its own.
    CliOptions global = CliOptions::acceptingAll();
    if (!global.parse(args))
        return CliFail(err, kExitUsage, global.error() + QStringLiteral(" (tolvan16ctl --help lists the options)"));
    QString command = global.positional().value(0);
    // "help COMMAND" as "COMMAND --help".
    const bool helpWord = command == QLatin1String("help");
    if (helpWord)
        command = global.positional().value(1);
    if (global.isSet(QStringLiteral("help")) || helpWord) {
        if (command.isEmpty()) {
            out << usage();
            return kExitOk;
        }
        const QString text = commandUsage(command);
        if (text.isEmpty())
            return CliFail(
                err, kExitUsage,
                QStringLiteral("unknown command \"%1\" (tolvan16ctl --help lists the commands)").arg(command));
        out << text;
        return kExitOk;
    }
    if (global.isSet(QStringLiteral("version"))) {
        out << "tolvan16ctl " << T16_VERSION << " (commit " << T16_BUILD_COMMIT << ")\n";
        return kExitOk;
    }
    TraceOptions trace;
    trace.path = global.value(QStringLiteral("trace"));
    trace.verbose = global.isSet(QStringLiteral("verbose"));
    if (global.isSet(QStringLiteral("trace")) && trace.path.isEmpty())
        return CliFail(err, kExitUsage, QStringLiteral("--trace needs a file"));
    if (trace.toStdout()) {
        if (!printsNothing(command, global))
            return CliFail(err, kExitUsage,
                           QStringLiteral("--trace - would mix the trace with what %1 prints on standard output; name "
                                          "a file")
                               .arg(command.isEmpty() ? QStringLiteral("the command") : command));
    } else if (!trace.path.isEmpty()) {
        // Created (or emptied) once; every connection of the command appends to it.
        QFile file(trace.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return CliFail(err, kExitUsage,
                           QStringLiteral("cannot write the trace %1: %2").arg(trace.path, file.errorString()));
    }
    OnlineSession::setTrace(trace);
    ProgressBar::setQuiet(global.isSet(QStringLiteral("quiet")));
    ProgressBar::setLabel(command);
    if (command.isEmpty())
        return CliFail(err, kExitUsage, QStringLiteral("no command given (tolvan16ctl --help lists the commands)"));

    // The command word first, then everything else in its order.
    const int at = CliOptions::commandIndex(args);
    if (at >= 0)
        args.removeAt(at);
    args.prepend(command);
    if (IsDiffCommand(command))
        return RunDiffCommand(args, out, err);
    if (IsBackupCommand(command))
        return RunBackupCommand(args, out, err);
    if (IsOfflineCommand(command))
        return RunOfflineCommand(args, out, err);
    if (IsReportCommand(command))
        return RunReportCommand(args, out, err);
    if (IsPortsCommand(command))
        return RunPortsCommand(args, out, err);
    return runOnlineCommand(args, out, err);
}

} // namespace

int main(int argc, char** argv)
{
    StandardOutput::prepare();
    QtEventPump::preferLightDispatcher();
    DiskSync::reportFileSizeLimitAsWriteError();
    // The report draws text and curves, which needs the font machinery of a GUI application; it
    // never shows a window, so the offscreen platform serves wherever it runs, display or none.
    const bool needsGui = ReportNeedsGui(argc, argv);
    if (needsGui)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        needsGui ? MakeReportApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvan16ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(T16_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    int status = run(out, err);
    // Interrupted from the keyboard: the status a shell expects of a program that SIGINT ended,
    // once the command has disconnected.
    if (OnlineSession::interruptedBy() == SIGINT)
        status = kExitInterrupted;
    return StandardOutput::finish(out, err, status);
}
