// The Comp/Limit page with its real flush timers and the real paced writer, against the virtual
// unit over a pseudo-terminal: what reaches the unit, read back from the unit's frame log and
// from its running settings.
#include "editor/DeferredSend.h"
#include "editor/widgets/ArrowPair.h"
#include "editor/widgets/CompLimitPage.h"
#include "editor/widgets/DelayPage.h"
#include "editor/widgets/DynamicsValueBox.h"
#include "editor/widgets/EditorWindow.h"
#include "editor/widgets/ValueBox.h"
#include "model/MatrixOperations.h"
#include "sim/UnitImage.h"
#include "support/PtyRig.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using F = DynamicsBlock::Field;

// Accepts command codes 28 to 31 and 33 to 42, which are the fourteen codes the tests below pair
// with the dynamics fields; 32 is left out, so frames under it are never counted as dynamics
// traffic.
bool isDynamicsCommand(int c)
{
    return (c >= 28 && c <= 31) || (c >= 33 && c <= 42);
}

// Runs the whole editor over the pseudo-terminal rig: the page's flush timer and the paced writer
// run on real time, so every check waits on the line instead of stepping a clock.
struct CompLimitOverPty : PtyRig, ::testing::Test {
    std::unique_ptr<EditorWindow> editor;
    CompLimitPage* page = nullptr;

    void SetUp() override
    {
        // One unit on the line, at address 1; every frame checked below carries that address and
        // every readback goes to unit(1).
        ASSERT_TRUE(startRig({1}));
        // The model has to be chosen before the window is built, because the editor takes its page
        // layout from the session's store.
        SelectDeviceModel(session->store, 11);
        editor = std::make_unique<EditorWindow>(*session);
        page = editor->findChild<CompLimitPage*>();
        ASSERT_NE(page, nullptr);
    }

    void TearDown() override { editor.reset(); }

    // The editor on the Comp/Limit page at `tab`, active, with the page's flush timer running.
    void open(int tab)
    {
        // Showing and activating the window both matter: an edit made while the editor is off
        // screen is only shown and never stored or sent.
        editor->openAt(5, tab);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        // Edits made before the deferred sender's Comp/Limit flag is on could miss the first tick,
        // so the test waits for it.
        ASSERT_TRUE(waitUntil([this] { return editor->deferred().isOn(DeferredSend::FinishCompLimitTime); }));
        // Clears the log so that traffic from opening the window is not counted by the tests.
        server.line().clearLog();
    }

    // Returns the valid frames in the order the unit received them, keeping only those whose
    // command passes the filter; frames the unit flagged invalid are dropped.
    std::vector<SimFrame> framesWhere(const std::function<bool(int)>& command)
    {
        std::vector<SimFrame> out;
        for (const SimFrame& f : server.line().frames())
            if (f.valid && command(f.command))
                out.push_back(f);
        return out;
    }
    std::vector<SimFrame> dynamicsFrames() { return framesWhere(isDynamicsCommand); }

    // A byte of output `output`'s dynamics in the unit's running settings, by command code.
    int unitDynamics(int output, int command)
    {
        int value = -1;
        server.withLine([&](SimLine& line) {
            // The byte sits at the output's block start plus the offset that UnitImage gives for
            // the command code; 1-based output numbers are passed straight to outputBlock.
            value = line.unit(1)->running()[std::size_t(UnitImage::outputBlock(output) +
                                                        UnitImage::dynamicsOffset(std::uint8_t(command)))];
        });
        return value;
    }

    // This is the editor's copy of the settings; writing it before open() decides what the page
    // loads.
    DynamicsBlock& block(int channel) { return session->store.params.dynamics[std::size_t(channel)]; }

    // Select-all makes the typed text replace the old entry instead of being added to it, and
    // Return commits the entry.
    void typeInto(QWidget* w, const QString& text)
    {
        w->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(w->hasFocus());
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            spin->selectAll();
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->selectAll();
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Return);
    }
    void clickUp(int field) { QTest::mouseClick(page->arrows(field)->upButton(), Qt::LeftButton); }
    void clickDown(int field) { QTest::mouseClick(page->arrows(field)->downButton(), Qt::LeftButton); }
};

