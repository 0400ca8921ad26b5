// Counters, flush ticks, page rule and resend of the deferred send, on the virtual line with the
// ticks driven by the test.
#include "support/EditorLineFixture.h"

#include "editor/LoadWithoutSending.h"
#include "editor/MatrixEdits.h"

#include <QTimer>
#include <algorithm>
#include <set>
#include <tuple>

namespace {

using DeferredSendTest = EditorLineFixture;

} // namespace

// An edit sets its counter to 2, and each flushInputs sends one frame and lowers the counter by
// one, so a single edit reaches the unit twice, each time with the value stored when that tick
// runs.
TEST_F(DeferredSendTest, AMarkIsSentOnTwoTicksWithTheValueOfEachTick)
{
    MatrixEdits edits(*session, *deferred);
    edits.inputGain(3, 0x0258);
    // The input gain of input 3 uses counter 3, the same numbering that inputGainCounter(i) == i
    // gives in the courtesy-wait test below.
    EXPECT_EQ(deferred->counter(3), 2);

    deferred->flushInputs();
    EXPECT_EQ(deferred->counter(3), 1);
    auto first = drain();
    // Changed in MatrixParameters without a new mark: the second tick sends what is stored then.
    session->store.params.inputGain[3] = 0x8200;
    deferred->flushInputs();
    EXPECT_EQ(deferred->counter(3), 0);
    auto second = drain();
    // The counter is now 0, so this third tick has nothing left to send.
    deferred->flushInputs();
    EXPECT_TRUE(drain().empty());

    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // FrameKey reads as command, selector, channel; an input gain carries the input number in both
    // the selector and the channel.
    EXPECT_EQ(keysOf(first).front(), FrameKey(21, 3, 3));
    EXPECT_EQ(first.front().payload.toHex(), "0258");
    EXPECT_EQ(second.front().payload.toHex(), "8200");
}

TEST_F(DeferredSendTest, MarkingAgainRestartsTheCount)
{
    // A mark sets the counter back to 2 instead of adding to it: the first flush takes it to 1,
    // the second mark puts it at 2 again, and three flushes then give 1 + 1 + 1 + 0, which is
    // three frames in all.
    deferred->mark(DeferredSend::delayCounter(4));
    deferred->flushDelay();
    deferred->mark(DeferredSend::delayCounter(4));
    EXPECT_EQ(deferred->counter(DeferredSend::delayCounter(4)), 2);
    deferred->flushDelay();
    deferred->flushDelay();
    deferred->flushDelay();
    EXPECT_EQ(drain().size(), 3u);
}

// The input flush goes by group and not by edit order: input gains in channel order, then output
// gains, then polarity, so the five edits arrive as commands 21, 21, 22, 22, 23.
TEST_F(DeferredSendTest, InputTimerVisitsInputsThenOutputGainsThenPolarity)
{
    MatrixEdits edits(*session, *deferred);
    edits.polarity(2, 0x80);
    edits.outputGain(5, 0x0276);
    edits.inputGain(16, 0x0258);
    edits.outputGain(1, 0x8258);
    edits.inputGain(1, 0x0300);
    deferred->flushInputs();
    const auto keys = keysOf(drain());
    const std::vector<FrameKey> expected{{21, 1, 1}, {21, 16, 16}, {22, 1, 1}, {22, 5, 5}, {23, 2, 2}};
    EXPECT_EQ(keys, expected);
}

// Output 3 is the one shown. The StoredOnly edit writes the store but leaves its crosspoint
// counter at 0, so only the input-5 crosspoint goes out, with input 5 as selector and output 3 as
// channel.
TEST_F(DeferredSendTest, CrosspointsGoToTheShownOutputWithTheInputAsSelector)
{
    MatrixEdits edits(*session, *deferred);
    deferred->selection().matrixOutput = 3;
    edits.crosspoint(3, 5, 0x8250);
    edits.crosspoint(3, 2, 0x0258, MatrixEdits::Delivery::StoredOnly);
    EXPECT_EQ(deferred->counter(DeferredSend::crosspointCounter(2)), 0);
    deferred->flushMatrix();
    const auto frames = drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(keysOf(frames).front(), FrameKey(32, 5, 3));
    EXPECT_EQ(frames.front().payload.toHex(), "8250");
    EXPECT_EQ(session->store.params.crosspoint[3][2], 0x0258);
}

