#pragma once
#include "programs/ProgramMemory.h"
#include "programs/RestoreRecovery.h"
#include "programs/UnitBackup.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>

class Session;

// Whole-unit backup, restore and verify, built on the program memory procedures: the same chunk
// reads, chunk writes, commits, recalls and deletes, with the same pacing and retries.
//
// Blocking procedures on the GUI thread for the unit the session addresses, with the session's
// configuration: enter them through Session::runProcedure (a cancel or a close ends them at the
// next wait with ProcedureAborted; what was done so far stays done, and a program whose chunks
// were not all acknowledged is never committed). `step` (may be empty) is told what is being
// done, as a line for a person.
//
// A restore never leaves the unit with less than it had: the slot through which the running
// settings travel is an empty one where the unit has one (deleted again afterwards); otherwise its
// program is read and kept (in memory and, through RestoreRecovery, on the disk) before anything is
// written to it, and put back on any interruption while the line still works. (The restore and its
// staging slot are defined in UnitBackupRestore.cpp; backup, verify and what they share in
// UnitBackupProcedures.cpp.)
class UnitBackupProcedures {
public:
    using StepReport = std::function<void(const QString& step)>;

    // One slot's result of a restore or a verify.
    enum class Result {
        Equal,      // what the unit holds is what the backup holds
        Differs,    // the unit holds something else
        Failed,     // it could not be written or read back
        NotWritten, // a restore stopped before it came to this slot
        Kept,       // in use on the unit, empty in the backup, and left as it is (no `exact`)
        PutBack,    // it carried the running settings and holds what the unit held there again
    };
    struct SlotResult {
        int slot = 0; // 0: the running settings
        Result result = Result::NotWritten;
        QString detail; // what differs or failed, for a person
        // A slot that carried the running settings and could not be put back: the file that
        // keeps what it held (empty when none was written), and whether it was empty.
        QString recoveryFile;
        bool recoveryWasEmpty = false;
        bool ok() const { return result == Result::Equal || result == Result::Kept || result == Result::PutBack; }
    };
    // What a restore would do to a slot: overwrite it with the backup's program, keep a program
    // the backup does not have, or (exact) delete it; with the name the unit holds there now
    // (empty slot: inUseOnUnit false) and the name in the backup.
    struct PlannedSlot {
        enum class Action { Write, Keep, Delete };
        int slot = 0;
        Action action = Action::Write;
        bool answered = false;
        bool inUseOnUnit = false;
        QString unitName;
        QString backupName;
    };
    struct RestoreOptions {
        QList<int> programs; // empty: every slot in use in the backup
        bool running = false;
        // Without `programs`: delete the programs the unit holds in slots that are empty in the
        // backup, so that the unit matches it; otherwise they are kept (and said so).
        bool exact = false;
        // Where the staging slot's program is kept on the disk until it is back; null: in memory only.
        RestoreRecovery* recovery = nullptr;
    };

    UnitBackupProcedures(Session& session, ProgramMemory& memory) : m_session(session), m_memory(memory) {}

    // The names of slots 1..16 (chunk 1 of each, asked up to three times).
    std::array<ProgramNameResult, UnitBackup::kSlots + 1> readNames(const StepReport& step);

    // Reads each slot's name first, then the running settings and every slot in use; a slot that
    // cannot be read is NotRead and the rest goes on. The backup carries the session's
    // configuration and the addressed unit.
    UnitBackup backup(const StepReport& step);

    // The slots a restore with `options` writes, keeps or deletes, with the names now on the unit
    // (`names` from readNames), in slot order.
    static QList<PlannedSlot> plan(const UnitBackup& backup, const RestoreOptions& options,
                                   const std::array<ProgramNameResult, UnitBackup::kSlots + 1>& names);
    // The slots to write: `options.programs`, or every slot in use in the backup. Empty with
    // `error` set when one listed is not in use in the backup.
    static QList<int> slotsToRestore(const UnitBackup& backup, const RestoreOptions& options, QString* error);

    // First finishes a put-back that an earlier, interrupted restore left (options.recovery); then
    // writes the slots (and with options.running the running settings, through a staging slot
    // whose content afterwards is what it should be: its backed-up program, what the unit held
    // there, or nothing), reading each one back as soon as it is written and comparing it byte for
    // byte; then keeps, or with options.exact deletes, the programs the backup does not have.
    // `results` holds one row per slot it concerns, the running settings first (slot 0), and is
    // filled as the restore goes: when it is ended early (ProcedureAborted, thrown on once the
    // staging slot was put back), every row says what happened to its slot. A slot that could not
    // be written is Failed and holds what it held (nothing is committed from a half-written program).
    void restore(const UnitBackup& backup, const RestoreOptions& options, const StepReport& step,
                 QList<SlotResult>& results);

    // Reads the unit and compares it with the backup without writing, as a restore with the same
    // options would leave it: the running settings (when the backup has them and either no
    // `programs` are listed or `running` is set), the slots listed, or every slot in use in the
    // backup, and every slot empty in the backup: empty on the unit too is Equal; in use on the
    // unit is Kept, or Differs with `exact`. Slots not read in the backup are left out.
    QList<SlotResult> verify(const UnitBackup& backup, const RestoreOptions& options, const StepReport& step);

    static QString resultText(Result result);

    // Reads program p (0: the running settings) whole; false when a chunk did not arrive.
    bool readImage(int program, MatrixImage& image);

    // The running settings as the last restore or verify read them back from the unit (for a 4*4
    // unit bytes 448.. are the fixed prefill); empty until one did.
    const std::optional<MatrixImage>& runningReadBack() const { return m_runningReadBack; }

private:
    struct Staging;
    // Tells `step` (when there is one) what is being done.
    static void tell(const StepReport& step, const QString& text);
    // The 12-character name a slot holds, as the unit gave it.
    static QString nameOf(const ProgramNameResult& r);
    bool writeImage(int program, const MatrixImage& image);
    // Puts back what the staging slot held; false when it could not be done (the row says why).
    bool putBack(Staging& staging, SlotResult& row, const StepReport& step);
    // The row of a staging slot that could not be put back: where its program is kept.
    static void putBackFailed(const Staging& staging, SlotResult& row);
    // Equal in the bytes a unit stores.
    bool sameAsStored(const MatrixImage& a, const MatrixImage& b) const;
    // A put-back left by an earlier restore; false when the restore must not go on.
    bool finishEarlierPutBack(const UnitBackup& backup, const RestoreOptions& options,
                              std::array<ProgramNameResult, UnitBackup::kSlots + 1>& names, QList<SlotResult>& results,
                              const StepReport& step);
    SlotResult compareWithUnit(int program, const MatrixImage& expected);
    // After a recall the unit's outputs are muted: each output gain word of `image` is sent again.
    void sendOutputGains(const MatrixImage& image);
    int comparedBytes() const;

    Session& m_session;
    ProgramMemory& m_memory;
    std::optional<MatrixImage> m_runningReadBack;
};