// Fourteen edits made between two ticks must still go out in one fixed field order rather than in
// the order they were made. The whole sequence must be sent twice over, always to the shown
// channel.
TEST_F(CompLimitOverPty, EveryChangeGoesToTheShownChannelInVisitingOrderTwice)
{
    open(2); // CH3
    editor->revealHoldRow();

    // Changed in the reverse of the visiting order, all before the next tick.
    QComboBox* gate = page->list(F::GateThreshold);
    gate->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(gate, Qt::Key_Down);                          // 42: 3
    clickUp(F::GateRelease);                                      // 41: 101
    typeInto(page->valueBox(F::GateAttack), "5");                 // 40: 78
    clickUp(F::CompressorBoost);                                  // 39: 1
    typeInto(page->valueBox(F::CompressorRatio), "32");           // 38: 31
    typeInto(page->thresholdText(F::CompressorThreshold), "-23"); // 37: 2
    typeInto(page->valueBox(F::CompressorRelease), "150");        // 36: 63
    clickDown(F::CompressorAttack);                               // 35: 59
    clickUp(F::LimiterHold);                                      // 30: 1
    typeInto(page->thresholdText(F::LimiterThreshold), "-20");    // 33: 67
    clickUp(F::LimiterRelease);                                   // 31: 61
    typeInto(page->valueBox(F::LimiterAttack), "45");             // 29: 38
    QTest::mouseClick(page->compressorSwitch(), Qt::LeftButton);  // 34: 0x80 (was lit at 0x00)
    QTest::mouseClick(page->limiterSwitch(), Qt::LeftButton);     // 28: 0x80

    // The order the unit must receive: the two switches first, then the limiter, then the
    // compressor, then the gate. Each value is the code that the commented edit above produces.
    const std::vector<std::pair<int, int>> expected{{28, 0x80}, {34, 0x80}, {29, 38},  {31, 61}, {33, 67},
                                                    {30, 1},    {35, 59},   {36, 63},  {37, 2},  {38, 31},
                                                    {39, 1},    {40, 78},   {41, 101}, {42, 3}};
    // foldRepeats is applied before counting, so the wait ends once each of the fourteen frames
    // has appeared twice after folding.
    ASSERT_TRUE(waitUntil([&] { return foldRepeats(dynamicsFrames()).size() >= 2 * expected.size(); }))
        << foldRepeats(dynamicsFrames()).size() << " frames";
    // Waiting two more ticks proves that the sender stops after the second copy.
    pump.wait(700); // two more ticks: nothing further
    const auto frames = foldRepeats(dynamicsFrames());
    ASSERT_EQ(frames.size(), 2 * expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // The i % size index checks the second pass against the same list, so both copies must
        // keep the same order.
        const auto [command, value] = expected[i % expected.size()];
        EXPECT_EQ(frames[i].command, command) << i;
        EXPECT_EQ(frames[i].address, 1) << i;
        EXPECT_EQ(frames[i].channel, 3) << i;
        EXPECT_EQ(frames[i].selector, 3) << i;
        ASSERT_EQ(frames[i].payload.size(), 1) << i;
        EXPECT_EQ(std::uint8_t(frames[i].payload[0]), value) << i;
    }
    for (const auto& [command, value] : expected) {
        EXPECT_EQ(unitDynamics(3, command), value) << command;
        // Outputs 2 and 4 are only compared with each other, since neither of them is edited here.
        EXPECT_EQ(unitDynamics(2, command), unitDynamics(4, command)) << "neighbours untouched, " << command;
    }
}

// A dynamics edit is followed, while its second copy is still pending, by a delay edit on another
// page for output 7. Neither edit may take the other's channel.
TEST_F(CompLimitOverPty, DynamicsThenDelayWithinASecondEachGoesToItsOwnChannel)
{
    open(2); // CH3
    const int attackOn7Before = unitDynamics(7, 35);
    clickUp(F::CompressorAttack); // 61 on CH3
    // Waiting for the first command-35 frame makes sure the Delay edit lands between the two
    // copies.
    ASSERT_TRUE(waitUntil([this] { return !framesWhere([](int c) { return c == 35; }).empty(); }));

    // The next tick of the Comp/Limit timer still has the second copy to send while the Delay
    // page's edit for output 7 waits for its own ticks.
    editor->pages()->setCurrentIndex(3);
    typeInto(editor->delayPage()->valueBox(7), "100");

    ASSERT_TRUE(waitUntil([this] { return framesWhere([](int c) { return c == 24; }).size() >= 2; }));
    pump.wait(500);
    const auto dynamics = framesWhere([](int c) { return c == 35; });
    ASSERT_FALSE(dynamics.empty());
    // At most two frames after folding: one or both copies of the attack edit, and never a third
    // one.
    EXPECT_LE(foldRepeats(dynamics).size(), 2u);
    for (const SimFrame& f : dynamics) {
        EXPECT_EQ(f.channel, 3);
        EXPECT_EQ(f.selector, 3);
        EXPECT_EQ(std::uint8_t(f.payload[0]), 61);
    }
    // Any frame on output 7 that is not a delay frame would mean the dynamics edit went to the
    // wrong channel.
    for (const SimFrame& f : framesWhere([](int) { return true; }))
        if (f.channel == 7) {
            EXPECT_EQ(f.command, 24) << "a frame other than the delay went to output 7";
        }
    const auto delays = framesWhere([](int c) { return c == 24; });
    for (const SimFrame& f : delays) {
        EXPECT_EQ(f.channel, 7);
        // The delay payload is checked against a fixed three bytes; the unit's readback below must
        // come out as the word 1000 for output 7.
        EXPECT_EQ(f.payload, QByteArray::fromHex("0003e8"));
    }
    EXPECT_EQ(unitDynamics(3, 35), 61);
    EXPECT_EQ(unitDynamics(7, 35), attackOn7Before);
    int delay3 = -1, delay7 = -1;
    server.withLine([&](SimLine& line) {
        delay3 = UnitImage::word(line.unit(1)->running(), UnitImage::outputBlock(3) + UnitImage::kDelay);
        delay7 = UnitImage::word(line.unit(1)->running(), UnitImage::outputBlock(7) + UnitImage::kDelay);
    });
    EXPECT_EQ(delay3, 0);
    EXPECT_EQ(delay7, 1000);
}

