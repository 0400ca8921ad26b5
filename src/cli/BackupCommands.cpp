#include "cli/BackupCommands.h"

#include "cli/CliExit.h"
#include "cli/CliFiles.h"
#include "cli/CliOptions.h"
#include "cli/OnlineSession.h"
#include "cli/ProgressBar.h"
#include "link/DeviceSearch.h"
#include "programs/UnitBackupProcedures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <memory>

namespace {

using Procedures = UnitBackupProcedures;

const QString kUnits =
    QStringLiteral("[--address N|N,N,...|all] [--into DIR] [--port PATH|COMn|tcp://HOST:PORT] [--model 4x4..16x16] "
                   "[--json]");
const QString kBackupUsage = QStringLiteral("tolvan16ctl backup FILE.t16b ") + kUnits;
const QString kRestoreUsage =
    QStringLiteral("tolvan16ctl restore FILE.t16b [--programs N,N,...] [--running] [--dry-run] [--force] ") + kUnits;
const QString kVerifyUsage = QStringLiteral("tolvan16ctl verify FILE.t16b [--force] ") + kUnits;

// Parsed options shared by the three commands.
struct UnitsOptions {
    CliOptions options;
    QList<int> addresses; // empty with `all`
    bool all = false;
    bool several = false;
    DeviceModel model;
    QString file;
    bool json = false;
    // "-": the backup goes to standard output, or comes from standard input, through this file.
    std::unique_ptr<QTemporaryFile> stdioFile;

    UnitsOptions(QStringList own, QStringList flags)
        : options(own << QStringLiteral("port") << QStringLiteral("address") << QStringLiteral("model")
                      << QStringLiteral("into"),
                  flags << QStringLiteral("json"))
    {
    }

    bool parse(const QStringList& rest, const QString& usage)
    {
        if (!options.parse(rest) || !options.expectPositional(1, usage) || !options.deviceModel(model))
            return false;
        file = options.positional().first();
        json = options.isSet(QStringLiteral("json"));
        const QString text =
            options.isSet(QStringLiteral("address")) ? options.value(QStringLiteral("address")) : QStringLiteral("1");
        if (text == QLatin1String("all")) {
            all = several = true;
            return true;
        }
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
        if (CliFiles::isStdio(file) && several) {
            options.setError(QStringLiteral("- (standard input or output) is the file of one unit"));
            return false;
        }
        return true;
    }

    // For "-": a temporary file stands in for standard input or output. `fromStdin` fills it
    // with standard input. False with the options' error set.
    bool takeStdio(bool fromStdin)
    {
        if (!CliFiles::isStdio(file))
            return true;
        stdioFile = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("tolvan16ctl-XXXXXX.t16b")));
        QString error;
        QByteArray bytes;
        if (!stdioFile->open() || (fromStdin && (!CliFiles::readAll(file, bytes, error) ||
                                                 stdioFile->write(bytes) != bytes.size() || !stdioFile->flush()))) {
            options.setError(
                error.isEmpty() ? QStringLiteral("a temporary file cannot be written: %1").arg(stdioFile->errorString())
                                : error);
            return false;
        }
        stdioFile->close();
        file = stdioFile->fileName();
        return true;
    }

    // The file of one unit: FILE itself for one unit; NAME-ADDR.t16b beside FILE, or in --into
    // DIR, for several.
    QString fileFor(int address) const
    {
        if (!several)
            return file;
        const QFileInfo info(file);
        QString base = info.fileName();
        if (base.endsWith(QLatin1String(BackupArchive::kExtension), Qt::CaseInsensitive))
            base.chop(int(qstrlen(BackupArchive::kExtension)));
        const QString dir = options.isSet(QStringLiteral("into")) ? options.value(QStringLiteral("into")) : info.path();
        return QDir(dir).filePath(QStringLiteral("%1-%2%3").arg(base).arg(address).arg(BackupArchive::kExtension));
    }
};

QList<int> parseProgramList(const QString& text, QString* error)
{
    QList<int> out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int p = part.trimmed().toInt(&ok);
        if (!ok || p < 1 || p > 16) {
            *error = QStringLiteral("bad program %1 in --programs (1..16, a list such as 3,7,16)").arg(part);
            return {};
        }
        out << p;
    }
    return out;
}

