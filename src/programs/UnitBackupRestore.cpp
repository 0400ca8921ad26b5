// The restore of a whole unit, with the staging slot the running settings travel through, and
// the plan a dry run shows. Backup and verify are in UnitBackupProcedures.cpp.
#include "programs/UnitBackupProcedures.h"

#include "link/Session.h"
#include "model/MatrixImageCodec.h"

#include <QDir>
#include <algorithm>
#include <optional>

namespace {

constexpr std::uint8_t kOutputGainCommand = 22;
// Each gain word is sent up to this many times, and sending stops at the first reply from the
// addressed unit.
constexpr int kOutputGainSends = 3;

} // namespace

// With no `programs`, this returns every slot in use in the backup, in ascending order. Otherwise
// the listed slots are checked, duplicates are dropped, and the result is sorted: {5,3,5} gives
// {3,5}, and {3,17} gives an empty list with "program 17 is not in use in the backup".
QList<int> UnitBackupProcedures::slotsToRestore(const UnitBackup& backup, const RestoreOptions& options, QString* error)
{
    if (options.programs.isEmpty())
        return backup.slotsInUse();
    QList<int> slotList;
    for (int p : options.programs) {
        // The range check comes before indexing, because programSlots holds only indices 0..16.
        if (p < 1 || p > UnitBackup::kSlots ||
            backup.programSlots[std::size_t(p)].state != UnitBackup::SlotState::InUse) {
            if (error)
                *error = QStringLiteral("program %1 is not in use in the backup").arg(p);
            return {};
        }
        if (!slotList.contains(p))
            slotList << p;
    }
    std::sort(slotList.begin(), slotList.end());
    return slotList;
}

QList<UnitBackupProcedures::PlannedSlot>
UnitBackupProcedures::plan(const UnitBackup& backup, const RestoreOptions& options,
                           const std::array<ProgramNameResult, UnitBackup::kSlots + 1>& names)
{
    QList<PlannedSlot> out;
    // With no error reporting, a bad `programs` list gives no written slots. Keep and delete also
    // need an empty `programs`, so the plan then comes out empty.
    const QList<int> written = slotsToRestore(backup, options, nullptr);
    for (int p = 1; p <= UnitBackup::kSlots; ++p) {
        const ProgramNameResult& n = names[std::size_t(p)];
        PlannedSlot planned;
        planned.slot = p;
        planned.answered = n.answered;
        planned.inUseOnUnit = n.inUse;
        planned.unitName = n.inUse ? nameOf(n) : QString();
        if (written.contains(p)) {
            planned.action = PlannedSlot::Action::Write;
            planned.backupName = backup.programSlots[std::size_t(p)].name;
        } else if (options.programs.isEmpty() && n.inUse &&
                   backup.programSlots[std::size_t(p)].state == UnitBackup::SlotState::Empty) {
            planned.action = options.exact ? PlannedSlot::Action::Delete : PlannedSlot::Action::Keep;
        } else {
            // A slot that is neither written, kept nor deleted gets no row.
            continue;
        }
        out << planned;
    }
    return out;
}

// Decodes the image's parameters and sends the gain word of each output, 1..outputs, one after
// another.
void UnitBackupProcedures::sendOutputGains(const MatrixImage& image)
{
    MatrixParameters params;
    ApplyMatrixImage(image, params);
    Session& s = m_session;
    for (int o = 1; o <= s.store.model.outputs; ++o) {
        const LevelWord word = params.outputGain[std::size_t(o)];
        for (int attempt = 0; attempt < kOutputGainSends; ++attempt) {
            // Cleared first so the wait below notices a new reply.
            s.reply.LastReplyAddress = 0;
            s.command.Command = kOutputGainCommand;
            s.command.Selector = std::uint8_t(o);
            s.command.Channel = std::uint8_t(o);
            s.command.PayloadLength = 2;
            // High byte first: a word of 0x1234 sends 0x12 and then 0x34.
            s.command.Payload[1] = std::uint8_t(word >> 8);
            s.command.Payload[2] = std::uint8_t(word & 0xFF);
            s.sendCommand();
            // Waits up to 20 rounds of 10 ms for any reply.
            for (int w = 0; w < 20 && s.reply.LastReplyAddress == 0; ++w)
                s.pump().wait(10);
            // Only a reply from the addressed unit ends the retries. After the last send the loop
            // moves on to the next output either way.
            if (s.reply.LastReplyAddress == s.command.Address)
                break;
        }
    }
}

