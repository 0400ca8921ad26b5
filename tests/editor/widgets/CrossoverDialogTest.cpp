// The crossover dialog under the offscreen platform, on the in-process virtual line: ranges that
// follow the other side, typed values, what is stored, marked and sent at once, undo.
#include "support/XoverFixture.h"

#include "model/MatrixTexts.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

// Opens one side of the crossover dialog. A side of 1 clicks the high-pass frequency panel and any
// other value clicks the low-pass panel. It clears the line log afterwards, so later sent()
// lookups see only frames caused by the test's own actions, not by opening.
struct CrossoverDialogTest : XoverFixture {
    CrossoverDialog* dialog = nullptr;

    void openSide(int o, int side)
    {
        openXover(o);
        QTest::mouseClick(side == 1 ? page->highPassFrequencyPanel() : page->lowPassFrequencyPanel(), Qt::LeftButton);
        dialog = parts->crossoverDialog();
        showDialog(dialog);
        line.clearLog();
    }
};

} // namespace

// With the low-pass frequency at 300, the high-pass slider ends at 300 rather than at its own top.
// A move to that end is stored at once and marks the high-pass side with a counter of 2.
TEST_F(CrossoverDialogTest, HighPassSliderStopsAtTheLowPassFrequency)
{
    crossover(1).lowPassFrequency = 300;
    openSide(1, 1);
    QSlider* hp = dialog->highPassSlider();
    EXPECT_EQ(hp->minimum(), 0);
    EXPECT_EQ(hp->maximum(), 300);
    EXPECT_EQ(dialog->lowerLimitLabel()->text(), QStringLiteral("10Hz"));
    EXPECT_EQ(dialog->upperLimitLabel()->text(), CrossoverFrequencyText(300));
    hp->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(hp, Qt::Key_End);
    EXPECT_EQ(hp->value(), 300);
    EXPECT_EQ(crossover(1).highPassFrequency, 300);
    EXPECT_EQ(editor->deferred().highPassCounter(), 2);
    // The value box follows the slider, using the same text formatter as the upper-limit label.
    EXPECT_EQ(dialog->frequencyBox()->text(), CrossoverFrequencyText(300));
}

TEST_F(CrossoverDialogTest, LowPassRangeFollowsTheHighPassFrequency)
{
    struct Case {
        int highPass;
        int start;
    };
    openXover(1);
    // The lowest low-pass position follows the high-pass frequency. Going by these cases, it is
    // held at 65 from below (10 gives 65) and at 385 from above (390 gives 385), while the
    // lower-limit label still shows the stored high-pass value.
    for (const Case& c : {Case{390, 385}, Case{100, 100}, Case{10, 65}}) {
        // Set after the page load: 390 comes only from a loaded image, which the next curve
        // drawing clamps to 383.
        crossover(1).highPassFrequency = c.highPass;
        QTest::mouseClick(page->lowPassFrequencyPanel(), Qt::LeftButton);
        dialog = parts->crossoverDialog();
        showDialog(dialog);
        EXPECT_EQ(dialog->lowPassSlider()->minimum(), c.start) << c.highPass;
        EXPECT_EQ(dialog->lowPassSlider()->maximum(), 394) << c.highPass;
        EXPECT_EQ(dialog->upperLimitLabel()->text(), QStringLiteral("20KHz"));
        EXPECT_EQ(dialog->lowerLimitLabel()->text(), CrossoverFrequencyText(c.highPass));
        // Opening a side edits nothing, even where the stored value lies beyond the slider.
        EXPECT_EQ(crossover(1).highPassFrequency, c.highPass);
        EXPECT_EQ(editor->deferred().lowPassCounter(), 0);
        // Closed so the next case reopens the dialog through the panel click and recomputes the
        // range.
        dialog->close();
    }
}

