// The undo history over MatrixEdits on the virtual line, the step sends' ticks driven by the test.
#include "support/EditorLineFixture.h"

#include "editor/MatrixEdits.h"
#include "editor/widgets/EditHistory.h"
#include "model/MatrixOperations.h"
#include "model/ValueCodes.h"

#include <QAction>

namespace {

// The history is built on the edits, which are built on the session and the deferred sender.
// TearDown drops the history before the edits it refers to.
struct EditHistoryTest : EditorLineFixture {
    std::unique_ptr<MatrixEdits> edits;
    std::unique_ptr<EditHistory> history;

    void SetUp() override
    {
        EditorLineFixture::SetUp();
        // Known defaults let the checks count on starting values, such as a gain of 600 and a
        // delay of 0.
        ResetMatrixDefaults(session->store.params);
        edits = std::make_unique<MatrixEdits>(*session, *deferred);
        history = std::make_unique<EditHistory>(*edits);
    }
    void TearDown() override
    {
        history.reset();
        edits.reset();
    }

    MatrixParameters& params() { return session->store.params; }
    QUndoStack& stack() { return history->stack(); }

    // A copy of the stored band with only the gain changed, so each edit differs in that one
    // field.
    PeqBand bandWithGain(int output, int band, int gain)
    {
        PeqBand b = params().peq[std::size_t(output)][std::size_t(band)];
        b.gain = gain;
        return b;
    }

    // Two ticks of the step sends, then every frame the unit saw (the line has time for all).
    std::vector<SimFrame> flushTwice()
    {
        deferred->flushSteps();
        deferred->flushSteps();
        // The wait gives the line time to deliver both frames before the log is read. Clearing the
        // log keeps each call to its own frames.
        pump.waitFor(3000);
        auto frames = line.frames();
        line.clearLog();
        return frames;
    }
};

} // namespace

// Four Marked edits of one band's gain merge into one step named after that parameter. Undo goes
// back to the default 600 and redo to the last value, 640.
TEST_F(EditHistoryTest, AGestureOnOneParameterIsOneStepNamedAfterIt)
{
    for (int gain : {610, 620, 630, 640})
        edits->peqBand(3, 2, bandWithGain(3, 2, gain), MatrixEdits::Delivery::Marked);
    EXPECT_EQ(stack().count(), 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Output 3 PEQ 2 gain"));
    // The action is owned here through the unique_ptr. Its text puts "Undo " before the step name.
    std::unique_ptr<QAction> undo(history->createUndoAction(nullptr));
    EXPECT_EQ(undo->text(), QStringLiteral("Undo Output 3 PEQ 2 gain"));

    stack().undo();
    EXPECT_EQ(params().peq[3][2].gain, 600);
    stack().redo();
    EXPECT_EQ(params().peq[3][2].gain, 640);
}

TEST_F(EditHistoryTest, StepsEndWithTheGestureAnotherParameterOrASwitch)
{
    edits->delay(2, 10);
    edits->delay(2, 20);
    history->closeGesture(); // a new press on the fader
    edits->delay(2, 30);
    edits->delay(3, 5); // another parameter
    edits->delay(3, 6);
    const LevelWord word = params().outputGain[1];
    // Flipping kMuteBit toggles the mute. Each toggle is its own step, even though both touch the
    // same word.
    edits->outputGain(1, LevelWord(word ^ kMuteBit)); // a mute, clicked twice: two steps
    edits->outputGain(1, word);
    EXPECT_EQ(stack().count(), 5);

    std::vector<int> delays;
    while (stack().canUndo()) {
        stack().undo();
        // Packs both delays into one number as delay[2] * 100 + delay[3]. For example, 30 and 0
        // give 3000.
        delays.push_back(params().delay[2] * 100 + params().delay[3]);
    }
    // Undone one by one: mute, mute, output 3's run, the second and the first delay gesture.
    EXPECT_EQ(delays, (std::vector<int>{3006, 3006, 3000, 2000, 0}));
}

TEST_F(EditHistoryTest, ADragBackToWhereItStartedLeavesNoStep)
{
    const LevelWord start = params().inputGain[4];
    edits->inputGain(4, LevelWord(start + 10));
    edits->inputGain(4, LevelWord(start + 20));
    edits->inputGain(4, start);
    EXPECT_EQ(stack().count(), 0);
    EXPECT_FALSE(stack().canUndo());
}

// Undo and redo are sent through the step sends with key (32, output 2, input 5), even though the
// shown page selects output 1. The payload is the stored word as four hex digits.
TEST_F(EditHistoryTest, UndoAndRedoAreSentTwiceForTheirOwnChannelWhateverIsShown)
{
    deferred->selection().matrixOutput = 1; // the Matrix page shows output 1
    const LevelWord before = params().crosspoint[5][2];
    // StoredOnly sends nothing itself. The drain empties the log before undo.
    edits->crosspoint(5, 2, MakeLevelWord(450, false), MatrixEdits::Delivery::StoredOnly);
    drain();

    stack().undo();
    EXPECT_EQ(params().crosspoint[5][2], before);
    auto frames = flushTwice();
    ASSERT_EQ(frames.size(), 2u);
    for (const SimFrame& f : frames) {
        EXPECT_EQ(keysOf({f}).front(), FrameKey(32, 2, 5));
        EXPECT_EQ(f.payload, QByteArray::fromHex(QByteArray::number(before, 16).rightJustified(4, '0')));
    }
    // A third tick sends nothing and leaves no step pending.
    deferred->flushSteps();
    EXPECT_TRUE(drain().empty()) << "two ticks, then nothing";
    EXPECT_FALSE(deferred->stepsPending());

    stack().redo();
    frames = flushTwice();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[1].payload.toHex(), "01c2");
    EXPECT_EQ(deferred->counter(DeferredSend::crosspointCounter(2)), 0) << "the page counters are not used";
}