// Every frame carries the Comp/Limit channel as both selector and channel. The expected order puts
// the two switches (28, then 34) before limiter attack 29, limiter hold 30 and gate threshold 42.
// This differs from both the edit order and the counter order in the table of the next test.
TEST_F(DeferredSendTest, DynamicsGoOutInFlushOrderToTheCompLimitChannel)
{
    MatrixEdits edits(*session, *deferred);
    deferred->selection().dynamicsChannel = 6;
    edits.dynamicsByte(6, DynamicsBlock::GateThreshold, 5);
    edits.dynamicsByte(6, DynamicsBlock::LimiterHold, 3);
    edits.dynamicsByte(6, DynamicsBlock::CompressorSwitch, 0x80);
    edits.dynamicsByte(6, DynamicsBlock::LimiterAttack, 17);
    edits.dynamicsByte(6, DynamicsBlock::LimiterSwitch, 0x00);
    deferred->flushCompLimit();
    const auto frames = drain();
    std::vector<std::pair<int, std::string>> got;
    for (const auto& f : frames) {
        EXPECT_EQ(f.channel, 6);
        EXPECT_EQ(f.selector, 6);
        got.emplace_back(f.command, f.payload.toHex().toStdString());
    }
    const std::vector<std::pair<int, std::string>> expected{{28, "00"}, {34, "80"}, {29, "11"}, {30, "03"}, {42, "05"}};
    EXPECT_EQ(got, expected);
}

TEST_F(DeferredSendTest, EveryDynamicsFieldHasItsCounterAndCode)
{
    // Counter 113..126 -> command code, as the unit reads them.
    const std::pair<int, int> fieldCode[14] = {
        {DynamicsBlock::LimiterSwitch, 28},       {DynamicsBlock::LimiterAttack, 29},
        {DynamicsBlock::LimiterRelease, 31},      {DynamicsBlock::LimiterThreshold, 33},
        {DynamicsBlock::LimiterHold, 30},         {DynamicsBlock::CompressorSwitch, 34},
        {DynamicsBlock::CompressorAttack, 35},    {DynamicsBlock::CompressorRelease, 36},
        {DynamicsBlock::CompressorThreshold, 37}, {DynamicsBlock::CompressorRatio, 38},
        {DynamicsBlock::CompressorBoost, 39},     {DynamicsBlock::GateAttack, 40},
        {DynamicsBlock::GateRelease, 41},         {DynamicsBlock::GateThreshold, 42}};
    // For each k the counter is checked forward, and both reverse maps are checked back to the
    // code and the field, so a gap or a swap in the 113..126 numbering fails here. The codes are
    // not monotonic: limiter hold 30 comes after limiter threshold 33.
    for (int k = 0; k < 14; ++k) {
        const int counter = DeferredSend::dynamicsCounter(fieldCode[k].first);
        EXPECT_EQ(counter, 113 + k);
        EXPECT_EQ(DeferredSend::dynamicsCodeOf(counter), fieldCode[k].second);
        EXPECT_EQ(DeferredSend::dynamicsFieldOf(counter), fieldCode[k].first);
    }
}

TEST_F(DeferredSendTest, PeqTimerSendsDialogCountersAndDropsThoseOfClosedDialogs)
{
    EditorSelection& sel = deferred->selection();
    sel.peqOutput = 2;
    sel.crossoverDialogOnScreen = true;
    sel.peqBandDialogOnScreen = false;
    MatrixEdits edits(*session, *deferred);
    edits.highPass(2, 100, 24);
    PeqBand b = session->store.params.peq[2][4];
    b.gain = 610;
    edits.peqBand(2, 4, b);
    // Editing a band also makes it the selection's current band.
    EXPECT_EQ(sel.currentBand, 4);

    deferred->flushPeq();
    auto frames = drain();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(keysOf(frames)[0], FrameKey(25, 2, 2));
    // Command 25 is the high-pass of output 2, sent first; command 27, the band, follows it.
    EXPECT_EQ(frames[0].payload.toHex(), "190064");
    EXPECT_EQ(keysOf(frames)[1], FrameKey(27, 2, 2));
    // Bits 4..6 of payload byte 5 hold the band number: 4 << 4 is 0x40 under the mask 0x70.
    EXPECT_EQ(frames[1].payload.at(5) & 0x70, 0x40); // band 4
    // The band dialog is closed: its band went once and its counter is gone; the open crossover
    // dialog's high-pass goes a second time.
    EXPECT_EQ(deferred->peqBandCounter(), 0);
    EXPECT_EQ(deferred->highPassCounter(), 1);
    deferred->flushPeq();
    // Only the high-pass goes again. The band's counter was dropped after its first send because
    // its dialog is closed.
    EXPECT_EQ(keysOf(drain()), std::vector<FrameKey>{FrameKey(25, 2, 2)});
}

