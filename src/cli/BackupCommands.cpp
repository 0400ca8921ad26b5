/*
 * Carries out the backup command and passes restore and verify on to RunRestoreOrVerify. runBackup
 * checks the options and that each target file can be saved, and resolves --address all through
 * searchLine. Then, for each address, it opens the unit through withUnit, reads a UnitBackup and
 * writes it with BackupArchive. Each unit's JSON entry and status go into a UnitsReport, whose
 * finish() gives the exit status. An incomplete backup is still saved, under the path
 * BackupArchive::savePath chooses, but that unit counts as failed. BackupUsage gives the help text
 * for all three commands.
 */
#include "cli/BackupCommands.h"

#include "cli/BackupUnits.h"
#include "cli/CliExit.h"
#include "cli/CliFiles.h"
#include "cli/OnlineSession.h"
#include "cli/ProgressBar.h"
#include "cli/RestoreCommands.h"
#include "link/DeviceSearch.h"
#include "programs/SafeSave.h"
#include "programs/UnitBackupProcedures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using namespace BackupUnits;

// The usage line is shared by the option parser and the help text.
const QString kBackupUsage = QStringLiteral("tolvan16ctl backup FILE.t16b ") + BackupUnits::unitsUsage();

// The addresses of the units on the line: every span searched in turn, the units found in all of
// them together.
QList<int> searchLine(const UnitsOptions& u, QTextStream& err, bool& failed)
{
    // failed starts true, so every early return reports failure. It is cleared only when the
    // search ends without an interrupt.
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
    // Each span is searched in steps of 64, so a span 1..200 goes 1..64, 65..128, 129..192 and
    // 193..200. An interrupt stops the steps, but the units found so far are still returned, with
    // failed set.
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
            // An address found in an earlier step is not added twice, and the list is sorted at
            // the end.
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
    // A null name leaves the "name" key out, so the running settings and any slot not in use carry
    // no name.
    QJsonObject o{{QStringLiteral("slot"), slot}, {QStringLiteral("state"), state}};
    if (!name.isNull())
        o.insert(QStringLiteral("name"), name);
    return o;
}

int runBackup(const QStringList& rest, QTextStream& out, QTextStream& err)
{
    UnitsOptions u({}, {});
    if (!u.parse(rest, kBackupUsage))
        return CliFail(err, kExitUsage, u.options.error());
    const bool toStdout = CliFiles::isStdio(u.file);
    // With the archive on standard output, JSON on stdout would be mixed into it, so this pair is
    // refused before anything else is done.
    if (toStdout && u.json)
        return CliFail(err, kExitUsage,
                       QStringLiteral("--json and a backup on standard output would mix; name a file"));
    if (!u.takeStdio(false))
        return CliFail(err, kExitFailure, u.options.error());
    // The --into directory must exist or be creatable before any unit is contacted.
    if (u.options.isSet(QStringLiteral("into")) && !QDir().mkpath(u.options.value(QStringLiteral("into"))))
        return CliFail(err, kExitFailure,
                       QStringLiteral("%1 cannot be created").arg(u.options.value(QStringLiteral("into"))));
    // The files must be possible before the unit is read.
    QString error;
    // For listed addresses, each target file is checked before any unit is read. With --address
    // all the addresses are known only after the search, so the same check follows it.
    if (!u.all)
        for (int address : u.addresses)
            if (!CanSaveFile(u.fileFor(address), &error))
                return CliFail(err, kExitFailure, error);
    QList<int> addresses = u.addresses;
    if (u.all) {
        bool failed = false;
        addresses = searchLine(u, err, failed);
        ProgressBar::setLabel(QStringLiteral("backup"));
        // An interrupted search ends with failure and adds no message of its own.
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
        // The lambda's return value becomes this unit's status, which report.add records with the
        // unit's JSON entry.
        const int unitStatus = withUnit(u, address, err, [&](OnlineSession& s) {
            UnitBackupProcedures procedures(s.session(), s.memory());
            UnitBackup backup;
            // run() returns false when the read is interrupted, and then no file is written.
            if (!s.run([&] { backup = procedures.backup(stepsOn(err, address)); }))
                return kExitFailure; // interrupted: no file
            // An incomplete backup never replaces a file: it goes beside it as NAME.partial.t16b.
            const QString saved = toStdout ? path : BackupArchive::savePath(path, backup);
            error.clear();
            if (!BackupArchive::write(saved, backup, &error))
                return CliFail(err, kExitFailure, error);
            // For standard output the archive is first written to path as a file, and then that
            // file's bytes are copied to "-".
            if (toStdout) {
                QFile written(path);
                if (!written.open(QIODevice::ReadOnly) ||
                    !CliFiles::writeAll(QStringLiteral("-"), written.readAll(), error))
                    return CliFail(err, kExitFailure, error.isEmpty() ? written.errorString() : error);
            }
            // "file" is replaced with the path actually written, which for a partial backup
            // differs from the one requested.
            unit.insert(QStringLiteral("file"), saved);
            unit.insert(QStringLiteral("complete"), backup.complete());
            QJsonArray slotList;
            // Slot 0 is the running settings. Slots 1..kSlots give each program's state, with a
            // name only for slots in use.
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
            // The backup is already saved at this point, but the unit fails with a message that
            // names each part not read and says where the rest went. The note that the old file
            // was left is added only when path exists.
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
    // Every unit is attempted and its status recorded, so one failing unit does not stop the
    // others.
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
    // value(0) yields an empty string when args is empty. Any word other than backup goes to
    // RunRestoreOrVerify, which restores only for the word restore and verifies otherwise.
    const QString command = args.value(0);
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("backup"))
        return runBackup(rest, out, err);
    return RunRestoreOrVerify(rest, out, err, command == QLatin1String("restore"));
}

QString BackupUsage()
{
    // %2 and %3 are filled with the restore and verify usage lines, respectively.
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
        .arg(kBackupUsage, RestoreCommandUsage(true), RestoreCommandUsage(false));
}