// The slot the running settings travel through, and what it held before the first write to it.
struct UnitBackupProcedures::Staging {
    RestoreRecovery::Entry entry; // slot 0: none chosen
    bool due = false;             // the slot holds the running settings (or may: a write was started)
    bool written = false;         // the running settings were committed to it
};

namespace {

// Finds or adds the row of `slot`; rows are looked up anew each time, as adding moves them.
void setRow(QList<UnitBackupProcedures::SlotResult>& rows, int slot, UnitBackupProcedures::Result result,
            const QString& detail)
{
    // The first row with this slot is updated in place; otherwise a new row with empty recovery
    // fields is appended at the end.
    for (auto& r : rows)
        if (r.slot == slot) {
            r.result = result;
            r.detail = detail;
            return;
        }
    UnitBackupProcedures::SlotResult r;
    r.slot = slot;
    r.result = result;
    r.detail = detail;
    rows << r;
}

// The pointer points into the list, so callers use it right away, before the next row is added.
UnitBackupProcedures::SlotResult* rowOf(QList<UnitBackupProcedures::SlotResult>& rows, int slot)
{
    for (auto& r : rows)
        if (r.slot == slot)
            return &r;
    return nullptr;
}

} // namespace

bool UnitBackupProcedures::putBack(Staging& staging, SlotResult& row, const StepReport& step)
{
    const RestoreRecovery::Entry& e = staging.entry;
    const int p = e.slot;
    bool back = false;
    // A slot that was empty is deleted again, and success is confirmed by reading its name back as
    // answered and not in use.
    if (e.wasEmpty) {
        tell(step, QStringLiteral("emptying program %1 again").arg(p));
        m_memory.deleteWithRetry(p);
        const ProgramNameResult n = m_memory.readProgramName(p);
        back = n.answered && !n.inUse;
    } else {
        tell(step, QStringLiteral("putting program %1 (%2) back").arg(p).arg(e.name()));
        // A slot that had a program gets that program written back, and only an Equal read-back
        // counts as done.
        if (writeImage(p, e.image)) {
            tell(step, QStringLiteral("reading program %1 back").arg(p));
            back = compareWithUnit(p, e.image).result == Result::Equal;
        }
    }
    // Success clears `due` and the row's recovery file. Releasing the RestoreRecovery entry is
    // left to the caller.
    if (back) {
        staging.due = false;
        row.recoveryFile.clear();
        return true;
    }
    putBackFailed(staging, row);
    return false;
}

void UnitBackupProcedures::putBackFailed(const Staging& staging, SlotResult& row)
{
    const RestoreRecovery::Entry& e = staging.entry;
    row.result = Result::Failed;
    // This path is empty when the program was not kept on the disk; the detail text then says so.
    row.recoveryFile = e.path;
    row.recoveryWasEmpty = e.wasEmpty;
    row.detail = e.wasEmpty
                     ? QStringLiteral("it may hold the backup's running settings; it was empty before the restore")
                     : QStringLiteral("it may hold the backup's running settings; its own program \"%1\" %2")
                           .arg(e.name(), e.path.isEmpty()
                                              ? QStringLiteral("could not be kept on the disk")
                                              : QStringLiteral("is kept in %1").arg(QDir::toNativeSeparators(e.path)));
}