// Typed text is turned into a slider position, stored, marked and shown again in the box's own
// format. Typing 5 on the high-pass side lands on position 35, not on the slider's minimum 0.
TEST_F(CrossoverDialogTest, TypedFrequencies)
{
    openSide(1, 2);
    typeInto(dialog->frequencyBox(), "2k");
    EXPECT_EQ(dialog->lowPassSlider()->value(), 274);
    EXPECT_EQ(crossover(1).lowPassFrequency, 274);
    EXPECT_EQ(dialog->frequencyBox()->text(), QStringLiteral("2.0KHz"));
    EXPECT_EQ(editor->deferred().lowPassCounter(), 2);

    QTest::mouseClick(dialog->highPassButton(), Qt::LeftButton);
    typeInto(dialog->frequencyBox(), "5");
    EXPECT_EQ(dialog->highPassSlider()->value(), 35);
    EXPECT_EQ(crossover(1).highPassFrequency, 35);
    EXPECT_EQ(dialog->frequencyBox()->text(), QStringLiteral("19.7Hz"));

    // The counters are zeroed first, so the check on the unreadable text "fast" sees only marks
    // that this typing would cause.
    editor->deferred().clearCrossoverCounters();
    typeInto(dialog->frequencyBox(), "fast");
    EXPECT_EQ(crossover(1).highPassFrequency, 35);
    EXPECT_EQ(editor->deferred().highPassCounter(), 0);
    // Text that cannot be read changes nothing, and the box goes back to the stored frequency.
    EXPECT_EQ(dialog->frequencyBox()->text(), QStringLiteral("19.7Hz"));
}

TEST_F(CrossoverDialogTest, SlopeChoiceStoresTheShownSidesType)
{
    // The fields go in this order: low-pass frequency, high-pass frequency, low-pass type,
    // high-pass type. A shared slope list of 28 entries shows the type of whichever side is open.
    crossover(1) = CrossoverSettings{394, 0, 24, 19};
    openSide(1, 2);
    EXPECT_EQ(dialog->slopeList()->currentIndex(), 24);
    EXPECT_EQ(dialog->slopeList()->count(), 28);
    dialog->slopeList()->setFocus(Qt::TabFocusReason);
    // One step down writes 25 into the low-pass type only. Only the low-pass side is marked.
    QTest::keyClick(dialog->slopeList(), Qt::Key_Down);
    EXPECT_EQ(crossover(1).lowPassType, 25);
    EXPECT_EQ(crossover(1).highPassType, 19);
    EXPECT_EQ(editor->deferred().lowPassCounter(), 2);
    EXPECT_EQ(editor->deferred().highPassCounter(), 0);
}

// A frame takes the stored type of its own side, not the type the slope list shows. Commands 25
// and 26 carry the high-pass and low-pass side.
TEST_F(CrossoverDialogTest, FlushSendsEachSideWithItsOwnStoredType)
{
    crossover(1) = CrossoverSettings{394, 100, 24, 19};
    openSide(1, 2); // the slope list shows the low-pass type
    ASSERT_EQ(dialog->slopeList()->currentIndex(), 24);
    // A high-pass change still marked while the low-pass side is shown.
    editor->deferred().markHighPass();
    QSlider* lp = dialog->lowPassSlider();
    lp->setFocus(Qt::MouseFocusReason);
    // Moves the low-pass position from 394 to 393.
    QTest::keyClick(lp, Qt::Key_Left);
    // Two flushes, one frame per marked side on each, match a counter of 2.
    editor->deferred().flushPeq();
    editor->deferred().flushPeq();
    const auto highPass = sent(25);
    const auto lowPass = sent(26);
    ASSERT_EQ(highPass.size(), 2u);
    for (const SimFrame& f : highPass)
        EXPECT_EQ(f.payload, QByteArray::fromHex("140064")); // 12dB Butterworth + 1, index 100
    ASSERT_EQ(lowPass.size(), 2u);
    for (const SimFrame& f : lowPass)
        EXPECT_EQ(f.payload, QByteArray::fromHex("190189")); // 24dB Link_Riley + 1, index 393
}

