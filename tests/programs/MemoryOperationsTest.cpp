// The memory window's operations and DownloadToProgram on a virtual clock against a virtual unit:
// what the list shows, what reaches the unit and what is asked. Storing from and saving to files:
// MemoryFileOperationsTest.cpp.
#include "support/MemoryRig.h"

#include <gtest/gtest.h>

// Refresh reads slots 1 to 16. Used slots get kInUse and their names, and empty slots get the bare
// number.
TEST(MemoryOperations, RefreshListsInUseSlotsWithTheirNamesThenBareNumbersOnceTheUnitFallsSilent)
{
    MemoryRig rig;
    rig.store(3, namedProgram(1, "Front  Hall "));
    rig.store(16, namedProgram(2, "Stage       "));
    ASSERT_TRUE(rig.run(Op::Refresh, 1));
    for (int p = 1; p <= 16; ++p) {
        const bool used = p == 3 || p == 16;
        EXPECT_EQ(rig.ops.row(p).number, QString::number(p) + (used ? kInUse : QString())) << p;
        // view.rows is indexed directly by program number and must show the same number text as
        // each row.
        EXPECT_EQ(rig.view.rows[std::size_t(p)].first, rig.ops.row(p).number);
    }
    EXPECT_EQ(rig.ops.row(3).name, QStringLiteral("Front  Hall "));
    EXPECT_EQ(rig.ops.row(16).name, QStringLiteral("Stage       "));
    EXPECT_TRUE(rig.ops.row(4).name.isEmpty());

    rig.u().faults().silent = true;
    // The selections are cleared so that only the second refresh's walk is compared.
    rig.view.selections.clear();
    const std::int64_t t0 = rig.pump.nowMs();
    ASSERT_TRUE(rig.run(Op::Refresh, 1));
    const std::int64_t took = rig.pump.nowMs() - t0;
    for (int p = 1; p <= 16; ++p) {
        EXPECT_EQ(rig.ops.row(p).number, QString::number(p));
        EXPECT_TRUE(rig.ops.row(p).name.isEmpty());
        EXPECT_EQ(rig.view.rows[std::size_t(p)], std::make_pair(QString::number(p), QString()));
    }
    // Three unanswered requests and two 200 ms pauses per program, after a 5 ms pause.
    EXPECT_GE(took, 16 * (5 + 3 * (49 + 2) + 2 * 200));
    std::vector<int> walked;
    for (int p = 1; p <= 16; ++p)
        walked.push_back(p);
    // Refresh selects each program in turn, from 1 to 16, even when the unit is silent.
    EXPECT_EQ(rig.view.selections, walked);
    EXPECT_EQ(rig.seen.lastProgress(), 0);
    // Each of the two refreshes disables the buttons and enables them again.
    EXPECT_EQ(rig.view.enabledChanges, (std::vector<bool>{false, true, false, true}));
}

TEST(MemoryOperations, OkDuringRefreshStopsItAfterTheProgramBeingRead)
{
    MemoryRig rig(11, true);
    // The operator presses OK about two programs in.
    const int id = rig.pump.addTickHandler([&](std::int64_t nowNs) {
        if (nowNs / 1000000 == 1000)
            rig.ops.ok();
    });
    ASSERT_TRUE(rig.run(Op::Refresh, 1));
    // The handler is removed so that later pumping does not call ok() again.
    rig.pump.removeTickHandler(id);
    // Only programs 1 and 2 were walked: the program being read when OK came is finished, and none
    // after it is started.
    EXPECT_EQ(rig.view.selections, (std::vector<int>{1, 2}));
    EXPECT_EQ(rig.ops.stopFlag(), 100);
    // A position beyond 16 means that no further program will be walked.
    EXPECT_GT(rig.ops.refreshPosition(), 16);
    EXPECT_EQ(rig.view.closes, 1);
    // OK inside a running operation leaves the buttons to the operation's end.
    EXPECT_EQ(rig.view.enabledChanges, (std::vector<bool>{false, true}));
}

