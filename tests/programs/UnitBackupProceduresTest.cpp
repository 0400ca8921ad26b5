// Whole-unit backup, restore and verify against virtual units on the virtual clock.
#include "programs/UnitBackupProcedures.h"
#include "support/UnitContent.h"
#include "support/VirtualRig.h"

#include <gtest/gtest.h>

namespace {

using R = UnitBackupProcedures::Result;

struct BackupRig : VirtualRig {
    ProgramMemory memory{session};
    UnitBackupProcedures procedures{session, memory};
    VirtualUnit& u;
    QStringList steps;

    explicit BackupRig(int model = 11) : VirtualRig(model), u(unit(1, model)) { online(1); }

    UnitBackupProcedures::StepReport recorder()
    {
        return [this](const QString& s) { steps << s; };
    }
    UnitBackup backup()
    {
        UnitBackup b;
        EXPECT_TRUE(session.runProcedure([&] { b = procedures.backup(recorder()); }));
        return b;
    }
    QList<UnitBackupProcedures::SlotResult> restore(const UnitBackup& b, UnitBackupProcedures::RestoreOptions o)
    {
        QList<UnitBackupProcedures::SlotResult> r;
        EXPECT_TRUE(session.runProcedure([&] { procedures.restore(b, o, recorder(), r); }));
        return r;
    }
    QList<UnitBackupProcedures::SlotResult> verify(const UnitBackup& b, UnitBackupProcedures::RestoreOptions o = {})
    {
        QList<UnitBackupProcedures::SlotResult> r;
        EXPECT_TRUE(session.runProcedure([&] { r = procedures.verify(b, o, recorder()); }));
        return r;
    }
    // Everything the unit holds, to compare a unit with itself later.
    std::vector<MatrixImage> images() const
    {
        std::vector<MatrixImage> out{u.running()};
        for (int p = 1; p <= 16; ++p)
            out.push_back(u.program(p).present ? u.program(p).image : MatrixImage{});
        return out;
    }
};

std::vector<std::pair<int, R>> outcome(const QList<UnitBackupProcedures::SlotResult>& results)
{
    std::vector<std::pair<int, R>> out;
    for (const auto& r : results)
        out.emplace_back(r.slot, r.result);
    return out;
}

TEST(UnitBackupProcedures, ABackupReadsTheNamesThenOnlyTheProgramsInUse)
{
    BackupRig rig;
    UnitContent::fill(rig.u, rig.session.store.model, {3, 7, 16}, 5);
    const UnitBackup b = rig.backup();
    EXPECT_TRUE(b.complete());
    EXPECT_EQ(b.slotsInUse(), (QList<int>{3, 7, 16}));
    EXPECT_EQ(b.running, rig.u.running());
    EXPECT_EQ(b.programSlots[7].image, rig.u.program(7).image);
    EXPECT_EQ(b.programSlots[7].name, QStringLiteral("Prog 7      "));
    EXPECT_EQ(b.programSlots[4].state, UnitBackup::SlotState::Empty);
    EXPECT_EQ(b.address, 1);
    // 16 name reads of chunk 1, then four full reads: the running settings and three programs.
    EXPECT_EQ(rig.frames(204).size(), 16u + 4u * 100u);
}

TEST(UnitBackupProcedures, RestoreWithTheRunningSettingsPutsBackExactlyWhatTheUnitHeld)
{
    for (int model : {11, 3}) {
        BackupRig rig(model);
        const DeviceModel m = rig.session.store.model;
        UnitContent::fill(rig.u, m, {3, 7, 16}, 5);
        const auto before = rig.images();
        const UnitBackup b = rig.backup();

        // Wiped: every program deleted, other running settings.
        for (int p = 1; p <= 16; ++p)
            rig.u.program(p) = VirtualUnit::Program{};
        rig.u.running() = UnitContent::varied(m, 99);

        UnitBackupProcedures::RestoreOptions o;
        o.running = true;
        const auto results = rig.restore(b, o);
        // The running settings travel through the first empty slot, which is empty again afterwards.
        EXPECT_EQ(outcome(results), (std::vector<std::pair<int, R>>{
                                        {0, R::Equal}, {1, R::PutBack}, {3, R::Equal}, {7, R::Equal}, {16, R::Equal}}))
            << model;
        EXPECT_TRUE(rig.images() == before) << model;
        EXPECT_TRUE(outcome(rig.verify(b)).size() == 17u) << model;
        for (const auto& r : rig.verify(b))
            EXPECT_EQ(r.result, R::Equal) << model << " slot " << r.slot << ": " << r.detail.toStdString();
    }
}

TEST(UnitBackupProcedures, TheSlotThatCarriesTheRunningSettingsEndsAsItShould)
{
    struct Case {
        const char* name;
        std::vector<int> onUnit; // programs in use on the unit before the restore
        int staging;             // the slot that carries the running settings
    };
    // No slot restored: an empty one carries them and is emptied again; with every slot in use,
    // slot 1 carries them and gets its own program back.
    const std::vector<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const Case& c : {Case{"empty slot", {1, 2, 3}, 4}, Case{"every slot in use", all, 1}}) {
        BackupRig rig;
        const DeviceModel m = rig.session.store.model;
        UnitContent::fill(rig.u, m, {}, 5);
        UnitBackup b = rig.backup(); // running settings only, every slot empty
        for (int p : c.onUnit) {
            rig.u.program(p).image = UnitContent::program(m, 40 + p, QStringLiteral("Unit %1").arg(p));
            rig.u.program(p).present = true;
        }
        rig.u.running() = UnitContent::varied(m, 77);
        const auto imagesBefore = rig.images();
        const std::vector<MatrixImage> programsBefore(imagesBefore.begin() + 1, imagesBefore.end());

        UnitBackupProcedures::RestoreOptions o;
        o.running = true;
        b.programSlots.fill({}); // a backup whose slots were all not read: nothing but the running settings
        EXPECT_EQ(outcome(rig.restore(b, o)), (std::vector<std::pair<int, R>>{{0, R::Equal}, {c.staging, R::PutBack}}))
            << c.name;
        EXPECT_EQ(rig.u.running(), b.running) << c.name;
        const auto imagesAfter = rig.images();
        const std::vector<MatrixImage> programsAfter(imagesAfter.begin() + 1, imagesAfter.end());
        EXPECT_TRUE(programsAfter == programsBefore) << c.name;
    }
}

