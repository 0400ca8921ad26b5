/*
 * Implements the restore and verify commands over backup files of one or more units.
 * RunRestoreOrVerify parses the options and works out the unit addresses, scanning the folder for
 * the files when all units are asked for. readBackups then loads and checks every file before any
 * unit is contacted. Each unit is handled in turn inside withUnit: its model is checked against
 * the backup. Then either a dry run plans the changes from the names read off the unit, or
 * UnitBackupProcedures restores or verifies. In that case the per-slot results are printed and
 * gathered as JSON. One options object serves all units, and UnitsReport combines their statuses.
 */
#include "cli/RestoreCommands.h"

#include "cli/BackupUnits.h"
#include "cli/CliExit.h"
#include "cli/CliFiles.h"
#include "cli/CliOptions.h"
#include "cli/OnlineSession.h"
#include "programs/PresetFile.h"
#include "programs/ProgramName.h"
#include "programs/UnitBackupProcedures.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <map>

namespace {

using namespace BackupUnits;
using Procedures = UnitBackupProcedures;

const QString kRestoreUsage =
    QStringLiteral("tolvan16ctl restore FILE.t16b [--programs N,N,...] [--running] [--exact] [--dry-run] [--force] ") +
    BackupUnits::unitsUsage();
const QString kVerifyUsage =
    QStringLiteral("tolvan16ctl verify FILE.t16b [--programs N,N,...] [--running] [--exact] [--force] ") +
    BackupUnits::unitsUsage();

// Every comma-separated part must be an integer 1..16, so an empty part as in 3,,7 or a trailing
// comma fails; duplicates and order are kept as given. Returns an empty list exactly when it
// fails, with *error set, which the caller relies on.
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
        // The --model check runs only when --model was given (modelOption non-zero) and applies to
        // verify as well as restore; the address check below applies to restore only, so verify
        // may compare a backup with another unit.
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
        // Keyed by address, so later loops visit the units in ascending address order whatever
        // order they were named in.
        backups[address] = backup;
    }
    return true;
}

QJsonArray resultsJson(const QList<Procedures::SlotResult>& results, const UnitBackup& backup)
{
    QJsonArray slotList;
    for (const auto& r : results) {
        QJsonObject o{{QStringLiteral("slot"), r.slot}, {QStringLiteral("result"), Procedures::resultText(r.result)}};
        // Slot 0 is not looked up in programSlots; a program slot's name is added only when the
        // backup holds that slot in use.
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
    // The port is repeated in the command only when one was given.
    const QString portText = port.isEmpty() ? QString() : QStringLiteral(" --port %1").arg(port);
    // A slot that was empty before the restore is put back by deleting it; otherwise the saved
    // recovery preset is pushed back under its own name, which is left empty when the file cannot
    // be read. Without a recovery file nothing can be suggested, and the empty result suppresses
    // the hint.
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
    // The slot's current state on the unit: no answer when its name could not be read, its quoted
    // name when in use, otherwise (empty); e.g. writing backup "Hall" over "Stage" reads "Stage"
    // would become "Hall".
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

} // namespace

QString RestoreCommandUsage(bool restore)
{
    return restore ? kRestoreUsage : kVerifyUsage;
}

int RunRestoreOrVerify(const QStringList& rest, QTextStream& out, QTextStream& err, bool restore)
{
    UnitsOptions u({QStringLiteral("programs")},
                   restore ? QStringList{QStringLiteral("running"), QStringLiteral("dry-run"), QStringLiteral("force"),
                                         QStringLiteral("exact")}
                           : QStringList{QStringLiteral("running"), QStringLiteral("force"), QStringLiteral("exact")});
    // --dry-run is offered to restore only.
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
        // An empty list can only mean the parse failed, since a successful parse yields at least
        // one program.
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
        // E.g. fileFor(1) = studio-main-1.t16b gives the prefix studio-main-, dropping only the
        // last dash field; studio-main-12.t16b then yields address 12. Names whose remainder is
        // not a number in 1..255 are skipped.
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
    // readBackups has already reported its failure on err and set status.
    if (!readBackups(u, addresses, backups, err, restore, force, status))
        return status;
    for (const auto& [address, backup] : backups) {
        QString error;
        // With --programs, an empty selection is a usage error carrying slotsToRestore's message;
        // without --programs an empty selection goes on.
        if (Procedures::slotsToRestore(backup, options, &error).isEmpty() && !options.programs.isEmpty())
            return CliFail(err, kExitUsage, QStringLiteral("%1: %2").arg(u.fileFor(address), error));
        // --running needs the running settings to have been read into the backup.
        if (restore && options.running && !backup.runningRead)
            return CliFail(err, kExitUsage,
                           QStringLiteral("%1 holds no running settings to restore").arg(u.fileFor(address)));
    }

    UnitsReport report;
    for (const auto& [address, backup] : backups) {
        QJsonObject unit{{QStringLiteral("address"), address}, {QStringLiteral("file"), u.fileFor(address)}};
        // What a restore's staging slot held stays beside the backup until it is back.
        RestoreRecovery recovery(fromStdin ? QString() : u.fileFor(address), address);
        // options is shared by all units, so its recovery pointer is reset to this unit's recovery
        // each time round.
        options.recovery = &recovery;
        const int unitStatus = withUnit(u, address, err, [&](OnlineSession& s) {
            // The unit's own configuration, not the one the backup was made of.
            const int unitModel = s.session().store.model.code;
            // Checked again here against what the unit itself reports, because the backup may have
            // been checked only against --model, or not at all.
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
            // A dry run only reads the unit's program names and any pending put-back;
            // Procedures::plan then says per slot what a restore would do, and nothing is written.
            if (restore && dryRun) {
                std::array<ProgramNameResult, UnitBackup::kSlots + 1> names{};
                // s.run returning false fails this unit without a plan.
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
            // completed is false when the run was cut short; the results gathered are still stored
            // and printed below before the failure is returned.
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
            // r.ok() decides per slot; every slot that is not ok is named in one failure line,
            // such as "unit 3: differs from the backup in" followed by the labels joined with
            // commas.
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
        // A failing unit does not stop the loop; report collects each unit's status and JSON
        // object, and finish prints them and returns the exit status.
        report.add(unit, unitStatus);
    }
    return report.finish(out, u.json);
}