TEST(MemoryOperations, UploadOfAnInUseSlotRecallsItAppliesItAndMutesAllOutputs)
{
    MemoryRig rig;
    const MatrixImage program = namedProgram(40, "Upload me   ");
    rig.store(5, program);
    // The question is answered Yes, so the program is recalled and applied.
    rig.prompts.answers = {Answer::Yes};
    ASSERT_TRUE(rig.run(Op::Upload, 5));

    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Do you Refresh Device and interface?"));
    EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("Upload"));
    EXPECT_EQ(rig.prompts.asked[0].icon, Icon::Question);

    // The expected parameters start from zero, take the program's image, and then have every
    // output muted. They are compared as images built for the session's model.
    MatrixParameters expected{};
    ApplyMatrixImage(program, expected);
    MarkAllOutputsMuted(expected);
    EXPECT_EQ(rig.params(), imageOfParams(expected, rig.session.store.model));
    for (int o = 1; o <= 16; ++o)
        EXPECT_TRUE(rig.session.store.params.outputGain[std::size_t(o)] & kMuteBit) << o;
    // A single recall frame is sent, and both the unit and the session then record program 5 as
    // current.
    EXPECT_EQ(rig.frames(kRecall).size(), 1u);
    EXPECT_EQ(rig.u().currentProgram, 5);
    EXPECT_EQ(rig.session.store.currentProgram, 5);
    EXPECT_EQ(rig.view.closes, 1);
    EXPECT_EQ(rig.view.replaced, 1);
}

TEST(MemoryOperations, UploadOfAnEmptySlotOrWithNoAsksOrChangesNothingFurther)
{
    // An empty slot is not asked about. A used slot is asked once, and with no answer queued that
    // counts as No.
    for (const bool empty : {true, false}) {
        MemoryRig rig;
        if (!empty)
            rig.store(5, namedProgram(40, "Kept        "));
        const MatrixImage before = rig.params();
        ASSERT_TRUE(rig.run(Op::Upload, 5));
        EXPECT_EQ(rig.prompts.asked.size(), empty ? 0u : 1u); // the one question is answered No
        // Either way the settings are unchanged and nothing is recalled.
        EXPECT_EQ(rig.params(), before);
        EXPECT_TRUE(rig.frames(kRecall).empty());
        // The only read is the run's name read, so the program is never read.
        EXPECT_EQ(rig.frames(kRead).size(), 1u); // the name read only
        EXPECT_EQ(rig.view.closes, 0);
    }
}

TEST(MemoryOperations, DeleteAsksOnlyForAnInUseSlotAndDeletesOnOk)
{
    MemoryRig rig;
    // No answer is queued for the first Delete, so its question counts as Cancel.
    rig.store(6, namedProgram(4, "Doomed      "));
    // Cancel keeps it.
    ASSERT_TRUE(rig.run(Op::Delete, 6));
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Delete this program?"));
    EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("Delete program"));
    EXPECT_EQ(rig.prompts.asked[0].icon, Icon::Warning);
    EXPECT_TRUE(rig.u().program(6).present);
    EXPECT_TRUE(rig.frames(kDelete).empty());

    rig.prompts.answers = {Answer::Ok};
    ASSERT_TRUE(rig.run(Op::Delete, 6));
    EXPECT_FALSE(rig.u().program(6).present);
    EXPECT_EQ(rig.frames(kDelete).size(), 1u); // answered: no second frame
    EXPECT_EQ(rig.ops.row(6).number, QStringLiteral("6"));

    // An empty slot is neither asked about nor deleted.
    ASSERT_TRUE(rig.run(Op::Delete, 6));
    // Still two questions: the third run, on a now empty slot, asked nothing.
    EXPECT_EQ(rig.prompts.asked.size(), 2u);
    EXPECT_EQ(rig.frames(kDelete).size(), 1u);
}