TEST(UnitBackupProcedures, VerifyNamesEachSlotThatDiffers)
{
    BackupRig rig;
    const DeviceModel m = rig.session.store.model;
    UnitContent::fill(rig.u, m, {3, 7, 16}, 5);
    const UnitBackup b = rig.backup();
    rig.u.program(7).image[200] ^= 0x01;                          // one byte of program 7
    rig.u.program(5).image = UnitContent::program(m, 5, "Extra"); // in use, empty in the backup
    rig.u.program(5).present = true;
    rig.u.program(16) = VirtualUnit::Program{}; // deleted
    auto notEqual = [&](const UnitBackupProcedures::RestoreOptions& o) {
        std::vector<std::pair<int, R>> bad;
        for (const auto& r : rig.verify(b, o))
            if (r.result != R::Equal)
                bad.emplace_back(r.slot, r.result);
        return bad;
    };
    // A program the backup does not have is kept by a restore, and so passes; with exact it differs.
    EXPECT_EQ(notEqual({}), (std::vector<std::pair<int, R>>{{5, R::Kept}, {7, R::Differs}, {16, R::Differs}}));
    UnitBackupProcedures::RestoreOptions exact;
    exact.exact = true;
    EXPECT_EQ(notEqual(exact), (std::vector<std::pair<int, R>>{{5, R::Differs}, {7, R::Differs}, {16, R::Differs}}));
}