// ClearDirtyCounters zeroes counters 1..kCounters but keeps the PEQ band and low-pass dialog
// counters at 2. Marks at 0 and 127 are ignored, so nothing becomes pending.
TEST_F(DeferredSendTest, ClearDirtyCountersLeavesTheDialogCounters)
{
    for (int i = 1; i <= DeferredSend::kCounters; ++i)
        deferred->mark(i);
    deferred->markPeqBand();
    deferred->markLowPass();
    deferred->ClearDirtyCounters();
    EXPECT_FALSE(deferred->anyPending());
    EXPECT_EQ(deferred->peqBandCounter(), 2);
    EXPECT_EQ(deferred->lowPassCounter(), 2);
    deferred->mark(0);
    deferred->mark(127);
    EXPECT_FALSE(deferred->anyPending());
}

// Counters 49 and 81 can be marked, but none of the four flushes visits them, so nothing is sent.
TEST_F(DeferredSendTest, FlushesSkipTheUnusedCounters)
{
    deferred->mark(49);
    deferred->mark(81);
    deferred->flushInputs();
    deferred->flushMatrix();
    deferred->flushDelay();
    deferred->flushCompLimit();
    EXPECT_TRUE(drain().empty());
}

// One row per page: the expected on/off state of the five flush timers after a systemTick on that
// page.
struct PageRuleCase {
    int page;
    bool in, matrix, delay, peq, comp;
};

class PageRuleTest : public EditorLineFixture, public ::testing::WithParamInterface<PageRuleCase> {};

// While the editor is on screen, systemTick turns on only the timers the shown page needs. Once
// the editor is hidden, the next tick turns every flush timer off.
TEST_P(PageRuleTest, SystemTickSwitchesTheFlushTimersByPage)
{
    const PageRuleCase& c = GetParam();
    session->editorOnScreen = true;
    deferred->selection().pageShown = c.page;
    deferred->systemTick();
    EXPECT_EQ(deferred->isOn(DeferredSend::FinishInTime), c.in);
    EXPECT_EQ(deferred->isOn(DeferredSend::FinishMatrixTime), c.matrix);
    EXPECT_EQ(deferred->isOn(DeferredSend::FinishDelayTime), c.delay);
    EXPECT_EQ(deferred->isOn(DeferredSend::FinishPeqTime), c.peq);
    EXPECT_EQ(deferred->isOn(DeferredSend::FinishCompLimitTime), c.comp);

    session->editorOnScreen = false;
    deferred->systemTick();
    for (int t = 0; t < DeferredSend::kFlushTimers; ++t)
        EXPECT_FALSE(deferred->isOn(DeferredSend::FlushTimer(t))) << t;
}

// The input timer runs on pages 0, 2 and 4, and page 2 adds the PEQ timer. Pages 1, 3 and 5 each
// run a single timer: matrix, delay and Comp/Limit.
INSTANTIATE_TEST_SUITE_P(Pages, PageRuleTest,
                         ::testing::Values(PageRuleCase{0, true, false, false, false, false},
                                           PageRuleCase{1, false, true, false, false, false},
                                           PageRuleCase{2, true, false, false, true, false},
                                           PageRuleCase{3, false, false, true, false, false},
                                           PageRuleCase{4, true, false, false, false, false},
                                           PageRuleCase{5, false, false, false, false, true}));

// Before any systemTick the PEQ timer is already on and the other four are off.
TEST_F(DeferredSendTest, AsCreatedOnlyThePeqTimerRuns)
{
    EXPECT_TRUE(deferred->isOn(DeferredSend::FinishPeqTime));
    EXPECT_FALSE(deferred->isOn(DeferredSend::FinishInTime));
    EXPECT_FALSE(deferred->isOn(DeferredSend::FinishMatrixTime));
    EXPECT_FALSE(deferred->isOn(DeferredSend::FinishDelayTime));
    EXPECT_FALSE(deferred->isOn(DeferredSend::FinishCompLimitTime));
}