TEST(MemoryOperations, DeleteAllResetsEveryRowEvenWithoutAnAnswer)
{
    MemoryRig rig;
    for (int p : {1, 8, 16})
        rig.store(p, namedProgram(std::uint8_t(p), "Listed      "));
    // A refresh first shows the stored slots in use, so that the reset of every row can be seen.
    ASSERT_TRUE(rig.run(Op::Refresh, 1));
    ASSERT_EQ(rig.ops.row(8).number, QStringLiteral("8") + kInUse);

    // The unit is silenced, yet Delete All must still reset the rows.
    rig.u().faults().silent = true;
    rig.prompts.answers = {Answer::Ok};
    ASSERT_TRUE(rig.run(Op::DeleteAll, 3));
    EXPECT_EQ(rig.prompts.asked.back().text, QStringLiteral("Delete all program?"));
    EXPECT_EQ(rig.prompts.asked.back().caption, QStringLiteral("Delete program"));
    // The delete frame carries 40 both as its selector and as its one payload byte.
    const auto deletes = rig.frames(kDelete);
    ASSERT_EQ(deletes.size(), 2u); // unanswered: sent once more
    EXPECT_EQ(deletes[0].selector, 40);
    EXPECT_EQ(deletes[0].payload, QByteArray(1, char(40)));
    for (int p = 1; p <= 16; ++p) {
        EXPECT_EQ(rig.ops.row(p).number, QString::number(p));
        EXPECT_TRUE(rig.ops.row(p).name.isEmpty());
    }
    EXPECT_EQ(rig.seen.lastProgress(), 0);
    // Nothing is read back.
    EXPECT_EQ(rig.frames(kRead).size(), 16u);
}

TEST(MemoryOperations, NoOperationStartsWhileAnotherRuns)
{
    MemoryRig rig;
    rig.store(6, namedProgram(4, "Busy        "));
    // The prompt hook records, while the Delete question is shown, whether the buttons were
    // disabled and whether a Refresh was refused.
    bool refused = false;
    bool buttonsDisabled = false;
    rig.prompts.whileShown = [&] {
        // The operator clicks Refresh while the Delete question is up (the window was activated again).
        buttonsDisabled = !rig.view.enabled;
        refused = !rig.ops.run(Op::Refresh);
    };
    rig.prompts.answers = {Answer::Ok};
    ASSERT_TRUE(rig.run(Op::Delete, 6));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(buttonsDisabled);
    // Delete reads the name before and after it deletes, which makes two reads, and the refused
    // Refresh adds none.
    EXPECT_EQ(rig.frames(kRead).size(), 2u); // the Delete's two name reads, no Refresh
    EXPECT_FALSE(rig.u().program(6).present);
    // The buttons are enabled again once the Delete has ended.
    EXPECT_TRUE(rig.view.enabled);
    // And any other procedure of the session counts too.
    rig.session.runProcedure([&] { EXPECT_FALSE(rig.ops.run(Op::Refresh)); });
}

TEST(MemoryOperations, DownloadToProgramAsksNothingOfASilentUnit)
{
    MemoryRig rig(11, true);
    // DownloadToProgram runs inside a session procedure, as it does in each of these tests.
    rig.session.runProcedure([&] { rig.ops.downloadToProgram(); });
    EXPECT_TRUE(rig.prompts.asked.empty());
    EXPECT_TRUE(rig.view.nameAtShow.empty());
    EXPECT_TRUE(rig.frames(kWrite).empty());
    // Each of the two name reads is sent three times without an answer, and then the operation
    // gives up without asking anything.
    EXPECT_EQ(rig.frames(kRead).size(), 6u); // two name reads of three requests
    // Program 1 still becomes current and is selected, although nothing was stored.
    EXPECT_EQ(rig.session.store.currentProgram, 1);
    EXPECT_EQ(rig.view.selections, std::vector<int>{1});
}

