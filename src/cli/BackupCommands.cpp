#include "cli/BackupCommands.h"

#include "cli/CliExit.h"
#include "cli/CliFiles.h"
#include "cli/CliOptions.h"
#include "cli/OnlineSession.h"
#include "cli/ProgressBar.h"
#include "link/DeviceSearch.h"
#include "programs/PresetFile.h"
#include "programs/ProgramName.h"
#include "programs/SafeSave.h"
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
    QStringLiteral("[--address N|N,N,...|all] [--range A-B,...] [--into DIR] [--port PATH|COMn|tcp://HOST:PORT] "
                   "[--model 4x4..16x16] [--json]");
const QString kBackupUsage = QStringLiteral("tolvan16ctl backup FILE.t16b ") + kUnits;
const QString kRestoreUsage =
    QStringLiteral("tolvan16ctl restore FILE.t16b [--programs N,N,...] [--running] [--exact] [--dry-run] [--force] ") +
    kUnits;
const QString kVerifyUsage =
    QStringLiteral("tolvan16ctl verify FILE.t16b [--programs N,N,...] [--running] [--exact] [--force] ") + kUnits;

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

    // --address all: the spans searched (every address unless --range narrows it).
    QList<std::pair<int, int>> spans{{1, 255}};

    UnitsOptions(QStringList own, QStringList flags)
        : options(own << QStringLiteral("port") << QStringLiteral("address") << QStringLiteral("model")
                      << QStringLiteral("into") << QStringLiteral("range"),
                  flags << QStringLiteral("json"))
    {
    }

    // The configuration --model names, or 0: the unit's own.
    int modelOption() const { return options.isSet(QStringLiteral("model")) ? model.code : 0; }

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
            if (options.isSet(QStringLiteral("range"))) {
                QString error;
                spans = CliOptions::addressSpans(options.value(QStringLiteral("range")), &error);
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

// The addresses of the units on the line: every span searched in turn, the units found in all of
// them together.
QList<int> searchLine(const UnitsOptions& u, QTextStream& err, bool& failed)
{
    OnlineSession s(err, 1, 0);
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
    ProgressBar::setLabel(QStringLiteral("search"));
    QList<int> found;
    for (const auto& [first, last] : u.spans) {
        // A span longer than a quarter goes a quarter at a time, so that the steps show progress.
        for (int from = first; from <= last && !s.interrupted(); from += 64) {
            const int to = std::min(last, from + 63);
            if (!ProgressBar::quiet()) {
                err << "searching addresses " << from << ".." << to << '\n';
                err.flush();
            }
            s.run([&] { search.searchAddresses(from, to); });
            const std::vector<int> here = search.found();
            for (int a : here)
                if (!found.contains(a))
                    found << a;
        }
    }
    search.close();
    std::sort(found.begin(), found.end());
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
    return OnlineSession::runOnUnit(err, u.options.port(), address, u.modelOption(), true, body);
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
    if (u.options.isSet(QStringLiteral("into")) && !QDir().mkpath(u.options.value(QStringLiteral("into"))))
        return CliFail(err, kExitFailure,
                       QStringLiteral("%1 cannot be created").arg(u.options.value(QStringLiteral("into"))));
    // The files must be possible before the unit is read.
    QString error;
    if (!u.all)
        for (int address : u.addresses)
            if (!CanSaveFile(u.fileFor(address), &error))
                return CliFail(err, kExitFailure, error);
    QList<int> addresses = u.addresses;
    if (u.all) {
        bool failed = false;
        addresses = searchLine(u, err, failed);
        ProgressBar::setLabel(QStringLiteral("backup"));
        if (failed)
            return kExitFailure;
        if (addresses.isEmpty())
            return CliFail(err, kExitFailure, QStringLiteral("no unit answered on the line"));
        for (int address : addresses)
            if (!CanSaveFile(u.fileFor(address), &error))
                return CliFail(err, kExitFailure, error);
    }

    UnitsReport report;
    for (int address : addresses) {
        const QString path = u.fileFor(address);
        QJsonObject unit{{QStringLiteral("address"), address}, {QStringLiteral("file"), path}};
        const int unitStatus = withUnit(u, address, err, [&](OnlineSession& s) {
            UnitBackupProcedures procedures(s.session(), s.memory());
            UnitBackup backup;
            if (!s.run([&] { backup = procedures.backup(stepsOn(err, address)); }))
                return kExitFailure; // interrupted: no file
            // An incomplete backup never replaces a file: it goes beside it as NAME.partial.t16b.
            const QString saved = toStdout ? path : BackupArchive::savePath(path, backup);
            error.clear();
            if (!BackupArchive::write(saved, backup, &error))
                return CliFail(err, kExitFailure, error);
            if (toStdout) {
                QFile written(path);
                if (!written.open(QIODevice::ReadOnly) ||
                    !CliFiles::writeAll(QStringLiteral("-"), written.readAll(), error))
                    return CliFail(err, kExitFailure, error.isEmpty() ? written.errorString() : error);
            }
            unit.insert(QStringLiteral("file"), saved);
            unit.insert(QStringLiteral("complete"), backup.complete());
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
                summary << CliFiles::outputName(toStdout ? QStringLiteral("-") : saved) << ": unit " << address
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
                const QString where =
                    toStdout
                        ? QStringLiteral("everything else went to standard output")
                        : QStringLiteral("everything else is in %1%2")
                              .arg(saved, QFileInfo::exists(path) ? QStringLiteral("; %1 was left as it was").arg(path)
                                                                  : QString());
                return CliFail(err, kExitFailure,
                               QStringLiteral("unit %1: not read: %2; %3")
                                   .arg(address)
                                   .arg(missing.join(QStringLiteral(", ")), where));
            }
            return kExitOk;
        });
        report.add(unit, unitStatus);
    }
    return report.finish(out, u.json);
}