// The addresses of the units on the line: every quarter searched in turn.
QList<int> searchLine(const UnitsOptions& u, QTextStream& err, bool& failed)
{
    OnlineSession s(err, 1, u.model.code);
    QString error;
    failed = true;
    if (!s.selectPort(u.options.port(), error)) {
        CliFail(err, kExitUsage, error);
        return {};
    }
    DeviceSearch search(s.session(), s.ports());
    bool opened = false;
    s.run([&] { opened = search.open(); });
    if (!opened) {
        CliFail(err, kExitFailure, s.portErrorText());
        return {};
    }
    search.dialogShown();
    for (int range = 0; range < 4 && !s.interrupted(); ++range) {
        if (!ProgressBar::quiet()) {
            err << "searching addresses " << (range * 64 + 1) << ".." << std::min(255, range * 64 + 64) << '\n';
            err.flush();
        }
        s.run([&] { search.search(DeviceSearch::Range(range)); });
    }
    search.close();
    const QList<int> found(search.found().begin(), search.found().end());
    s.disconnect();
    failed = s.interrupted();
    return found;
}

QJsonObject slotJson(int slot, const QString& state, const QString& name)
{
    QJsonObject o{{QStringLiteral("slot"), slot}, {QStringLiteral("state"), state}};
    if (!name.isNull())
        o.insert(QStringLiteral("name"), name);
    return o;
}

QString slotLabel(int slot)
{
    return slot == 0 ? QStringLiteral("running settings") : QStringLiteral("program %1").arg(slot);
}

// One unit: port, quick connect, `body`, disconnect.
int withUnit(const UnitsOptions& u, int address, QTextStream& err, const std::function<int(OnlineSession&)>& body)
{
    return OnlineSession::runOnUnit(err, u.options.port(), address, u.model.code, true, body);
}

// The units' results: the worst exit status, and with --json one object per unit.
struct UnitsReport {
    QJsonArray units;
    int status = kExitOk;

    void add(QJsonObject unit, int unitStatus)
    {
        unit.insert(QStringLiteral("ok"), unitStatus == kExitOk);
        units.append(unit);
        status = std::max(status, unitStatus);
    }
    int finish(QTextStream& out, bool json) const
    {
        if (json) {
            out << QJsonDocument(QJsonObject{{QStringLiteral("units"), units}}).toJson(QJsonDocument::Indented);
            out.flush();
        }
        return status;
    }
};

Procedures::StepReport stepsOn(QTextStream& err, int address)
{
    return [&err, address](const QString& step) {
        if (ProgressBar::quiet())
            return;
        err << "unit " << address << ": " << step << '\n';
        err.flush();
    };
}

int runBackup(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    UnitsOptions u({}, {});
    if (!u.parse(rest, kBackupUsage))
        return CliFail(err, kExitUsage, u.options.error());
    const bool toStdout = CliFiles::isStdio(u.file);
    if (toStdout && u.json)
        return CliFail(err, kExitUsage,
                       QStringLiteral("--json and a backup on standard output would mix; name a file"));
    if (!u.takeStdio(false))
        return CliFail(err, kExitFailure, u.options.error());
    QList<int> addresses = u.addresses;
    if (u.all) {
        bool failed = false;
        addresses = searchLine(u, err, failed);
        if (failed)
            return kExitFailure;
        if (addresses.isEmpty())
            return CliFail(err, kExitFailure, QStringLiteral("no unit answered on the line"));
    }
    if (u.options.isSet(QStringLiteral("into")) && !QDir().mkpath(u.options.value(QStringLiteral("into"))))
        return CliFail(err, kExitFailure,
                       QStringLiteral("%1 cannot be created").arg(u.options.value(QStringLiteral("into"))));

    UnitsReport report;
    for (int address : addresses) {
        const QString path = u.fileFor(address);
        QJsonObject unit{{QStringLiteral("address"), address}, {QStringLiteral("file"), path}};
        const int unitStatus = withUnit(u, address, err, [&](OnlineSession& s) {
            UnitBackupProcedures procedures(s.session(), s.memory());
            UnitBackup backup;
            if (!s.run([&] { backup = procedures.backup(stepsOn(err, address)); }))
                return kExitFailure; // interrupted: no file
            QString error;
            if (!BackupArchive::write(path, backup, &error))
                return CliFail(err, kExitFailure, error);
            if (toStdout) {
                QFile written(path);
                if (!written.open(QIODevice::ReadOnly) ||
                    !CliFiles::writeAll(QStringLiteral("-"), written.readAll(), error))
                    return CliFail(err, kExitFailure, error.isEmpty() ? written.errorString() : error);
            }
            QJsonArray slotList;
            slotList.append(slotJson(0, backup.runningRead ? QStringLiteral("read") : QStringLiteral("not read"), {}));
            for (int p = 1; p <= UnitBackup::kSlots; ++p) {
                const UnitBackup::Slot& slot = backup.programSlots[std::size_t(p)];
                slotList.append(slotJson(p, UnitBackup::stateText(slot.state),
                                         slot.state == UnitBackup::SlotState::InUse ? slot.name : QString()));
            }
            unit.insert(QStringLiteral("slots"), slotList);
            if (!u.json) {
                QStringList inUse;
                for (int p : backup.slotsInUse())
                    inUse << QString::number(p);
                // With the backup itself on standard output, its summary goes to stderr.
                QTextStream& summary = toStdout ? err : out;
                summary << CliFiles::outputName(toStdout ? QStringLiteral("-") : path) << ": unit " << address
                        << ", running settings " << (backup.runningRead ? "read" : "NOT READ") << ", programs in use: "
                        << (inUse.isEmpty() ? QStringLiteral("none") : inUse.join(QLatin1Char(' '))) << '\n';
                summary.flush();
            }
            if (!backup.complete()) {
                QStringList missing;
                if (!backup.runningRead)
                    missing << QStringLiteral("the running settings");
                for (int p : backup.slotsNotRead())
                    missing << QStringLiteral("program %1").arg(p);
                return CliFail(err, kExitFailure,
                               QStringLiteral("unit %1: not read: %2; everything else is in %3")
                                   .arg(address)
                                   .arg(missing.join(QStringLiteral(", ")), path));
            }
            return kExitOk;
        });
        report.add(unit, unitStatus);
    }
    return report.finish(out, u.json);
}