bool UnitBackupProcedures::finishEarlierPutBack(const UnitBackup& backup, const RestoreOptions& options,
                                                std::array<ProgramNameResult, UnitBackup::kSlots + 1>& names,
                                                QList<SlotResult>& results, const StepReport& step)
{
    if (!options.recovery)
        return true;
    // At most one per slot: each one found is finished or stops the restore.
    for (int round = 0; round < UnitBackup::kSlots; ++round) {
        QString error;
        const std::optional<RestoreRecovery::Entry> found = options.recovery->pending(&error);
        // When the pending entry cannot be read, every row gets the error as its detail and keeps
        // its result, and the restore stops.
        if (!error.isEmpty()) {
            for (auto& r : results)
                r.detail = error;
            return false;
        }
        if (!found)
            return true;
        // Marked as due and written, because the slot may still hold the backup's running
        // settings.
        Staging staging{*found, true, true};
        const int p = staging.entry.slot;
        const QString file = QDir::toNativeSeparators(staging.entry.path);
        tell(step, QStringLiteral("finishing what an interrupted restore left in program %1").arg(p));
        // The slot must still hold what that restore left there: the backup's running settings,
        // or the backup's own program for the slot when it got that far. Anything else was put
        // there since, and is not overwritten.
        MatrixImage now{};
        // A slot that cannot be read stops the restore before anything is written.
        if (!readImage(p, now)) {
            setRow(
                results, p, Result::Failed,
                QStringLiteral("could not be read to finish the put-back kept in %1; nothing was written").arg(file));
            return false;
        }
        const UnitBackup::Slot& own = backup.programSlots[std::size_t(p)];
        // The earlier restore already put the backup's own program here, so the entry is dropped
        // without writing anything, and any failure of done is ignored.
        if (own.state == UnitBackup::SlotState::InUse && sameAsStored(now, own.image)) {
            options.recovery->done(staging.entry, nullptr);
            continue;
        }
        // The slot holds neither the backup's program nor its running settings, so it was changed
        // since and is left alone.
        if (!backup.runningRead || !sameAsStored(now, backup.running)) {
            setRow(results, p, Result::Failed,
                   QStringLiteral("%1 keeps what an interrupted restore took out of program %2, but the program was "
                                  "changed since; nothing was written. Look at the file, remove it, and restore again")
                       .arg(file)
                       .arg(p));
            return false;
        }
        SlotResult row{p, Result::PutBack,
                       QStringLiteral("an interrupted restore left the running settings here; what "
                                      "the unit held is back")};
        // On failure, the row keeps putBack's detail wrapped in context, along with the recovery
        // file and whether the slot was empty.
        if (!putBack(staging, row, step)) {
            row.detail = QStringLiteral("an interrupted restore left the running settings here and they could not be "
                                        "put back (%1); nothing else was written")
                             .arg(row.detail);
            setRow(results, p, row.result, row.detail);
            if (SlotResult* r = rowOf(results, p)) {
                r->recoveryFile = row.recoveryFile;
                r->recoveryWasEmpty = row.recoveryWasEmpty;
            }
            return false;
        }
        QString doneError;
        // Even when the put-back worked, an entry that cannot be marked done stops the restore.
        if (!options.recovery->done(staging.entry, &doneError)) {
            setRow(results, p, Result::Failed,
                   QStringLiteral("put back, but %1; remove it before the next restore").arg(doneError));
            return false;
        }
        setRow(results, p, row.result, row.detail);
        // The names are updated to show what the slot holds now: the first 12 bytes of the kept
        // image, or 12 zero bytes for an empty slot. The staging choice and notInBackup then see
        // the current state.
        ProgramNameResult& n = names[std::size_t(p)];
        n.answered = true;
        n.inUse = !staging.entry.wasEmpty;
        n.name =
            n.inUse ? QByteArray(reinterpret_cast<const char*>(staging.entry.image.data()), 12) : QByteArray(12, 0);
    }
    return true;
}

