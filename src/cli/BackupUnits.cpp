/*
 * Parses the unit options that backup, restore and verify share, gives each unit address its own
 * backup file, and runs one unit's work through OnlineSession. The UnitsOptions constructor adds
 * the shared options to a command's own. parse then fills either the address list or `all` with
 * its spans, and takeStdio can swap "-" for a temporary file's path, so fileFor and the procedures
 * always get a real path. stepsOn reports each step on err, and UnitsReport gathers one JSON
 * object per unit plus the worst status, which finish prints and returns.
 */
#include "cli/BackupUnits.h"

#include "cli/CliFiles.h"
#include "cli/OnlineSession.h"
#include "cli/ProgressBar.h"
#include "programs/UnitBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

namespace BackupUnits {

QString unitsUsage()
{
    return QStringLiteral("[--address N|N,N,...|all] [--range A-B,...] [--into DIR] [--port PATH|COMn|tcp://HOST:PORT] "
                          "[--model 4x4..16x16] [--json]");
}

// Because "port" and "address" become value options here, CliOptions::parse also fills them from
// TOLVAN16_PORT and TOLVAN16_ADDRESS when they are not given.
UnitsOptions::UnitsOptions(QStringList own, QStringList flags)
    : options(own << QStringLiteral("port") << QStringLiteral("address") << QStringLiteral("model")
                  << QStringLiteral("into") << QStringLiteral("range"),
              flags << QStringLiteral("json"))
{
}

bool UnitsOptions::parse(const QStringList& rest, const QString& usage)
{
    // The steps run in order: the options, then exactly one positional FILE, then --model, which
    // falls back to code 11 when absent.
    if (!options.parse(rest) || !options.expectPositional(1, usage) || !options.deviceModel(model))
        return false;
    file = options.positional().first();
    json = options.isSet(QStringLiteral("json"));
    // Without --address or TOLVAN16_ADDRESS, the single unit 1 is used.
    const QString text =
        options.isSet(QStringLiteral("address")) ? options.value(QStringLiteral("address")) : QStringLiteral("1");
    // With `all`, addresses stays empty and spans keeps its default 1..255 unless --range replaces
    // it.
    if (text == QLatin1String("all")) {
        all = several = true;
        if (options.isSet(QStringLiteral("range"))) {
            QString error;
            spans = CliOptions::addressSpans(options.value(QStringLiteral("range")), &error);
            // addressSpans returns an empty list when any part is bad, so an empty list always
            // means an error.
            if (spans.isEmpty()) {
                options.setError(error);
                return false;
            }
        }
        return true;
    }
    if (options.isSet(QStringLiteral("range"))) {
        options.setError(QStringLiteral("--range is for --address all"));
        return false;
    }
    // For example, "5, 9,5" gives [5, 9], because parts are trimmed and repeats dropped. "1,1"
    // gives one address, so `several` stays false.
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int a = part.trimmed().toInt(&ok);
        if (!ok || a < 1 || a > 255) {
            options.setError(QStringLiteral("bad address %1 (1..255, a list such as 1,5,9, or all)").arg(part));
            return false;
        }
        if (!addresses.contains(a))
            addresses << a;
    }
    several = addresses.size() > 1;
    if (options.isSet(QStringLiteral("into")) && !several) {
        options.setError(QStringLiteral("--into is for several units (--address N,N,... or all)"));
        return false;
    }
    // fileFor derives one file name per unit from FILE, which cannot work for "-".
    if (CliFiles::isStdio(file) && several) {
        options.setError(QStringLiteral("- (standard input or output) is the file of one unit"));
        return false;
    }
    return true;
}

bool UnitsOptions::takeStdio(bool fromStdin)
{
    if (!CliFiles::isStdio(file))
        return true;
    // The name pattern keeps the .t16b extension. The file stays on disk while stdioFile lives, so
    // the UnitsOptions must outlive every use of `file`.
    stdioFile = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("tolvan16ctl-XXXXXX.t16b")));
    QString error;
    QByteArray bytes;
    // For output, the temporary file is only created empty. For input, standard input is read
    // whole through readAll and copied in. readAll's message is preferred over the temporary
    // file's.
    if (!stdioFile->open() || (fromStdin && (!CliFiles::readAll(file, bytes, error) ||
                                             stdioFile->write(bytes) != bytes.size() || !stdioFile->flush()))) {
        options.setError(error.isEmpty()
                             ? QStringLiteral("a temporary file cannot be written: %1").arg(stdioFile->errorString())
                             : error);
        return false;
    }
    // The file is closed so the procedures can open it by its name.
    stdioFile->close();
    file = stdioFile->fileName();
    return true;
}

QString UnitsOptions::fileFor(int address) const
{
    if (!several)
        return file;
    const QFileInfo info(file);
    QString base = info.fileName();
    // The extension match ignores case. For example, FILE "/b/studio.T16B" at address 5 gives
    // "/b/studio-5.t16b", and with --into /x it gives "/x/studio-5.t16b".
    if (base.endsWith(QLatin1String(BackupArchive::kExtension), Qt::CaseInsensitive))
        base.chop(int(qstrlen(BackupArchive::kExtension)));
    const QString dir = options.isSet(QStringLiteral("into")) ? options.value(QStringLiteral("into")) : info.path();
    return QDir(dir).filePath(QStringLiteral("%1-%2%3").arg(base).arg(address).arg(BackupArchive::kExtension));
}

QString slotLabel(int slot)
{
    return slot == 0 ? QStringLiteral("running settings") : QStringLiteral("program %1").arg(slot);
}

int withUnit(const UnitsOptions& u, int address, QTextStream& err, const std::function<int(OnlineSession&)>& body)
{
    // The `true` asks for the quick connect. modelOption() is 0 unless --model was given.
    return OnlineSession::runOnUnit(err, u.options.port(), address, u.modelOption(), true, body);
}

UnitBackupProcedures::StepReport stepsOn(QTextStream& err, int address)
{
    // err is captured by reference, so it must outlive the returned report.
    return [&err, address](const QString& step) {
        if (ProgressBar::quiet())
            return;
        err << "unit " << address << ": " << step << '\n';
        err.flush();
    };
}

int UnitsReport::finish(QTextStream& out, bool json) const
{
    if (json) {
        out << QJsonDocument(QJsonObject{{QStringLiteral("units"), units}}).toJson(QJsonDocument::Indented);
        out.flush();
    }
    // The worst status is returned whether or not JSON was written.
    return status;
}

} // namespace BackupUnits