// Reads the backups of every unit before anything goes to the line: a bad one stops everything.
bool readBackups(const UnitsOptions& u, const QList<int>& addresses, std::map<int, UnitBackup>& backups,
                 QTextStream& err, bool force, int& status)
{
    for (int address : addresses) {
        QString error;
        UnitBackup backup;
        if (!BackupArchive::read(u.fileFor(address), backup, &error)) {
            status = CliFail(err, kExitUsage, error);
            return false;
        }
        if (backup.model.code != u.model.code && !force) {
            status = CliFail(err, kExitUsage,
                             QStringLiteral("%1 is a backup of a %2 unit, the unit is %3 (--model); --force writes it "
                                            "all the same")
                                 .arg(u.fileFor(address), CliOptions::modelText(backup.model.code),
                                      CliOptions::modelText(u.model.code)));
            return false;
        }
        backups[address] = backup;
    }
    return true;
}

QJsonArray resultsJson(const QList<Procedures::SlotResult>& results, const UnitBackup& backup)
{
    QJsonArray slotList;
    for (const auto& r : results) {
        QJsonObject o{{QStringLiteral("slot"), r.slot}, {QStringLiteral("result"), Procedures::resultText(r.result)}};
        if (r.slot > 0) {
            const UnitBackup::Slot& slot = backup.programSlots[std::size_t(r.slot)];
            o.insert(QStringLiteral("state"), UnitBackup::stateText(slot.state));
            if (slot.state == UnitBackup::SlotState::InUse)
                o.insert(QStringLiteral("name"), slot.name);
        }
        if (!r.detail.isEmpty())
            o.insert(QStringLiteral("detail"), r.detail);
        slotList.append(o);
    }
    return slotList;
}

// One line per result.
void printResults(QTextStream& out, int address, const QList<Procedures::SlotResult>& results)
{
    for (const auto& r : results) {
        out << "unit " << address << ": " << slotLabel(r.slot) << ": " << Procedures::resultText(r.result);
        if (!r.detail.isEmpty())
            out << " (" << r.detail << ')';
        out << '\n';
    }
    out.flush();
}