TEST_F(DeferredSendTest, SystemTickRepeatsTheLastCommandUntilAReplyArrives)
{
    SimFaults silent;
    silent.silent = true;
    line.setFaults(silent);
    session->editorOnScreen = true;
    deferred->commands().SendOutputGain(2, 0x0276);
    // With the editor on screen, a send starts the reply watch: AwaitingReply becomes 100.
    EXPECT_EQ(session->reply.AwaitingReply, 100);
    EXPECT_EQ(drain().size(), 1u);
    // One repeat per tick (a second apart; drain() lets the repeat finish on the line).
    for (int tick = 0; tick < 3; ++tick) {
        deferred->systemTick();
        const auto repeats = drain();
        ASSERT_EQ(repeats.size(), 1u) << tick;
        EXPECT_EQ(keysOf(repeats).front(), FrameKey(22, 2, 2));
        EXPECT_EQ(repeats.front().payload.toHex(), "0276");
    }

    line.setFaults(SimFaults{});
    // This repeat is answered: ReplySeen turns 100, and the next tick finds nothing to repeat.
    deferred->systemTick(); // answered this time
    EXPECT_EQ(drain().size(), 1u);
    EXPECT_EQ(session->reply.ReplySeen, 100);
    deferred->systemTick();
    EXPECT_TRUE(drain().empty());
}

TEST_F(DeferredSendTest, NoRepeatWhileTheEditorWasHiddenOrTheFrameIsStillOnTheLine)
{
    SimFaults silent;
    silent.silent = true;
    line.setFaults(silent);
    session->editorOnScreen = false;
    deferred->commands().SendInputGain(1, 0x0258);
    // With the editor hidden the watch is not started, so the tick below repeats nothing; the one
    // drained frame is the original send.
    EXPECT_EQ(session->reply.AwaitingReply, 0);
    deferred->systemTick();
    EXPECT_EQ(drain().size(), 1u);

    session->editorOnScreen = true;
    deferred->commands().SendInputGain(1, 0x0259);
    // Still being written: not yet unanswered.
    deferred->systemTick();
    EXPECT_EQ(drain().size(), 1u);
    // By now the frame has left the line without an answer, so this tick repeats it, and the one
    // frame drained here is that repeat.
    deferred->systemTick();
    EXPECT_EQ(drain().size(), 1u);
}

TEST_F(DeferredSendTest, ResetReplyWatchStopsTheRepeat)
{
    SimFaults silent;
    silent.silent = true;
    line.setFaults(silent);
    session->editorOnScreen = true;
    deferred->commands().SendPolarity(1, 0);
    drain();
    // resetReplyWatch forgets the unanswered command, so the next tick sends nothing even though
    // the line stays silent.
    deferred->resetReplyWatch();
    deferred->systemTick();
    EXPECT_TRUE(drain().empty());
}

TEST_F(DeferredSendTest, SendPendingNowSendsEachMarkOnceForItsChannel)
{
    MatrixEdits edits(*session, *deferred);
    deferred->selection().matrixOutput = 7;
    edits.crosspoint(7, 1, 0x0200);
    edits.delay(9, 13650);
    // Each mark goes out once, for the output and channel it was marked for, and its counter is
    // cleared. The later flushes therefore send nothing, even with output 8 shown.
    deferred->sendPendingNow();
    EXPECT_FALSE(deferred->anyPending());
    deferred->selection().matrixOutput = 8;
    deferred->flushMatrix();
    deferred->flushDelay();
    const auto keys = keysOf(drain());
    // Command 24 is the delay, sent for channel 9 in both fields.
    EXPECT_EQ(keys, (std::vector<FrameKey>{{32, 1, 7}, {24, 9, 9}}));
}

