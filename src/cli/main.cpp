// tolvan16ctl: the designer's file and unit procedures without windows, for scripts.
#include "cli/BackupCommands.h"
#include "cli/CliExit.h"
#include "cli/CliOptions.h"
#include "cli/CliTrace.h"
#include "cli/DiffCommand.h"
#include "cli/OfflineCommands.h"
#include "cli/OnlineCommands.h"
#include "cli/OnlineSession.h"
#include "cli/ProgressBar.h"
#include "cli/ReportCommand.h"
#include "platform/DiskSync.h"
#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

QString usage()
{
    return QStringLiteral("usage: tolvan16ctl [OPTIONS] COMMAND [ARGUMENTS] [OPTIONS]\n\ncommands:\n") +
           OfflineUsage() + ReportUsage() + OnlineUsage() + BackupUsage() + DiffUsage() +
           QStringLiteral("\noptions go before or after the command. Every command also takes:\n"
                          "  --trace FILE   every frame and reply of a unit, decoded, as JSON Lines\n"
                          "  -v, --verbose  the same, as lines on stderr\n"
                          "  -q, --quiet    no progress on stderr (a bar on a terminal, else a line every 10 %)\n"
                          "where a file is read or written, - stands for standard input or output\n"
                          "tolvan16ctl --version prints the version; --help this text\n"
                          "\nexit status: 0 done, 1 the command failed, 2 bad usage or a bad file\n");
}

} // namespace

int main(int argc, char** argv)
{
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

    QStringList args = QCoreApplication::arguments().mid(1);
    // The global options first, wherever they stand; each command then reads its own.
    CliOptions global = CliOptions::acceptingAll();
    if (!global.parse(args))
        return CliFail(err, kExitUsage, global.error() + QStringLiteral(" (tolvan16ctl --help lists the options)"));
    const QString command = global.positional().value(0);
    if (global.isSet(QStringLiteral("help")) || command == QLatin1String("help")) {
        out << usage();
        return kExitOk;
    }
    if (global.isSet(QStringLiteral("version"))) {
        out << "tolvan16ctl " << T16_VERSION << '\n';
        return kExitOk;
    }
    TraceOptions trace;
    trace.path = global.value(QStringLiteral("trace"));
    trace.verbose = global.isSet(QStringLiteral("verbose"));
    if (global.isSet(QStringLiteral("trace")) && trace.path.isEmpty())
        return CliFail(err, kExitUsage, QStringLiteral("--trace needs a file"));
    if (!trace.path.isEmpty()) {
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
    return runOnlineCommand(args, out, err);
}
