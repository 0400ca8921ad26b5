// A restore that writes the running settings through a program slot, ended part way (a cancel, a
// signal, a unit that stops answering), against virtual units on the virtual clock: the slot that
// carried them ends with what it held, or the disk keeps it until the next restore puts it back.
#include "programs/PresetFile.h"
#include "programs/RestoreRecovery.h"
#include "programs/UnitBackupProcedures.h"
#include "support/UnitContent.h"
#include "support/VirtualRig.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using R = UnitBackupProcedures::Result;
using Rows = QList<UnitBackupProcedures::SlotResult>;

struct InterruptRig : VirtualRig {
    ProgramMemory memory{session};
    UnitBackupProcedures procedures{session, memory};
    VirtualUnit& u;
    QTemporaryDir folder;
    QString backupPath;

    InterruptRig() : VirtualRig(11), u(unit(1, 11))
    {
        online(1);
        backupPath = folder.filePath(QStringLiteral("hall.t16b"));
    }
    DeviceModel model() const { return session.store.model; }
    UnitBackup backup()
    {
        UnitBackup b;
        EXPECT_TRUE(session.runProcedure([&] { b = procedures.backup({}); }));
        return b;
    }
    // Runs a restore; true when it ran to its end.
    bool restore(const UnitBackup& b, UnitBackupProcedures::RestoreOptions o, Rows& rows, RestoreRecovery* recovery)
    {
        o.recovery = recovery;
        return session.runProcedure([&] { procedures.restore(b, o, {}, rows); });
    }
    QList<UnitBackupProcedures::SlotResult> verify(const UnitBackup& b, UnitBackupProcedures::RestoreOptions o)
    {
        QList<UnitBackupProcedures::SlotResult> r;
        EXPECT_TRUE(session.runProcedure([&] { r = procedures.verify(b, o, {}); }));
        return r;
    }
    // Ends the running procedure once a frame with this command (and selector, when given) is
    // handed to the line.
    void abortAtFrame(int command, int selector = -1, int channel = -1, std::function<void()> also = {})
    {
        QObject::connect(&session, &Session::frameSubmitted, [=, this, done = false](const QByteArray& f) mutable {
            if (done || f.size() < 4 || std::uint8_t(f[1]) != command)
                return;
            if ((selector >= 0 && std::uint8_t(f[2]) != selector) || (channel >= 0 && std::uint8_t(f[3]) != channel))
                return;
            done = true;
            session.pump().requestAbort();
            if (also)
                also();
        });
    }
    std::vector<MatrixImage> programs() const
    {
        std::vector<MatrixImage> out;
        for (int p = 1; p <= 16; ++p)
            out.push_back(u.program(p).present ? u.program(p).image : MatrixImage{});
        return out;
    }
    QStringList recoveryFiles() const
    {
        return QDir(folder.path()).entryList({QStringLiteral("*.recovery-*")}, QDir::Files);
    }
};

std::vector<std::pair<int, R>> outcome(const Rows& rows)
{
    std::vector<std::pair<int, R>> out;
    for (const auto& r : rows)
        out.emplace_back(r.slot, r.result);
    return out;
}

// The backup: running settings and programs 3 and 7. The unit afterwards: every slot in use with
// programs of its own, other running settings.
struct FullUnit {
    UnitBackup backup;
    std::vector<MatrixImage> before;
};
FullUnit fillEverySlot(InterruptRig& rig)
{
    UnitContent::fill(rig.u, rig.model(), {3, 7}, 5);
    FullUnit f;
    f.backup = rig.backup();
    for (int p = 1; p <= 16; ++p) {
        rig.u.program(p).image = UnitContent::program(rig.model(), 40 + p, QStringLiteral("Own %1").arg(p));
        rig.u.program(p).present = true;
    }
    rig.u.running() = UnitContent::varied(rig.model(), 99);
    f.before = rig.programs();
    return f;
}