TEST(MemoryOperations, DownloadToProgramNamesProgramOneAndStoresAndRecallsIt)
{
    MemoryRig rig;
    // A setting is moved off its default, and slot 9 is selected, to show that the download goes
    // to program 1 whatever the selection.
    rig.session.store.params.delay[1] = 777;
    rig.view.selected = 9;
    rig.prompts.answers = {Answer::Yes};
    rig.view.nameAnswers = {{true, QStringLiteral("Show")}};
    // The settings are captured before the run because the recall afterwards mutes every output
    // and changes params().
    const MatrixImage settings = rig.params();
    rig.session.runProcedure([&] { rig.ops.downloadToProgram(); });

    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Do you Refresh NO.1 PROGRAM?"));
    EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("DOWNLOAD PROGRAM"));
    EXPECT_EQ(rig.prompts.asked[0].icon, Icon::Question);
    ASSERT_TRUE(rig.u().program(1).present);
    EXPECT_EQ(bytesOf(rig.u().program(1).image, 12), QByteArray("Show        "));
    EXPECT_EQ(bytesOf(rig.u().program(1).image).mid(13), bytesOf(settings).mid(13));
    // Unlike File Down and Setup Down, the row shows kStored and the name as typed, without
    // padding.
    EXPECT_EQ(rig.ops.row(1).number, QStringLiteral("1") + kStored);
    EXPECT_EQ(rig.ops.row(1).name, QStringLiteral("Show"));
    // Every write frame is addressed to program 1.
    for (const auto& f : rig.frames(kWrite))
        EXPECT_EQ(f.selector, 1);
    EXPECT_EQ(rig.frames(kRecall).size(), 1u);
    EXPECT_EQ(rig.u().currentProgram, 1);
    EXPECT_EQ(rig.session.store.currentProgram, 1);
    for (int o = 1; o <= 16; ++o)
        EXPECT_TRUE(rig.session.store.params.outputGain[std::size_t(o)] & kMuteBit);
    // Program 1 is selected twice, once before the store and once after it.
    EXPECT_EQ(rig.view.selections, (std::vector<int>{1, 1}));
    EXPECT_FALSE(rig.view.enabled); // until the memory window is next activated
}

TEST(MemoryOperations, DownloadToProgramRecallsNothingWhenTheStoreWasNotCommitted)
{
    MemoryRig rig(3);
    const MatrixImage old = namedProgram(5, "Old one     ");
    rig.store(1, old);
    // With the commit never sent, the recall must be skipped as well.
    rig.u().faults().wrongAddress = true; // answers every read and write, never as the addressed unit
    rig.prompts.answers = {Answer::Yes};
    rig.view.nameAnswers = {{true, QStringLiteral("New one")}};
    rig.session.runProcedure([&] { rig.ops.downloadToProgram(); });

    EXPECT_FALSE(rig.frames(kWrite).empty());
    EXPECT_TRUE(rig.frames(kCommit).empty());
    EXPECT_TRUE(rig.frames(kRecall).empty()) << "the unit would run its old program 1";
    EXPECT_EQ(rig.u().program(1).image, old);
    // The unit's current program stays 0 because nothing was recalled.
    EXPECT_EQ(rig.u().currentProgram, 0);
    // Two messages: the Yes/No question, then the warning that program 1 was not stored.
    ASSERT_EQ(rig.prompts.asked.size(), 2u);
    EXPECT_EQ(rig.prompts.asked[1].text, QStringLiteral("Program 1 was not stored."));
    EXPECT_EQ(rig.prompts.asked[1].icon, Icon::Warning);
    // The row shows what the unit holds, not the name that was not stored.
    EXPECT_EQ(rig.ops.row(1).number, QStringLiteral("1") + kInUse);
    EXPECT_EQ(rig.ops.row(1).name, QStringLiteral("Old one     "));
}

TEST(MemoryOperations, DownloadToProgramWritesNothingWhenTheNameDialogIsNotClosedWithOkOrTheAnswerIsNo)
{
    // The answer No skips the name dialog. The answer Yes shows it, but the dialog is closed
    // without OK. Neither path may write.
    for (const bool sayNo : {false, true}) {
        MemoryRig rig;
        const MatrixImage old = namedProgram(5, "Keep me     ");
        rig.store(1, old);
        rig.prompts.answers = {sayNo ? Answer::No : Answer::Yes};
        rig.view.nameAnswers = {{false, QStringLiteral("Typed")}};
        rig.session.runProcedure([&] { rig.ops.downloadToProgram(); });
        // The name box appears only when the answer is Yes.
        EXPECT_EQ(rig.view.nameAtShow.size(), sayNo ? 0u : 1u);
        EXPECT_TRUE(rig.frames(kWrite).empty());
        EXPECT_TRUE(rig.frames(kCommit).empty());
        EXPECT_TRUE(rig.frames(kRecall).empty());
        EXPECT_EQ(rig.u().program(1).image, old);
    }
}