void UnitBackupProcedures::restore(const UnitBackup& backup, const RestoreOptions& options, const StepReport& step,
                                   QList<SlotResult>& results)
{
    // The rows are filled in advance as NotWritten, row 0 first and then the slots in ascending
    // order, so that an interruption leaves a row for every slot concerned.
    results.clear();
    m_runningReadBack.reset();
    const QList<int> slotList = slotsToRestore(backup, options, nullptr);
    const bool running = options.running && backup.runningRead;
    // `exact` has effect only when no programs are listed.
    const bool exact = options.exact && options.programs.isEmpty();
    if (running)
        results << SlotResult{0, Result::NotWritten, {}};
    for (int p : slotList)
        results << SlotResult{p, Result::NotWritten, {}};

    std::array<ProgramNameResult, UnitBackup::kSlots + 1> names{};
    // Programs in use on the unit where the backup has none: kept, or deleted with `exact`.
    auto notInBackup = [&](int p) {
        const ProgramNameResult& n = names[std::size_t(p)];
        return options.programs.isEmpty() && n.answered && n.inUse &&
               backup.programSlots[std::size_t(p)].state == UnitBackup::SlotState::Empty;
    };
    Staging staging;
    QString runningStage; // how far the running settings came, for an interruption
    // A stable sort by slot, because rows added by setRow go to the end.
    auto sortRows = [&] {
        std::stable_sort(results.begin(), results.end(),
                         [](const SlotResult& a, const SlotResult& b) { return a.slot < b.slot; });
    };
    // Resolves the staging slot to what it held before; the row says how that went.
    auto resolveStaging = [&](const QString& why) {
        SlotResult row{staging.entry.slot, Result::PutBack, why};
        const bool back = putBack(staging, row, step);
        if (back && options.recovery)
            options.recovery->done(staging.entry, nullptr);
        if (slotList.contains(staging.entry.slot) && back) {
            // A slot to be restored that did not get the backup's program.
            setRow(results, staging.entry.slot, Result::NotWritten, why);
        } else {
            setRow(results, staging.entry.slot, row.result, row.detail);
            if (SlotResult* rr = rowOf(results, staging.entry.slot)) {
                rr->recoveryFile = row.recoveryFile;
                rr->recoveryWasEmpty = row.recoveryWasEmpty;
            }
        }
    };

    try {
        names = readNames(step);
        // A put-back that cannot be finished ends the restore without an exception, with the rows
        // sorted.
        if (!finishEarlierPutBack(backup, options, names, results, step)) {
            sortRows();
            return;
        }

        if (running) {
            // The staging slot: an empty one, where nothing of the operator's is at risk; else one
            // that `exact` deletes anyway, one being restored anyway, or the first in use. Its
            // program is kept before the first write to it.
            auto emptyOnUnit = [&](int p) { return names[std::size_t(p)].answered && !names[std::size_t(p)].inUse; };
            int slot = 0;
            const std::function<bool(int)> choices[] = {
                [&](int p) { return emptyOnUnit(p) && !slotList.contains(p); },
                [&](int p) { return exact && notInBackup(p); },
                [&](int p) { return emptyOnUnit(p); },
                [&](int p) { return slotList.contains(p) && names[std::size_t(p)].answered; },
                [&](int p) { return names[std::size_t(p)].answered; },
            };
            // The predicates are tried in order, and the lowest slot matching the first predicate
            // that matches any slot wins. For example, with all 16 slots in use, no `exact` and
            // slots {3,7} listed, the fourth predicate picks slot 3.
            for (const auto& choose : choices)
                for (int p = 1; p <= UnitBackup::kSlots && slot == 0; ++p)
                    if (choose(p))
                        slot = p;
            QString failure;
            if (slot == 0) {
                failure = QStringLiteral("no program slot answered to carry them; nothing was written");
            } else {
                staging.entry.slot = slot;
                // Whether the slot was empty comes from the names read at the start, or as updated
                // by finishEarlierPutBack.
                staging.entry.wasEmpty = !names[std::size_t(slot)].inUse;
                if (!staging.entry.wasEmpty) {
                    tell(step, QStringLiteral("reading program %1 to keep it").arg(slot));
                    if (!readImage(slot, staging.entry.image))
                        failure = QStringLiteral("program %1, which would carry them, could not be read to keep it; "
                                                 "nothing was written")
                                      .arg(slot);
                }
                QString error;
                // The slot's content is kept on the disk before anything is written to it; if that
                // fails, the running settings are not written at all.
                if (failure.isEmpty() && options.recovery && !options.recovery->keep(staging.entry, &error))
                    failure = QStringLiteral("what program %1 holds could not be kept on the disk (%2); nothing was "
                                             "written")
                                  .arg(slot)
                                  .arg(error);
            }
            if (!failure.isEmpty()) {
                setRow(results, 0, Result::Failed, failure);
                // Without a staging slot, `due` stays false and nothing is put back later.
                staging.entry.slot = 0;
            } else {
                // Set before writing, because an interrupted write may have changed the slot.
                staging.due = true;
                tell(step, QStringLiteral("writing the running settings through program %1").arg(slot));
                // The write was not acknowledged, so nothing was committed and the kept entry is
                // released.
                if (!writeImage(slot, backup.running)) {
                    // Nothing was committed: the slot holds what it held.
                    staging.due = false;
                    if (options.recovery)
                        options.recovery->done(staging.entry, nullptr);
                    setRow(results, 0, Result::Failed,
                           QStringLiteral("program %1 was not acknowledged; nothing was committed").arg(slot));
                } else {
                    staging.written = true;
                    // The catch block uses runningStage to say how far the running settings got.
                    runningStage = QStringLiteral("written to program %1, not yet recalled").arg(slot);
                    m_session.pump().wait(600);
                    // A recall that was not answered fails row 0, but the staging slot stays due
                    // and is still put back.
                    if (!m_memory.recallProgram(slot)) {
                        setRow(results, 0, Result::Failed,
                               QStringLiteral("the recall of program %1 was not answered").arg(slot));
                    } else {
                        runningStage = QStringLiteral("recalled, not read back");
                        // A recalled program starts with its outputs muted.
                        sendOutputGains(backup.running);
                        tell(step, QStringLiteral("reading the running settings back"));
                        // Program 0 here also stores the read-back in m_runningReadBack.
                        const SlotResult r = compareWithUnit(0, backup.running);
                        setRow(results, 0, r.result, r.detail);
                    }
                    // Cleared so a later interruption does not report the running settings as
                    // unfinished.
                    runningStage.clear();
                }
                // The staging slot is resolved at once unless the backup's program for it comes next.
                if (staging.due && !slotList.contains(slot)) {
                    // When `exact` would delete this program anyway, deleting it replaces the
                    // put-back. A slot that was empty goes through resolveStaging, which empties
                    // it too.
                    if (exact && notInBackup(slot) && !staging.entry.wasEmpty) {
                        tell(step, QStringLiteral("deleting program %1 (not in the backup)").arg(slot));
                        m_memory.deleteWithRetry(slot);
                        const ProgramNameResult n = m_memory.readProgramName(slot);
                        if (n.answered && !n.inUse) {
                            staging.due = false;
                            if (options.recovery)
                                options.recovery->done(staging.entry, nullptr);
                            // With the slot now recorded as empty, notInBackup no longer matches
                            // it, so the final pass leaves it alone.
                            names[std::size_t(slot)] = n;
                            setRow(results, slot, Result::Equal,
                                   QStringLiteral("deleted: not in the backup (it carried the running settings)"));
                        }
                    }
                    if (staging.due)
                        resolveStaging(
                            staging.entry.wasEmpty
                                ? QStringLiteral("it carried the running settings and is empty again")
                                : QStringLiteral("it carried the running settings; its own program is back"));
                }
            }
        }

        // Each slot is written and then read back right away.
        for (int p : slotList) {
            tell(step, QStringLiteral("writing program %1 (%2)")
                           .arg(p)
                           .arg(backup.programSlots[std::size_t(p)].name.trimmed()));
            // Each slot is read back at once, so that a unit that stops answering later leaves the
            // slots already done verified.
            if (writeImage(p, backup.programSlots[std::size_t(p)].image)) {
                // The backup's own program has replaced the running settings in the staging slot,
                // so its kept content is no longer needed.
                if (staging.due && staging.entry.slot == p) {
                    // The backup's program took the running settings' place.
                    staging.due = false;
                    if (options.recovery)
                        options.recovery->done(staging.entry, nullptr);
                }
                tell(step, QStringLiteral("reading program %1 back").arg(p));
                const SlotResult r = compareWithUnit(p, backup.programSlots[std::size_t(p)].image);
                setRow(results, p, r.result, r.detail);
            } else if (staging.due && staging.entry.slot == p) {
                resolveStaging(QStringLiteral("not acknowledged, nothing was committed; what the unit held is back"));
                if (SlotResult* r = rowOf(results, p); r && r->result == Result::NotWritten)
                    r->result = Result::Failed;
            } else {
                setRow(results, p, Result::Failed, QStringLiteral("not acknowledged; nothing was committed"));
            }
        }

        // The final pass handles slots that are in use on the unit but empty in the backup.
        for (int p = 1; p <= UnitBackup::kSlots; ++p) {
            if (!notInBackup(p))
                continue;
            if (!exact) {
                // A slot that carried the running settings already says that its program is back.
                const SlotResult* done = rowOf(results, p);
                // The staging slot's row from resolveStaging already says PutBack, so it is not
                // overwritten with Kept.
                if (!done || done->result != Result::PutBack)
                    setRow(results, p, Result::Kept,
                           QStringLiteral("\"%1\" on the unit").arg(nameOf(names[std::size_t(p)]).trimmed()));
                continue;
            }
            tell(step, QStringLiteral("deleting program %1 (not in the backup)").arg(p));
            m_memory.deleteWithRetry(p);
            const ProgramNameResult n = m_memory.readProgramName(p);
            // A deletion counts only when the name read afterwards shows the slot empty.
            if (n.answered && !n.inUse)
                setRow(results, p, Result::Equal, QStringLiteral("deleted: not in the backup"));
            else
                setRow(results, p, Result::Failed, QStringLiteral("not in the backup, and could not be deleted"));
        }
    } catch (const ProcedureAborted&) {
        // A non-empty stage means the abort came between writing and reading back, so row 0
        // becomes Failed and says how far it got.
        if (running && !runningStage.isEmpty())
            if (SlotResult* r = rowOf(results, 0); r && r->result == Result::NotWritten) {
                r->result = Result::Failed;
                r->detail = runningStage + QStringLiteral("; the restore was interrupted");
            }
        if (staging.due) {
            // Whatever stopped the restore, the staging slot gets back what the unit held there
            // while the line works; a second abort ends the put-back too, and the row says where
            // the slot's program is kept.
            m_session.pump().clearAbort();
            try {
                resolveStaging(QStringLiteral("the restore was interrupted; what the unit held here is back"));
            } catch (const ProcedureAborted&) {
                // A second abort during the put-back leaves a Failed row naming where the slot's
                // program is kept.
                SlotResult row{staging.entry.slot, Result::Failed, {}};
                staging.due = true;
                putBackFailed(staging, row);
                setRow(results, row.slot, row.result,
                       QStringLiteral("the put-back was interrupted too; ") + row.detail);
                if (SlotResult* r = rowOf(results, row.slot)) {
                    r->recoveryFile = row.recoveryFile;
                    r->recoveryWasEmpty = row.recoveryWasEmpty;
                }
            }
        }
        m_session.setProgress(0);
        sortRows();
        // The abort is thrown on to the caller once the rows are complete and sorted.
        throw;
    }
    // A staging slot still due at the end is put back before returning.
    if (staging.due)
        resolveStaging(QStringLiteral("what the unit held here is back"));
    m_session.setProgress(0);
    sortRows();
}