TEST(RestoreInterruption, AnInterruptedRestoreLeavesNoProgramOfTheUnitLost)
{
    struct Case {
        const char* name;
        bool programsInBackup; // false: the backup holds the running settings only
        QList<int> programs;   // --programs; empty: every program in the backup
        int staging;           // the slot that carries the running settings (every slot is in use)
        int command;           // the frame to the staging slot at which the restore is ended
        std::vector<std::pair<int, R>> rows;
    };
    // With every slot in use, a slot being restored anyway carries the running settings; with no
    // program restored, program 1 does and gets its own program back.
    const Case cases[] = {
        {"after the recall, 3 and 7 restored",
         true,
         {},
         3,
         202,
         {{0, R::Failed}, {3, R::NotWritten}, {7, R::NotWritten}}},
        {"while the running settings are written",
         true,
         {},
         3,
         205,
         {{0, R::NotWritten}, {3, R::NotWritten}, {7, R::NotWritten}}},
        {"after the recall, only 7 restored", true, {7}, 7, 202, {{0, R::Failed}, {7, R::NotWritten}}},
        {"after the recall, running settings only", false, {}, 1, 202, {{0, R::Failed}, {1, R::PutBack}}},
    };
    for (const Case& c : cases) {
        InterruptRig rig;
        FullUnit f = fillEverySlot(rig);
        if (!c.programsInBackup)
            f.backup.programSlots.fill({});
        UnitBackupProcedures::RestoreOptions o;
        o.running = true;
        o.programs = c.programs;
        rig.abortAtFrame(c.command, c.staging);
        RestoreRecovery recovery(rig.backupPath, 1);
        Rows rows;
        EXPECT_FALSE(rig.restore(f.backup, o, rows, &recovery)) << c.name;
        // Every program the unit held is there as it was: the carrier was put back.
        EXPECT_TRUE(rig.programs() == f.before) << c.name;
        EXPECT_TRUE(rig.recoveryFiles().isEmpty()) << c.name << ": " << rig.recoveryFiles().join(' ').toStdString();
        EXPECT_EQ(outcome(rows), c.rows) << c.name;
    }
}

TEST(RestoreInterruption, AnEmptySlotCarriesTheRunningSettingsWhereThereIsOne)
{
    InterruptRig rig;
    UnitContent::fill(rig.u, rig.model(), {1, 2, 3, 7}, 5);
    const UnitBackup b = rig.backup();
    rig.u.running() = UnitContent::varied(rig.model(), 99);
    const auto before = rig.programs();
    UnitBackupProcedures::RestoreOptions o;
    o.running = true;
    Rows rows;
    RestoreRecovery recovery(rig.backupPath, 1);
    ASSERT_TRUE(rig.restore(b, o, rows, &recovery));
    EXPECT_EQ(outcome(rows),
              (std::vector<std::pair<int, R>>{
                  {0, R::Equal}, {1, R::Equal}, {2, R::Equal}, {3, R::Equal}, {4, R::PutBack}, {7, R::Equal}}));
    EXPECT_TRUE(rig.programs() == before);
    EXPECT_FALSE(rig.u.program(4).present);
    // No program of the unit was read to be kept: nothing of it was at risk.
    for (const SimFrame& f : rig.frames(205))
        EXPECT_TRUE(f.selector == 4 || f.selector == 1 || f.selector == 2 || f.selector == 3 || f.selector == 7);
    EXPECT_TRUE(rig.recoveryFiles().isEmpty());
}

TEST(RestoreInterruption, APutBackTheLineCannotDoIsKeptOnTheDiskAndFinishedByTheNextRestore)
{
    InterruptRig rig;
    FullUnit f = fillEverySlot(rig);
    f.backup.programSlots.fill({}); // running settings only: program 1 carries them
    UnitBackupProcedures::RestoreOptions o;
    o.running = true;
    // The recall goes out and the unit falls silent: the cable is pulled.
    rig.abortAtFrame(202, 1, -1, [&] { rig.u.faults().silent = true; });
    RestoreRecovery recovery(rig.backupPath, 1);
    Rows rows;
    EXPECT_FALSE(rig.restore(f.backup, o, rows, &recovery));
    ASSERT_EQ(outcome(rows), (std::vector<std::pair<int, R>>{{0, R::Failed}, {1, R::Failed}}));
    const QString kept = rig.backupPath + QStringLiteral(".recovery-unit1-slot1.T16");
    EXPECT_EQ(rows[1].recoveryFile, kept);
    EXPECT_FALSE(rows[1].recoveryWasEmpty);
    EXPECT_TRUE(rows[1].detail.contains(QStringLiteral("\"Own 1\" is kept in"))) << rows[1].detail.toStdString();
    // Program 1 holds the backup's running settings; the file holds the unit's own program.
    EXPECT_EQ(rig.u.program(1).image, f.backup.running);
    MatrixImage onDisk{};
    ASSERT_TRUE(PresetFile::readFile(kept, onDisk).ok());
    EXPECT_EQ(onDisk, f.before[0]);

    // Later the line works again: the next restore puts program 1 back before anything else,
    // instead of taking the running settings there for the unit's own program.
    rig.u.faults().silent = false;
    Rows again;
    ASSERT_TRUE(rig.restore(f.backup, o, again, &recovery));
    EXPECT_EQ(outcome(again), (std::vector<std::pair<int, R>>{{0, R::Equal}, {1, R::PutBack}}));
    EXPECT_TRUE(rig.programs() == f.before);
    EXPECT_EQ(rig.u.running(), f.backup.running);
    EXPECT_TRUE(rig.recoveryFiles().isEmpty());
}