// A take applies every change as a single step. Undoing that step sends each command twice, so
// only the first half of the keys is compared, in list order.
TEST_F(EditHistoryTest, EachKindOfStepIsSentWithItsOwnCommand)
{
    // One edit of each command, undone all at once through a take, then sent.
    ParameterChanges changes{
        {{ParameterKind::InputLevel, 2, 0}, 0, 610},
        {{ParameterKind::OutputMute, 3, 0}, 0, 0},
        {{ParameterKind::Polarity, 4, 0}, 0, kPolarityInverted},
        {{ParameterKind::Delay, 5, 0}, 0, 100},
        {{ParameterKind::HighPassFrequency, 6, 0}, 0, 50},
        {{ParameterKind::LowPassType, 7, 0}, 0, 3},
        {{ParameterKind::PeqQ, 8, 4}, 0, 30},
        {{ParameterKind::Dynamics, 9, DynamicsBlock::GateRelease}, 0, 7},
    };
    edits->take(changes, QStringLiteral("Take"));
    EXPECT_EQ(stack().count(), 1);
    EXPECT_EQ(stack().undoText(), QStringLiteral("Take"));
    const auto frames = flushTwice();
    std::vector<FrameKey> keys = keysOf(frames);
    keys.resize(keys.size() / 2);
    // The gate release byte goes under its own command code 41.
    const std::vector<FrameKey> expected{{21, 2, 2}, {22, 3, 3}, {23, 4, 4}, {24, 5, 5},
                                         {25, 6, 6}, {26, 7, 7}, {27, 8, 8}, {41, 9, 9}};
    EXPECT_EQ(keys, expected);
    // The band number inside the PEQ frame picks band 4.
    EXPECT_EQ(std::uint8_t(frames[6].payload.at(5)) >> 4 & 7, 4);
}

// The third change already matches the stored delay, and undo brings back a whole parameter set
// equal to the one before.
TEST_F(EditHistoryTest, TakenValuesAreOneStepAndOnlyWhatDiffers)
{
    const MatrixParameters before = params();
    ParameterChanges changes{{{ParameterKind::Delay, 1, 0}, 0, 500},
                             {{ParameterKind::PeqGain, 2, 3}, 0, 700},
                             {{ParameterKind::Delay, 3, 0}, 0, params().delay[3]}}; // already so
    edits->take(changes, QStringLiteral("Take 3 values from B"));
    EXPECT_EQ(params().delay[1], 500);
    EXPECT_EQ(params().peq[2][3].gain, 700);
    EXPECT_EQ(stack().count(), 1);
    stack().undo();
    EXPECT_TRUE(CompareParameters(params(), session->store.model, before, session->store.model).equal());
}

TEST_F(EditHistoryTest, ClearStartsAgainAndTheHistoryIsBounded)
{
    edits->delay(1, 10);
    history->clear();
    EXPECT_EQ(stack().count(), 0);

    for (int k = 0; k < EditHistory::kStepLimit + 5; ++k)
        edits->polarity(1 + k % 2, std::uint8_t(k % 4 < 2 ? kPolarityInverted : kPolarityNormal));
    EXPECT_EQ(stack().count(), EditHistory::kStepLimit);
}

TEST_F(EditHistoryTest, StepSendsWaitWhileAProcedureHasTheLine)
{
    edits->delay(4, 77);
    stack().undo();
    drain();
    // While a procedure holds the line, step flushes send nothing and the delay counter stays at
    // 2. Afterwards, two ticks send both frames.
    session->runProcedure([&] {
        deferred->flushSteps();
        deferred->flushSteps();
    });
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(deferred->stepCounter({DeferredSend::StepSend::Delay, 4, 0}), 2);
    EXPECT_EQ(flushTwice().size(), 2u);
}

TEST_F(EditHistoryTest, AnUnansweredStepIsRepeatedAlsoWithTheEditorHidden)
{
    // With the editor hidden and the unit silent, both step sends go out. A system tick then
    // repeats the unanswered frame once, with key 22 for output 6.
    session->editorOnScreen = false;
    edits->outputGain(6, MakeLevelWord(500, false));
    stack().undo();
    SimFaults silent;
    silent.silent = true;
    line.setFaults(silent);
    EXPECT_EQ(flushTwice().size(), 2u);
    deferred->systemTick();
    const auto repeats = drain();
    ASSERT_EQ(repeats.size(), 1u);
    EXPECT_EQ(keysOf(repeats).front(), FrameKey(22, 6, 6));

    line.setFaults(SimFaults{});
    deferred->systemTick(); // answered this time
    drain();
    // Once the repeat is answered, later system ticks send nothing more.
    deferred->systemTick();
    EXPECT_TRUE(drain().empty());
}