// Pressing the other side's button sends the still-marked high-pass side once at once and zeroes
// its counter. The list then shows the low-pass type 24.
TEST_F(CrossoverDialogTest, SwitchingSidesSendsWhatIsStillMarked)
{
    crossover(1) = CrossoverSettings{394, 100, 24, 19};
    openSide(1, 1);
    QSlider* hp = dialog->highPassSlider();
    hp->setFocus(Qt::MouseFocusReason);
    // Moves the high-pass position from 100 to 101.
    QTest::keyClick(hp, Qt::Key_Right);
    ASSERT_EQ(editor->deferred().highPassCounter(), 2);
    QTest::mouseClick(dialog->lowPassButton(), Qt::LeftButton);
    EXPECT_EQ(editor->deferred().highPassCounter(), 0);
    const auto frames = sent(25);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, QByteArray::fromHex("140065"));
    EXPECT_EQ(dialog->slopeList()->currentIndex(), 24);
}

// Leaving the box by a focus change commits the text just as Enter does.
TEST_F(CrossoverDialogTest, FrequencyLeftWithoutEnterIsStoredAndMarked)
{
    openSide(1, 2);
    dialog->frequencyBox()->setFocus(Qt::MouseFocusReason);
    dialog->frequencyBox()->selectAll();
    QTest::keyClicks(dialog->frequencyBox(), "2k");
    dialog->slopeList()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(crossover(1).lowPassFrequency, 274);
    EXPECT_EQ(dialog->lowPassSlider()->value(), 274);
    EXPECT_EQ(editor->deferred().lowPassCounter(), 2);
}

TEST_F(CrossoverDialogTest, HidingSendsWhatIsStillMarked)
{
    crossover(1) = CrossoverSettings{394, 100, 24, 19};
    openSide(1, 1);
    typeInto(dialog->frequencyBox(), "2k");
    ASSERT_EQ(editor->deferred().highPassCounter(), 2);
    // Hiding sends the marked side once at once and zeroes its counter.
    dialog->hide();
    EXPECT_EQ(editor->deferred().highPassCounter(), 0);
    const auto frames = sent(25);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, QByteArray::fromHex("140112")); // 12dB Butterworth + 1, index 274
}

// After Done, three 300 ms waits with a step flush each leave time for any later sends. The unit
// still sees exactly two copies, both on channel 4.
TEST_F(CrossoverDialogTest, AFrequencyTypedJustBeforeDoneGoesOutTwice)
{
    crossover(4) = CrossoverSettings{394, 100, 24, 19};
    openSide(4, 1);
    typeInto(dialog->frequencyBox(), "2k");
    ASSERT_EQ(editor->deferred().highPassCounter(), 2);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    ASSERT_FALSE(dialog->isVisible());
    for (int t = 0; t < 3; ++t) {
        pump.waitFor(300);
        editor->deferred().flushSteps();
    }
    const auto frames = sent(25);
    ASSERT_EQ(frames.size(), 2u);
    for (const SimFrame& f : frames) {
        EXPECT_EQ(f.channel, 4);
        EXPECT_EQ(f.payload, QByteArray::fromHex("140112"));
    }
}

// Ctrl+Z in the value box acts on the edit history rather than on the box's own text. It restores
// 100, moves the slider back and keeps the dialog open.
TEST_F(CrossoverDialogTest, UndoActsInTheDialogAndItShowsTheFrequency)
{
    crossover(1) = CrossoverSettings{394, 100, 24, 19};
    openSide(1, 1);
    typeInto(dialog->frequencyBox(), "2k");
    ASSERT_EQ(crossover(1).highPassFrequency, 274);
    QTest::keyClick(dialog->frequencyBox(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(crossover(1).highPassFrequency, 100);
    EXPECT_EQ(dialog->highPassSlider()->value(), 100);
    EXPECT_TRUE(dialog->isVisible());
}
