#pragma once
#include "programs/ProgramMemory.h"
#include "programs/UnitBackup.h"

#include <QList>
#include <QString>
#include <array>
#include <functional>

class Session;

// Whole-unit backup, restore and verify, built on the program memory procedures: the same chunk
// reads, chunk writes, commits, recalls and deletes, with the same pacing and retries.
//
// Blocking procedures on the GUI thread for the unit the session addresses, with the session's
// configuration: enter them through Session::runProcedure (a cancel or a close ends them at the
// next wait with ProcedureAborted; what was done so far stays done, and a program whose chunks
// were not all acknowledged is never committed). `step` (may be empty) is told what is being
// done, as a line for a person.
class UnitBackupProcedures {
public:
    using StepReport = std::function<void(const QString& step)>;

    // One slot's result of a restore or a verify.
    enum class Result {
        Equal,      // what the unit holds is what the backup holds
        Differs,    // the unit holds something else
        Failed,     // it could not be written or read back
        NotWritten, // a restore stopped before it came to this slot
    };
    struct SlotResult {
        int slot = 0; // 0: the running settings
        Result result = Result::NotWritten;
        QString detail; // what differs or failed, for a person
    };
    // What a restore would overwrite: the slot, the name the unit holds there now (empty slot:
    // inUseOnUnit false) and the name in the backup.
    struct PlannedSlot {
        int slot = 0;
        bool answered = false;
        bool inUseOnUnit = false;
        QString unitName;
        QString backupName;
    };
    struct RestoreOptions {
        QList<int> programs; // empty: every slot in use in the backup
        bool running = false;
    };

    UnitBackupProcedures(Session& session, ProgramMemory& memory) : m_session(session), m_memory(memory) {}

    // The names of slots 1..16 (chunk 1 of each, asked up to three times).
    std::array<ProgramNameResult, UnitBackup::kSlots + 1> readNames(const StepReport& step);

    // Reads each slot's name first, then the running settings and every slot in use; a slot that
    // cannot be read is NotRead and the rest goes on. The backup carries the session's
    // configuration and the addressed unit.
    UnitBackup backup(const StepReport& step);

    // The slots a restore with `options` writes, with the names now on the unit (`names` from
    // readNames).
    static QList<PlannedSlot> plan(const UnitBackup& backup, const RestoreOptions& options,
                                   const std::array<ProgramNameResult, UnitBackup::kSlots + 1>& names);
    // The slots to write: `options.programs`, or every slot in use in the backup. Empty with
    // `error` set when one listed is not in use in the backup.
    static QList<int> slotsToRestore(const UnitBackup& backup, const RestoreOptions& options, QString* error);

    // Writes the slots (and with options.running the running settings, through a slot whose
    // content afterwards is what it should be: its backed-up program, what the unit held there,
    // or nothing), reading each one back as soon as it is written and comparing it byte for byte.
    // One result per slot to write, the running settings first (slot 0); a slot that could not be
    // written is Failed and holds what it held (nothing is committed from a half-written program).
    QList<SlotResult> restore(const UnitBackup& backup, const RestoreOptions& options, const StepReport& step);

    // Reads the unit and compares it with the backup without writing: the running settings (when
    // the backup has them), every slot in use in the backup, and every slot empty in the backup
    // (which must be empty on the unit too). Slots not read in the backup are left out.
    QList<SlotResult> verify(const UnitBackup& backup, const StepReport& step);

    static QString resultText(Result result);

    // Reads program p (0: the running settings) whole; false when a chunk did not arrive.
    bool readImage(int program, MatrixImage& image);

private:
    bool writeImage(int program, const MatrixImage& image);
    SlotResult compareWithUnit(int program, const MatrixImage& expected);
    // After a recall the unit's outputs are muted: each output gain word of `image` is sent again.
    void sendOutputGains(const MatrixImage& image);
    int comparedBytes() const;

    Session& m_session;
    ProgramMemory& m_memory;
};