// Switching to a channel loads its bytes into the controls, but none of that may mark a field
// dirty or put a frame on the line.
TEST_F(CompLimitOverPty, LoadingAChannelSendsNothingAndLeavesNoMarks)
{
    // Fourteen bytes, one per field. The test checks only the compressor attack text, 0.25ms, to
    // prove the load took place.
    block(5).bytes = {0x80, 0x00, 10, 100, 5, 9, 2, 60, 3, 33, 6, 127, 0, 28};
    open(2);
    QTabBar* tabs = editor->channelTabs(5);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(4).center());
    ASSERT_EQ(editor->shownChannel(5), 5);
    EXPECT_EQ(page->valueBox(F::CompressorAttack)->text(), QStringLiteral("0.25ms"));
    // These fourteen counters are the dynamics dirty counters; every one must stay zero after the
    // load.
    for (int c = 113; c <= 126; ++c)
        EXPECT_EQ(editor->deferred().counter(c), 0) << c;
    pump.wait(800); // at least two ticks of the page's timer
    EXPECT_EQ(server.line().frameCount(), 0u);
    for (int c = 113; c <= 126; ++c)
        EXPECT_EQ(editor->deferred().counter(c), 0) << c;
    EXPECT_EQ(session->link.LinkConnected, 100);

    // The line is live: an edit after the load goes out, to the loaded channel.
    clickUp(F::GateRelease);
    // The edit must still reach the line twice. GateRelease goes from 0 to 1, sent to channel 5,
    // which the tab click made the shown channel.
    ASSERT_TRUE(waitUntil([this] { return framesWhere([](int c) { return c == 41; }).size() >= 2; }));
    for (const SimFrame& f : framesWhere([](int c) { return c == 41; })) {
        EXPECT_EQ(f.channel, 5);
        EXPECT_EQ(std::uint8_t(f.payload[0]), 1);
    }
}

// While the hold row is hidden, no route may change the hold byte: arrow clicks, list activations
// and timer ticks all leave it alone. Once the hot key shows the row, it behaves like any other
// row.
TEST_F(CompLimitOverPty, HoldByteNeverChangesWhileItsRowIsHidden)
{
    block(3)[F::LimiterHold] = 4;
    server.withLine([](SimLine& line) {
        line.unit(1)->running()[std::size_t(UnitImage::outputBlock(3) + UnitImage::kLimiterHold)] = 4;
    });
    open(2);
    ASSERT_FALSE(page->holdRowShown());
    // These clicks call click() directly, because a hidden button cannot take a mouse click.
    page->arrows(F::LimiterHold)->upButton()->click();
    page->arrows(F::LimiterHold)->upButton()->click();
    emit page->list(F::LimiterHold)->activated(8);
    // The release edit gives a frame to wait for, which proves that ticks did run while the hold
    // byte stayed unsent.
    clickUp(F::LimiterRelease);
    ASSERT_TRUE(waitUntil([this] { return framesWhere([](int c) { return c == 31; }).size() >= 2; }));
    pump.wait(700);
    EXPECT_TRUE(framesWhere([](int c) { return c == 30; }).empty());
    EXPECT_EQ(block(3)[F::LimiterHold], 4);
    // The unit's byte is checked too, not just the editor's store, because both start at 4.
    EXPECT_EQ(unitDynamics(3, 30), 4);

    // Ctrl+Shift+Alt+L is the key that reveals the hold row.
    QTest::keyClick(editor.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    ASSERT_TRUE(page->holdRowShown());
    clickUp(F::LimiterHold);
    ASSERT_TRUE(waitUntil([this] { return framesWhere([](int c) { return c == 30; }).size() >= 2; }));
    for (const SimFrame& f : framesWhere([](int c) { return c == 30; })) {
        EXPECT_EQ(f.channel, 3);
        // One step up from 4 gives 5 on both copies.
        EXPECT_EQ(std::uint8_t(f.payload[0]), 5);
    }
    EXPECT_EQ(unitDynamics(3, 30), 5);
}

} // namespace