TEST(RestoreInterruption, APutBackIsNotMadeOverAProgramStoredSince)
{
    InterruptRig rig;
    FullUnit f = fillEverySlot(rig);
    f.backup.programSlots.fill({});
    UnitBackupProcedures::RestoreOptions o;
    o.running = true;
    rig.abortAtFrame(202, 1, -1, [&] { rig.u.faults().silent = true; });
    RestoreRecovery recovery(rig.backupPath, 1);
    Rows rows;
    EXPECT_FALSE(rig.restore(f.backup, o, rows, &recovery));
    rig.u.faults().silent = false;
    // The operator stored something else as program 1 in the meantime.
    const MatrixImage since = UnitContent::program(rig.model(), 123, QStringLiteral("New one"));
    rig.u.program(1).image = since;
    rig.sim.clearLog();
    Rows again;
    ASSERT_TRUE(rig.restore(f.backup, o, again, &recovery));
    ASSERT_EQ(outcome(again), (std::vector<std::pair<int, R>>{{0, R::NotWritten}, {1, R::Failed}}));
    EXPECT_TRUE(again[1].detail.contains(QStringLiteral("changed since"))) << again[1].detail.toStdString();
    EXPECT_EQ(rig.u.program(1).image, since);
    EXPECT_TRUE(rig.frames(205).empty());
    EXPECT_EQ(rig.recoveryFiles().size(), 1);
}

TEST(RestoreInterruption, ProgramsTheBackupDoesNotHaveAreKeptAndSaidOrDeletedWithExact)
{
    InterruptRig rig;
    UnitContent::fill(rig.u, rig.model(), {3, 7}, 5);
    const UnitBackup b = rig.backup();
    // Stored after the backup was taken.
    for (int p : {1, 2}) {
        rig.u.program(p).image = UnitContent::program(rig.model(), 60 + p, QStringLiteral("Later %1").arg(p));
        rig.u.program(p).present = true;
    }
    UnitBackupProcedures::RestoreOptions o;
    o.running = true;
    Rows rows;
    ASSERT_TRUE(rig.restore(b, o, rows, nullptr));
    EXPECT_EQ(outcome(rows),
              (std::vector<std::pair<int, R>>{
                  {0, R::Equal}, {1, R::Kept}, {2, R::Kept}, {3, R::Equal}, {4, R::PutBack}, {7, R::Equal}}));
    EXPECT_EQ(rows[1].detail, QStringLiteral("\"Later 1\" on the unit"));
    EXPECT_TRUE(rig.u.program(1).present && rig.u.program(2).present);
    // verify with the same options agrees: nothing but kept programs, so nothing to fail on.
    for (const auto& r : rig.verify(b, o))
        EXPECT_TRUE(r.ok()) << r.slot << ": " << UnitBackupProcedures::resultText(r.result).toStdString();
    // With exact, both disagree until the restore deleted them.
    o.exact = true;
    int differing = 0;
    for (const auto& r : rig.verify(b, o))
        differing += r.result == R::Differs ? 1 : 0;
    EXPECT_EQ(differing, 2);
    Rows exact;
    ASSERT_TRUE(rig.restore(b, o, exact, nullptr));
    for (const auto& r : exact)
        EXPECT_TRUE(r.ok()) << r.slot << ": " << r.detail.toStdString();
    EXPECT_FALSE(rig.u.program(1).present);
    EXPECT_FALSE(rig.u.program(2).present);
    for (const auto& r : rig.verify(b, o))
        EXPECT_EQ(r.result, R::Equal) << r.slot;
}

} // namespace