// Reads the backups of every unit before anything goes to the line: a bad one stops everything.
// A restore also refuses a backup of another unit than the one it goes to, unless --force.
bool readBackups(const UnitsOptions& u, const QList<int>& addresses, std::map<int, UnitBackup>& backups,
                 QTextStream& err, bool restore, bool force, int& status)
{
    for (int address : addresses) {
        QString error;
        UnitBackup backup;
        const QString shown = CliFiles::inputName(u.fileFor(address));
        if (!BackupArchive::read(u.fileFor(address), backup, &error)) {
            status = CliFail(err, kExitUsage, error);
            return false;
        }
        if (u.modelOption() != 0 && backup.model.code != u.modelOption() && !force) {
            status = CliFail(err, kExitUsage,
                             QStringLiteral("%1 is a backup of a %2 unit, not %3 (--model); --force %4 it all the same")
                                 .arg(shown, CliOptions::modelText(backup.model.code),
                                      CliOptions::modelText(u.modelOption()),
                                      restore ? QStringLiteral("writes") : QStringLiteral("compares")));
            return false;
        }
        if (restore && backup.address != address && !force) {
            status = CliFail(err, kExitUsage,
                             QStringLiteral("%1 is a backup of the unit at address %2, not of the unit at address %3; "
                                            "--force restores it all the same")
                                 .arg(shown)
                                 .arg(backup.address)
                                 .arg(address));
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
        if (!r.recoveryFile.isEmpty())
            o.insert(QStringLiteral("recoveryFile"), r.recoveryFile);
        slotList.append(o);
    }
    return slotList;
}

// How to put back by hand a slot that carried the running settings and could not be put back.
QString putBackCommand(const Procedures::SlotResult& r, int address, const QString& port)
{
    const QString portText = port.isEmpty() ? QString() : QStringLiteral(" --port %1").arg(port);
    if (r.recoveryWasEmpty)
        return QStringLiteral("tolvan16ctl delete %1 --address %2%3").arg(r.slot).arg(address).arg(portText);
    if (r.recoveryFile.isEmpty())
        return {};
    MatrixImage image{};
    const QString name = PresetFile::readFile(r.recoveryFile, image).ok()
                             ? ProgramName::fromImageBytes(image.data()).trimmed()
                             : QString();
    return QStringLiteral("tolvan16ctl push '%1' --program %2 --name '%3' --address %4%5")
        .arg(r.recoveryFile)
        .arg(r.slot)
        .arg(name)
        .arg(address)
        .arg(portText);
}

// One line per result, and for a slot left holding the running settings how to put it back.
void printResults(QTextStream& out, int address, const QList<Procedures::SlotResult>& results, const QString& port)
{
    for (const auto& r : results) {
        out << "unit " << address << ": " << slotLabel(r.slot) << ": " << Procedures::resultText(r.result);
        if (!r.detail.isEmpty())
            out << " (" << r.detail << ')';
        out << '\n';
        const QString command = r.result == Procedures::Result::Failed ? putBackCommand(r, address, port) : QString();
        if (!command.isEmpty())
            out << "unit " << address << ": " << slotLabel(r.slot) << ": put it back with: " << command << '\n';
    }
    out.flush();
}

QString plannedText(const Procedures::PlannedSlot& planned)
{
    using Action = Procedures::PlannedSlot::Action;
    const QString now = !planned.answered     ? QStringLiteral("(no answer)")
                        : planned.inUseOnUnit ? QStringLiteral("\"%1\"").arg(planned.unitName)
                                              : QStringLiteral("(empty)");
    switch (planned.action) {
    case Action::Keep: return QStringLiteral("%1 is kept, not in the backup").arg(now);
    case Action::Delete: return QStringLiteral("%1 would be deleted, not in the backup").arg(now);
    case Action::Write: break;
    }
    return QStringLiteral("%1 would become \"%2\"").arg(now, planned.backupName);
}

QString plannedAction(const Procedures::PlannedSlot& planned)
{
    using Action = Procedures::PlannedSlot::Action;
    switch (planned.action) {
    case Action::Keep: return QStringLiteral("keep");
    case Action::Delete: return QStringLiteral("delete");
    case Action::Write: break;
    }
    return QStringLiteral("write");
}

int runRestoreOrVerify(const QStringList& rest, QTextStream& out, QTextStream& err, bool restore)
{
    UnitsOptions u({QStringLiteral("programs")},
                   restore ? QStringList{QStringLiteral("running"), QStringLiteral("dry-run"), QStringLiteral("force"),
                                         QStringLiteral("exact")}
                           : QStringList{QStringLiteral("running"), QStringLiteral("force"), QStringLiteral("exact")});
    if (!u.parse(rest, restore ? kRestoreUsage : kVerifyUsage))
        return CliFail(err, kExitUsage, u.options.error());
    // A backup from standard input has no folder of its own for a restore's recovery file.
    const bool fromStdin = CliFiles::isStdio(u.file);
    if (!u.takeStdio(true))
        return CliFail(err, kExitUsage, u.options.error());
    Procedures::RestoreOptions options;
    options.running = u.options.isSet(QStringLiteral("running"));
    options.exact = u.options.isSet(QStringLiteral("exact"));
    const bool dryRun = u.options.isSet(QStringLiteral("dry-run"));
    const bool force = u.options.isSet(QStringLiteral("force"));
    if (u.options.isSet(QStringLiteral("programs"))) {
        QString error;
        options.programs = parseProgramList(u.options.value(QStringLiteral("programs")), &error);
        if (options.programs.isEmpty())
            return CliFail(err, kExitUsage, error);
        if (options.exact)
            return CliFail(
                err, kExitUsage,
                QStringLiteral("--exact makes the whole unit match the backup; it does not go with --programs"));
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
    if (!readBackups(u, addresses, backups, err, restore, force, status))
        return status;
    for (const auto& [address, backup] : backups) {
        QString error;
        if (Procedures::slotsToRestore(backup, options, &error).isEmpty() && !options.programs.isEmpty())
            return CliFail(err, kExitUsage, QStringLiteral("%1: %2").arg(u.fileFor(address), error));
        if (restore && options.running && !backup.runningRead)
            return CliFail(err, kExitUsage,
                           QStringLiteral("%1 holds no running settings to restore").arg(u.fileFor(address)));
    }

    UnitsReport report;
    for (const auto& [address, backup] : backups) {
        QJsonObject unit{{QStringLiteral("address"), address}, {QStringLiteral("file"), u.fileFor(address)}};
        // What a restore's staging slot held stays beside the backup until it is back.
        RestoreRecovery recovery(fromStdin ? QString() : u.fileFor(address), address);
        options.recovery = &recovery;
        const int unitStatus = withUnit(u, address, err, [&](OnlineSession& s) {
            // The unit's own configuration, not the one the backup was made of.
            const int unitModel = s.session().store.model.code;
            if (backup.model.code != unitModel && !force)
                return CliFail(
                    err, kExitUsage,
                    QStringLiteral("%1 is a backup of a %2 unit, the unit at address %3 is %4; nothing was "
                                   "written; --force %5 it all the same")
                        .arg(CliFiles::inputName(u.fileFor(address)), CliOptions::modelText(backup.model.code))
                        .arg(address)
                        .arg(CliOptions::modelText(unitModel),
                             restore ? QStringLiteral("writes") : QStringLiteral("compares")));
            UnitBackupProcedures procedures(s.session(), s.memory());
            if (restore && dryRun) {
                std::array<ProgramNameResult, UnitBackup::kSlots + 1> names{};
                if (!s.run([&] { names = procedures.readNames(stepsOn(err, address)); }))
                    return kExitFailure;
                QString pendingError;
                const auto pending = recovery.pending(&pendingError);
                if (pending && !u.json)
                    out << "unit " << address << ": program " << pending->slot
                        << ": first put back what an interrupted restore kept in " << pending->path << '\n';
                QJsonArray slotList;
                for (const auto& planned : Procedures::plan(backup, options, names)) {
                    if (!u.json)
                        out << "unit " << address << ": program " << planned.slot << ": " << plannedText(planned)
                            << '\n';
                    QJsonObject o{{QStringLiteral("slot"), planned.slot},
                                  {QStringLiteral("action"), plannedAction(planned)},
                                  {QStringLiteral("state"), !planned.answered     ? QStringLiteral("no answer")
                                                            : planned.inUseOnUnit ? QStringLiteral("in use")
                                                                                  : QStringLiteral("empty")}};
                    if (!planned.backupName.isEmpty())
                        o.insert(QStringLiteral("backupName"), planned.backupName);
                    if (planned.inUseOnUnit)
                        o.insert(QStringLiteral("unitName"), planned.unitName);
                    slotList.append(o);
                }
                if (options.running && !u.json)
                    out << "unit " << address << ": the running settings would be replaced\n";
                out.flush();
                unit.insert(QStringLiteral("wouldWrite"), slotList);
                if (pending)
                    unit.insert(QStringLiteral("pendingPutBack"), QJsonObject{{QStringLiteral("slot"), pending->slot},
                                                                              {QStringLiteral("file"), pending->path}});
                return kExitOk;
            }
            QList<Procedures::SlotResult> results;
            const bool completed = s.run([&] {
                if (restore)
                    procedures.restore(backup, options, stepsOn(err, address), results);
                else
                    results = procedures.verify(backup, options, stepsOn(err, address));
            });
            unit.insert(QStringLiteral("slots"), resultsJson(results, backup));
            // Every slot's outcome is said, an interrupted restore's too.
            if (!u.json)
                printResults(out, address, results, u.options.port().name);
            if (!completed)
                return kExitFailure;
            QStringList badSlots;
            for (const auto& r : results)
                if (!r.ok())
                    badSlots << slotLabel(r.slot);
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
               "      could not be read; it is saved as FILE.partial.t16b and FILE is left as it was).\n"
               "      Several units: one NAME-ADDR.t16b each; --address all searches the line first\n"
               "      (--range 1-64,200-255 narrows the search).\n"
               "  %2\n"
               "      write the programs back (all in use in the backup, or those listed; --running also the\n"
               "      running settings), read each back and compare (exit 1 naming what differs or failed).\n"
               "      Programs on the unit that the backup does not have are kept and said so; --exact\n"
               "      deletes them. The running settings travel through an empty slot where there is one;\n"
               "      otherwise what the slot holds is kept in FILE.recovery-unitA-slotN.T16 until it is back.\n"
               "      --dry-run lists what would be overwritten, kept or deleted, and writes nothing.\n"
               "  %3\n"
               "      compare the unit with the backup without writing, as restore with the same options\n"
               "      would leave it (exit 1 listing each slot that differs)\n")
        .arg(kBackupUsage, kRestoreUsage, kVerifyUsage);
}