int runRestoreOrVerify(const QStringList& rest, QTextStream& out, QTextStream& err, bool restore)
{
    UnitsOptions u(restore ? QStringList{QStringLiteral("programs")} : QStringList{},
                   restore ? QStringList{QStringLiteral("running"), QStringLiteral("dry-run"), QStringLiteral("force")}
                           : QStringList{QStringLiteral("force")});
    if (!u.parse(rest, restore ? kRestoreUsage : kVerifyUsage) || !u.takeStdio(true))
        return CliFail(err, kExitUsage, u.options.error());
    Procedures::RestoreOptions options;
    options.running = u.options.isSet(QStringLiteral("running"));
    const bool dryRun = u.options.isSet(QStringLiteral("dry-run"));
    if (u.options.isSet(QStringLiteral("programs"))) {
        QString error;
        options.programs = parseProgramList(u.options.value(QStringLiteral("programs")), &error);
        if (options.programs.isEmpty())
            return CliFail(err, kExitUsage, error);
    }

    QList<int> addresses = u.addresses;
    if (u.all) {
        // The files that are there name the units: NAME-ADDR.t16b.
        const QFileInfo info(u.fileFor(1));
        const QString dir = info.path();
        const QString prefix = info.fileName().section(QLatin1Char('-'), 0, -2) + QLatin1Char('-');
        for (const QString& name : QDir(dir).entryList({prefix + QStringLiteral("*") + BackupArchive::kExtension})) {
            bool ok = false;
            const int a = name.mid(prefix.size()).chopped(int(qstrlen(BackupArchive::kExtension))).toInt(&ok);
            if (ok && a >= 1 && a <= 255)
                addresses << a;
        }
        std::sort(addresses.begin(), addresses.end());
        if (addresses.isEmpty())
            return CliFail(err, kExitUsage,
                           QStringLiteral("no %1*%2 in %3").arg(prefix, BackupArchive::kExtension, dir));
    }
    std::map<int, UnitBackup> backups;
    int status = kExitOk;
    if (!readBackups(u, addresses, backups, err, u.options.isSet(QStringLiteral("force")), status))
        return status;
    for (const auto& [address, backup] : backups) {
        QString error;
        if (restore && Procedures::slotsToRestore(backup, options, &error).isEmpty() && !options.programs.isEmpty())
            return CliFail(err, kExitUsage, QStringLiteral("%1: %2").arg(u.fileFor(address), error));
        if (restore && options.running && !backup.runningRead)
            return CliFail(err, kExitUsage,
                           QStringLiteral("%1 holds no running settings to restore").arg(u.fileFor(address)));
    }

    UnitsReport report;
    for (const auto& [address, backup] : backups) {
        QJsonObject unit{{QStringLiteral("address"), address}, {QStringLiteral("file"), u.fileFor(address)}};
        const int unitStatus = withUnit(u, address, err, [&](OnlineSession& s) {
            UnitBackupProcedures procedures(s.session(), s.memory());
            if (restore && dryRun) {
                std::array<ProgramNameResult, UnitBackup::kSlots + 1> names{};
                if (!s.run([&] { names = procedures.readNames(stepsOn(err, address)); }))
                    return kExitFailure;
                QJsonArray slotList;
                for (const auto& planned : Procedures::plan(backup, options, names)) {
                    const QString now = !planned.answered     ? QStringLiteral("(no answer)")
                                        : planned.inUseOnUnit ? QStringLiteral("\"%1\"").arg(planned.unitName)
                                                              : QStringLiteral("(empty)");
                    if (!u.json)
                        out << "unit " << address << ": program " << planned.slot << ": " << now << " would become \""
                            << planned.backupName << "\"\n";
                    QJsonObject o{{QStringLiteral("slot"), planned.slot},
                                  {QStringLiteral("backupName"), planned.backupName},
                                  {QStringLiteral("state"), !planned.answered     ? QStringLiteral("no answer")
                                                            : planned.inUseOnUnit ? QStringLiteral("in use")
                                                                                  : QStringLiteral("empty")}};
                    if (planned.inUseOnUnit)
                        o.insert(QStringLiteral("unitName"), planned.unitName);
                    slotList.append(o);
                }
                if (options.running && !u.json)
                    out << "unit " << address << ": the running settings would be replaced\n";
                out.flush();
                unit.insert(QStringLiteral("wouldWrite"), slotList);
                return kExitOk;
            }
            QList<Procedures::SlotResult> results;
            const bool completed = s.run([&] {
                results = restore ? procedures.restore(backup, options, stepsOn(err, address))
                                  : procedures.verify(backup, stepsOn(err, address));
            });
            unit.insert(QStringLiteral("slots"), resultsJson(results, backup));
            if (!completed)
                return kExitFailure;
            QStringList badSlots;
            for (const auto& r : results)
                if (r.result != Procedures::Result::Equal)
                    badSlots << slotLabel(r.slot);
            if (!u.json)
                printResults(out, address, results);
            if (!badSlots.isEmpty())
                return CliFail(err, kExitFailure,
                               QStringLiteral("unit %1: %2 %3")
                                   .arg(address)
                                   .arg(restore ? QStringLiteral("not restored as backed up:")
                                                : QStringLiteral("differs from the backup in"),
                                        badSlots.join(QStringLiteral(", "))));
            return kExitOk;
        });
        report.add(unit, unitStatus);
    }
    return report.finish(out, u.json);
}

} // namespace

bool IsBackupCommand(const QString& command)
{
    return command == QLatin1String("backup") || command == QLatin1String("restore") ||
           command == QLatin1String("verify");
}

int RunBackupCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString command = args.value(0);
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("backup"))
        return runBackup(rest, out, err);
    return runRestoreOrVerify(rest, out, err, command == QLatin1String("restore"));
}

QString BackupUsage()
{
    return QStringLiteral(
               "  %1\n"
               "      read the running settings and every program in use into a backup file (exit 1: something\n"
               "      could not be read; the rest is kept). Several units: one NAME-ADDR.t16b each.\n"
               "  %2\n"
               "      write the programs back (all in use in the backup, or those listed; --running also the\n"
               "      running settings), read each back and compare (exit 1 naming what differs or failed).\n"
               "      --dry-run lists what would be overwritten and writes nothing.\n"
               "  %3\n"
               "      compare the unit with the backup without writing (exit 1 listing each slot that differs)\n")
        .arg(kBackupUsage, kRestoreUsage, kVerifyUsage);
}