// Sending the marks now (a close, a channel switch) keeps every edit's second send: what a counter
// still owes goes out on the step ticks, for the parameter and channel it was marked for, with the
// value stored at that tick.
TEST_F(DeferredSendTest, WhatSendPendingNowLeavesOwedGoesOutOnTheStepTicksForItsOwnChannel)
{
    MatrixEdits edits(*session, *deferred);
    EditorSelection& sel = deferred->selection();
    sel.matrixOutput = 7;
    sel.dynamicsChannel = 6;
    sel.peqOutput = 5;
    sel.currentBand = 2;
    sel.peqBandDialogOnScreen = true;
    edits.delay(9, 13650);
    deferred->flushDelay(); // the delay's first send is made: it owes one more
    drain();
    edits.crosspoint(7, 1, 0x0200);
    edits.dynamicsByte(6, DynamicsBlock::GateThreshold, 5);
    PeqBand band = session->store.params.peq[5][2];
    band.gain = 570;
    edits.peqBand(5, 2, band);
    ASSERT_EQ(deferred->peqBandCounter(), 2);

    deferred->sendPendingNow();
    EXPECT_FALSE(deferred->anyPending());
    EXPECT_EQ(deferred->peqBandCounter(), 0);
    const auto now = drain();
    // Four frames: the delay's second send, plus the first send of the crosspoint, the gate
    // threshold and the band.
    EXPECT_EQ(keysOf(now).size(), 4u);

    // Another output, channel and band shown by now, and a new value stored without a mark.
    sel.matrixOutput = 8;
    sel.dynamicsChannel = 2;
    sel.peqOutput = 1;
    sel.currentBand = 4;
    // This is stored without a mark; the owed crosspoint send should read it.
    session->store.params.crosspoint[7][1] = 0x0300;
    deferred->flushSteps();
    const auto owed = drain();
    std::vector<std::pair<int, int>> got; // command, channel
    for (const SimFrame& f : owed)
        got.emplace_back(f.command, f.channel);
    std::sort(got.begin(), got.end());
    // The delay is absent because its flush and sendPendingNow already made its two sends. Each of
    // the other three owes one send, and it keeps its own channel: 5, 7 and 6.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{27, 5}, {32, 7}, {42, 6}}));
    for (const SimFrame& f : owed) {
        if (f.command == 32) {
            EXPECT_EQ(f.selector, 1);
            EXPECT_EQ(f.payload.toHex(), "0300");
        }
        if (f.command == 27) {
            // The band goes out as band 2, the one it was edited on, not the current band 4.
            EXPECT_EQ(std::uint8_t(f.payload[5]) >> 4 & 0x7, 2);
        }
    }
    // Owed sends go out once: a second step tick sends nothing and leaves no step pending.
    deferred->flushSteps();
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(deferred->stepsPending());
}

TEST_F(DeferredSendTest, ALoadSendsNothingLeavesNoMarkAndRestoresTheLinkState)
{
    MatrixEdits edits(*session, *deferred);
    edits.outputGain(3, 0x0270); // an edit made before the load
    {
        LoadWithoutSending scope(*deferred);
        // Inside the scope LinkConnected is 0, so SendCommand's guard turns new frames away, while
        // SendEnabled stays 1 for frames already queued.
        EXPECT_EQ(session->link.LinkConnected, 0);
        EXPECT_EQ(session->link.SendEnabled.load(), 1); // frames already queued still go out
        edits.inputGain(2, 0x0258);                     // what a load's change event would do
        deferred->flushInputs();
    }
    // Leaving the scope puts LinkConnected back to 100, the value it had on entry.
    EXPECT_EQ(session->link.LinkConnected, 100);
    EXPECT_FALSE(deferred->anyPending());
    // Only the edit made before the load reached the unit, once, for its own output.
    EXPECT_EQ(keysOf(drain()), std::vector<FrameKey>{FrameKey(22, 3, 3)});

    session->link.LinkConnected = 0;
    {
        LoadWithoutSending scope(*deferred);
    }
    EXPECT_EQ(session->link.LinkConnected, 0); // never "restored" to connected
}

TEST_F(DeferredSendTest, ATickArrivingDuringTheCourtesyWaitIsSkipped)
{
    for (int i = 1; i <= 4; ++i)
        deferred->mark(DeferredSend::inputGainCounter(i));
    // Each SendCommand after the first waits 10 ms with frames pending; a tick of the same timer
    // fired inside that wait must not run a second flush through the same counters.
    bool nested = false;
    // The handler runs flushInputs once, from inside the outer flush's wait. If that nested call
    // went through, it would send four more frames and take every counter to 0.
    const int id = pump.addTickHandler([&](std::int64_t) {
        if (!nested && session->link.PendingFrames.load() > 0) {
            nested = true;
            deferred->flushInputs();
        }
    });
    deferred->flushInputs();
    pump.removeTickHandler(id);
    EXPECT_TRUE(nested);
    EXPECT_EQ(drain().size(), 4u);
    // Four frames and every counter at 1 show that exactly one pass ran over the counters.
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(deferred->counter(i), 1);
}

// With real clocking the ticks above come from timers of the editor's periods: the flushes every
// 300 (inputs, matrix, Comp/Limit), 350 (delay) and 450 ms (PEQ), the resend check every second,
// and the step sends of undo every 300 ms.
TEST_F(DeferredSendTest, RealClockingTicksAtTheFlushPeriodsAndEverySecond)
{
    DeferredSend timed(*session, DeferredSend::Clocking::Timers);
    std::vector<int> periods;
    for (const QTimer* t : timed.findChildren<QTimer*>())
        periods.push_back(t->interval());
    std::sort(periods.begin(), periods.end());
    // Seven timers in all. The sorted list does not say which 300 ms timer belongs to which flush,
    // so only the periods are checked.
    EXPECT_EQ(periods, (std::vector<int>{300, 300, 300, 300, 350, 450, 1000}));
}
