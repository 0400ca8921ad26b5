// tolvan16ctl: the designer's file and unit procedures without windows, for scripts.
#include "cli/BackupCommands.h"
#include "cli/CliExit.h"
#include "cli/CliTrace.h"
#include "cli/DiffCommand.h"
#include "cli/OfflineCommands.h"
#include "cli/OnlineCommands.h"
#include "cli/OnlineSession.h"
#include "platform/DiskSync.h"
#include "platform/QtEventPump.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

QString usage()
{
    return QStringLiteral("usage: tolvan16ctl COMMAND [ARGUMENTS] [OPTIONS]\n\ncommands:\n") + OfflineUsage() +
           OnlineUsage() + BackupUsage() + DiffUsage() +
           QStringLiteral("\ncommands that talk to a unit also take --trace FILE (every frame and reply, decoded,\n"
                          "as JSON Lines) and -v (the same, as lines on stderr), before or after the command\n"
                          "\nexit status: 0 done, 1 the command failed, 2 bad usage or a bad file\n");
}

} // namespace

int main(int argc, char** argv)
{
    QtEventPump::preferLightDispatcher();
    DiskSync::reportFileSizeLimitAsWriteError();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvan16ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(T16_VERSION));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList args = QCoreApplication::arguments().mid(1);
    TraceOptions trace;
    QString traceError;
    if (!TakeTraceOptions(args, trace, traceError))
        return CliFail(err, kExitUsage, traceError);
    if (!trace.path.isEmpty()) {
        // Created (or emptied) once; every connection of the command appends to it.
        QFile file(trace.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return CliFail(err, kExitUsage,
                           QStringLiteral("cannot write the trace %1: %2").arg(trace.path, file.errorString()));
    }
    OnlineSession::setTrace(trace);
    if (args.isEmpty())
        return CliFail(err, kExitUsage, QStringLiteral("no command given (tolvan16ctl --help lists the commands)"));
    const QString& command = args.first();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        out << usage();
        return kExitOk;
    }
    if (IsDiffCommand(command))
        return RunDiffCommand(args, out, err);
    if (IsBackupCommand(command))
        return RunBackupCommand(args, out, err);
    if (IsOfflineCommand(command))
        return RunOfflineCommand(args, out, err);
    return runOnlineCommand(args, out, err);
}
