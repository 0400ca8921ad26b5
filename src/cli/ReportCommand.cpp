/*
 * Implements the report command: it checks its arguments, reads a preset, renders it in memory as
 * PDF or HTML, and writes the bytes to a file or to standard output, optionally followed by a
 * one-line JSON summary. Without T16_HAVE_REPORT the command still parses its arguments, then
 * fails. Rendering needs a GUI application, so main calls ReportNeedsGui on the raw argv before
 * any application exists. MakeReportApplication then builds that application with a message filter
 * installed first.
 */
#include "cli/ReportCommand.h"

#include "cli/CliExit.h"
#include "cli/CliFiles.h"
#include "cli/CliOptions.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

#ifdef T16_HAVE_REPORT
#include "report/SettingsReport.h"

#include <QGuiApplication>
#endif

namespace {
const QString kReportUsage = QStringLiteral("tolvan16ctl report FILE.T16 -o OUT.pdf|OUT.html [--json]");
} // namespace

bool IsReportCommand(const QString& command)
{
    return command == QLatin1String("report");
}

QString ReportUsage()
{
    return QStringLiteral("  %1\n"
                          "      write the settings report: configuration, name, input gains, the matrix, and a\n"
                          "      page per output with its values and response curve (-o - : HTML on stdout)\n")
        .arg(kReportUsage);
}

// Any argument equal to report counts, wherever it stands, because options may come before or
// after the command word; argv is scanned raw because no application exists yet.
bool ReportNeedsGui(int argc, char** argv)
{
#ifdef T16_HAVE_REPORT
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "report") == 0)
            return true;
    }
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
    return false;
}

#ifdef T16_HAVE_REPORT
namespace {
QtMessageHandler g_defaultHandler = nullptr;

// A GUI application without a desktop session warns about its runtime folder, which a report
// does not use; a script's log should not carry that.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    if (g_defaultHandler)
        g_defaultHandler(type, context, message);
}
} // namespace
#endif

std::unique_ptr<QCoreApplication> MakeReportApplication(int& argc, char** argv)
{
#ifdef T16_HAVE_REPORT
    // The previous handler is kept so that every message other than the runtime-folder warning
    // still reaches it.
    g_defaultHandler = qInstallMessageHandler(quietHandler);
    return std::make_unique<QGuiApplication>(argc, argv);
#else
    return std::make_unique<QCoreApplication>(argc, argv);
#endif
}

int RunReportCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    CliOptions options({QStringLiteral("out")}, {QStringLiteral("json")});
    // args.mid(1) drops the command word; exactly one positional, the preset, is accepted.
    if (!options.parse(args.mid(1)) || !options.expectPositional(1, kReportUsage))
        return CliFail(err, kExitUsage, options.error());
    // -o is required and may not be empty.
    if (!options.isSet(QStringLiteral("out")) || options.value(QStringLiteral("out")).isEmpty())
        return CliFail(err, kExitUsage, QStringLiteral("usage: %1").arg(kReportUsage));
#ifdef T16_HAVE_REPORT
    const QString path = options.positional().first();
    const QString target = options.value(QStringLiteral("out"));
    // Standard output always receives HTML; for a file, formatOf chooses from the target name and
    // yields nothing for a name it does not accept, which is a usage error.
    const std::optional<SettingsReport::Format> format =
        CliFiles::isStdio(target) ? SettingsReport::Format::Html : SettingsReport::formatOf(target);
    if (!format)
        return CliFail(err, kExitUsage, QStringLiteral("%1: a report is written as .pdf or .html").arg(target));
    MatrixImage image{};
    QString error;
    if (!CliFiles::readPresetAndWarn(path, image, error, err))
        return CliFail(err, kExitUsage, error);
    const QString source = CliFiles::isStdio(path) ? QStringLiteral("standard input") : QFileInfo(path).fileName();
    // Checked after the preset is read, so a bad preset is reported first.
    if (CliFiles::isStdio(target) && options.isSet(QStringLiteral("json")))
        return CliFail(err, kExitUsage, QStringLiteral("--json and a report on standard output would mix"));
    // Made whole in memory, then saved as every file is (or sent to standard output).
    QByteArray bytes;
    // Argument and file problems exit with kExitUsage, rendering and writing ones with
    // kExitFailure.
    if (!SettingsReport::render(*format, image, source, bytes, error))
        return CliFail(err, kExitFailure, QStringLiteral("%1 cannot be written: %2").arg(target, error));
    if (!CliFiles::writeAll(target, bytes, error))
        return CliFail(err, kExitFailure, error);
    if (CliFiles::isStdio(target))
        return kExitOk;
    if (options.isSet(QStringLiteral("json"))) {
        out << QJsonDocument(QJsonObject{{QStringLiteral("command"), QStringLiteral("report")},
                                         {QStringLiteral("file"), path},
                                         {QStringLiteral("report"), target},
                                         {QStringLiteral("outputs"), SettingsReport::outputCount(image)}})
                   .toJson(QJsonDocument::Compact)
            << '\n';
    }
    return kExitOk;
#else
    Q_UNUSED(out);
    return CliFail(err, kExitFailure, QStringLiteral("this tolvan16ctl was built without the settings report"));
#endif
}