TEST(UnitBackupProcedures, AUnitThatStopsAnsweringLeavesWhatWasReadAndNamesTheRest)
{
    BackupRig rig;
    UnitContent::fill(rig.u, rig.session.store.model, {3, 7, 16}, 5);
    UnitBackup b;
    ASSERT_TRUE(rig.session.runProcedure([&] {
        b = rig.procedures.backup([&](const QString& step) {
            if (step.startsWith(QLatin1String("reading program 7")))
                rig.u.faults().silent = true;
        });
    }));
    EXPECT_TRUE(b.runningRead);
    EXPECT_EQ(b.slotsInUse(), QList<int>{3});
    EXPECT_EQ(b.slotsNotRead(), (QList<int>{7, 16}));
    EXPECT_EQ(b.programSlots[3].image, rig.u.program(3).image);
    EXPECT_FALSE(b.complete());
}

TEST(UnitBackupProcedures, ARestoreCutOffCommitsNoHalfWrittenProgram)
{
    BackupRig rig;
    const DeviceModel m = rig.session.store.model;
    UnitContent::fill(rig.u, m, {3, 7, 16}, 5);
    const UnitBackup b = rig.backup();
    for (int p : {3, 7, 16})
        rig.u.program(p).image = UnitContent::program(m, 60 + p, QStringLiteral("Other %1").arg(p));
    bool silenced = false;
    QObject::connect(&rig.session, &Session::frameSubmitted, [&](const QByteArray& frame) {
        // Chunk 50 of program 7 (address, command 205, selector = program, channel = chunk):
        // the unit goes quiet half way through the program.
        if (!silenced && frame.size() > 5 && std::uint8_t(frame[1]) == 205 && std::uint8_t(frame[2]) == 7 &&
            std::uint8_t(frame[3]) == 50) {
            silenced = true;
            rig.u.faults().silent = true;
        }
    });
    QList<UnitBackupProcedures::SlotResult> results;
    ASSERT_TRUE(rig.session.runProcedure([&] { rig.procedures.restore(b, {}, {}, results); }));
    ASSERT_TRUE(silenced);
    EXPECT_EQ(outcome(results), (std::vector<std::pair<int, R>>{{3, R::Equal}, {7, R::Failed}, {16, R::Failed}}));
    EXPECT_EQ(rig.u.program(3).image, b.programSlots[3].image);
    // Never committed from a half-written program: 7 and 16 hold what they held.
    EXPECT_EQ(rig.u.program(7).image, UnitContent::program(m, 67, "Other 7"));
    EXPECT_EQ(rig.u.program(16).image, UnitContent::program(m, 76, "Other 16"));
}

TEST(UnitBackupProcedures, APlanNamesWhatWouldBeOverwritten)
{
    BackupRig rig;
    const DeviceModel m = rig.session.store.model;
    UnitContent::fill(rig.u, m, {3, 7}, 5);
    const UnitBackup b = rig.backup();
    rig.u.program(3).image = UnitContent::program(m, 1, "Now three");
    rig.u.program(7) = VirtualUnit::Program{};
    std::array<ProgramNameResult, 17> names{};
    ASSERT_TRUE(rig.session.runProcedure([&] { names = rig.procedures.readNames({}); }));
    const auto planned = UnitBackupProcedures::plan(b, {}, names);
    ASSERT_EQ(planned.size(), 2);
    EXPECT_EQ(planned[0].slot, 3);
    EXPECT_TRUE(planned[0].inUseOnUnit);
    EXPECT_EQ(planned[0].unitName.trimmed(), "Now three");
    EXPECT_EQ(planned[0].backupName.trimmed(), "Prog 3");
    EXPECT_FALSE(planned[1].inUseOnUnit);

    QString error;
    UnitBackupProcedures::RestoreOptions only;
    only.programs = {7, 9};
    EXPECT_TRUE(UnitBackupProcedures::slotsToRestore(b, only, &error).isEmpty());
    EXPECT_EQ(error, "program 9 is not in use in the backup");
}

} // namespace
