// The PEQ band dialog under the offscreen platform, on the in-process virtual line: ranges, the
// 400 ms layout, typed values, what is stored, marked and sent at once, undo and redo.
#include "support/XoverFixture.h"

#include "editor/widgets/EditHistory.h"
#include "editor/widgets/HighlightColour.h"
#include "model/MatrixTexts.h"
#include "model/ValueCodes.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

struct PeqDialogTest : XoverFixture {
    PeqBandDialog* dialog = nullptr;

    // The band dialog for band b of output o, opened from the band's frequency panel.
    void openBand(int o, int b)
    {
        openXover(o);
        QTest::mouseClick(page->frequencyPanel(b), Qt::LeftButton);
        dialog = parts->peqBandDialog();
        showDialog(dialog);
        line.clearLog();
    }

    // The operator steps through the list with the arrow keys; every step is a choice. Returns
    // the number of steps.
    int chooseType(int type)
    {
        QComboBox* list = dialog->typeList();
        list->setFocus(Qt::TabFocusReason);
        int steps = 0;
        while (list->currentIndex() != type && steps < 4) {
            QTest::keyClick(list, list->currentIndex() < type ? Qt::Key_Down : Qt::Key_Up);
            ++steps;
        }
        return steps;
    }

    // Waits up to `ms` of real time (the layout timer is a real timer) for `condition`.
    template <class F>
    bool within(int ms, F condition)
    {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(5);
        }
        return true;
    }
};

} // namespace

TEST_F(PeqDialogTest, OpensOnTheBandWithoutEditingIt)
{
    band(1, 2) = PeqBand{100, 610, 30, 0, 2, 0x00};
    openBand(1, 2);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("PEQ Filter Settings "));
    EXPECT_TRUE(dialog->bandButton(2)->isChecked());
    EXPECT_EQ(dialog->frequencySlider()->value(), 100);
    EXPECT_EQ(dialog->frequencyBox()->text(), PeqFrequencyText(100) + QStringLiteral("Hz"));
    EXPECT_EQ(dialog->gainSlider()->value(), 610);
    EXPECT_EQ(dialog->gainBox()->text(), QStringLiteral("1.0dB"));
    EXPECT_EQ(dialog->qSlider()->value(), 30);
    EXPECT_EQ(dialog->qBox()->text(), QStringLiteral("5.0"));
    EXPECT_FALSE(dialog->bypassSwitch()->isChecked());
    EXPECT_TRUE(dialog->bypassSwitch()->hasFocus());
    // Gain not at 0 dB: the type cannot be switched.
    EXPECT_FALSE(dialog->typeList()->isEnabled());
    EXPECT_EQ(dialog->typeHint()->text(), QStringLiteral("Gain must be at 0dB to switch Filter"));
    EXPECT_EQ(dialog->qLowLabel()->text(), QStringLiteral("Low"));
    EXPECT_EQ(dialog->qHighLabel()->text(), QStringLiteral("High"));
    EXPECT_EQ(dialog->frequencySlider()->minimum(), 0);
    EXPECT_EQ(dialog->frequencySlider()->maximum(), 359);
    EXPECT_EQ(dialog->qSlider()->minimum(), 4);
    EXPECT_EQ(dialog->qSlider()->maximum(), 104);
    EXPECT_EQ(dialog->gainSlider()->minimum(), 480);
    EXPECT_EQ(dialog->gainSlider()->maximum(), 720);
    // Loading changed nothing and marked nothing.
    EXPECT_EQ(band(1, 2).frequency, 100);
    EXPECT_EQ(editor->deferred().peqBandCounter(), 0);
    EXPECT_TRUE(editor->deferred().selection().peqBandDialogOnScreen);
    dialog->close();
    EXPECT_FALSE(editor->deferred().selection().peqBandDialogOnScreen);
}

TEST_F(PeqDialogTest, SlidersEditOnlyWithTheFocus)
{
    openBand(1, 1);
    dialog->frequencySlider()->setValue(150); // not the operator: the bypass switch has the focus
    EXPECT_EQ(band(1, 1).frequency, 203);
    EXPECT_EQ(editor->deferred().peqBandCounter(), 0);
    EXPECT_EQ(dialog->frequencyBox()->text(), PeqFrequencyText(150) + "Hz");

    dialog->gainSlider()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(dialog->gainSlider(), Qt::Key_Right);
    EXPECT_EQ(band(1, 1).gain, 601);
    EXPECT_EQ(editor->deferred().peqBandCounter(), 2);
    EXPECT_TRUE(HighlightColour::isAqua(dialog->gainBox()));
    EXPECT_EQ(page->curveCountdown(), CurveRedrawCountdown::kShort);
    EXPECT_EQ(band(1, 1).band, 1);
}

TEST_F(PeqDialogTest, SetZeroDbSendsAtOnceAndEnablesTheTypeListWithin400ms)
{
    band(1, 1).gain = 610;
    openBand(1, 1);
    ASSERT_FALSE(dialog->typeList()->isEnabled());
    QTest::mouseClick(dialog->zeroGainButton(), Qt::LeftButton);
    EXPECT_EQ(band(1, 1).gain, 600);
    EXPECT_EQ(dialog->gainSlider()->value(), 600);
    EXPECT_EQ(editor->deferred().peqBandCounter(), 0); // sent at once, not marked
    EXPECT_TRUE(within(450, [&] { return dialog->typeList()->isEnabled(); }));
    const auto frames = sent(27);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload.mid(2, 2), QByteArray::fromHex("0258"));
}

TEST_F(PeqDialogTest, TypeChoiceStartsAtOneKilohertzSendsAndSetsTheLayout)
{
    band(2, 3).frequency = 50;
    openBand(2, 3);
    chooseType(1); // HISHELF
    EXPECT_EQ(band(2, 3).type, 1);
    EXPECT_EQ(band(2, 3).frequency, 203);
    EXPECT_EQ(dialog->frequencySlider()->value(), 203);
    EXPECT_EQ(dialog->frequencySlider()->minimum(), 203);
    EXPECT_EQ(dialog->frequencySlider()->maximum(), 359);
    EXPECT_EQ(dialog->frequencyLowLabel()->text(), QStringLiteral("1KHz"));
    EXPECT_EQ(dialog->frequencyHighLabel()->text(), QStringLiteral("20.2KHz"));
    EXPECT_FALSE(dialog->qSlider()->isVisible());
    EXPECT_FALSE(dialog->qBox()->isVisible());
    EXPECT_TRUE(dialog->gainSlider()->isVisible());
    EXPECT_EQ(page->curveCountdown(), CurveRedrawCountdown::kLong);
    auto frames = sent(27);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].channel, 2);
    EXPECT_EQ(frames[0].payload.left(2), QByteArray::fromHex("00ee")); // 203 + 35
    EXPECT_EQ(std::uint8_t(frames[0].payload[5]), 0x80 + 16 * 3 + 1);

    line.clearLog();
    int steps = chooseType(2); // LOSHELF
    EXPECT_EQ(dialog->frequencySlider()->minimum(), 0);
    EXPECT_EQ(dialog->frequencySlider()->maximum(), 203);
    EXPECT_EQ(dialog->frequencyLowLabel()->text(), QStringLiteral("19.7Hz"));
    EXPECT_EQ(dialog->frequencyHighLabel()->text(), QStringLiteral("1KHz"));

    steps += chooseType(3); // ALLPASS: neither gain nor Q
    EXPECT_FALSE(dialog->gainSlider()->isVisible());
    EXPECT_FALSE(dialog->gainBox()->isVisible());
    EXPECT_FALSE(dialog->zeroGainButton()->isVisible());
    EXPECT_FALSE(dialog->qSlider()->isVisible());
    EXPECT_EQ(dialog->gainSlider()->value(), 600);
    EXPECT_EQ(dialog->frequencySlider()->maximum(), 359);

    steps += chooseType(0); // PEQ: everything back
    EXPECT_TRUE(dialog->gainSlider()->isVisible());
    EXPECT_TRUE(dialog->qSlider()->isVisible());
    EXPECT_EQ(int(sent(27).size()), steps); // one frame per choice
}

TEST_F(PeqDialogTest, BypassSwitchSendsTheBandAtOnce)
{
    openBand(1, 5);
    ASSERT_TRUE(dialog->bypassSwitch()->isChecked());
    QTest::mouseClick(dialog->bypassSwitch(), Qt::LeftButton);
    EXPECT_EQ(band(1, 5).flags, 0x00);
    EXPECT_EQ(page->curveCountdown(), CurveRedrawCountdown::kLong);
    const auto frames = sent(27);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(std::uint8_t(frames[0].payload[5]), 16 * 5);
}

TEST_F(PeqDialogTest, TypedQ)
{
    openBand(1, 1);
    typeInto(dialog->qBox(), "3.3");
    EXPECT_EQ(dialog->qSlider()->value(), 21);
    EXPECT_EQ(dialog->qBox()->text(), QStringLiteral("3.2"));
    EXPECT_EQ(band(1, 1).q, 21);
    EXPECT_EQ(editor->deferred().peqBandCounter(), 2);
    EXPECT_EQ(page->curveCountdown(), CurveRedrawCountdown::kLong);

    editor->deferred().clearPeqBandCounter();
    // Beyond the range nothing is stored, and the box and the slider stay on the stored Q: they
    // never show a value the band does not have.
    typeInto(dialog->qBox(), "200");
    EXPECT_EQ(dialog->qSlider()->value(), 21);
    EXPECT_EQ(dialog->qBox()->text(), QStringLiteral("3.2"));
    EXPECT_EQ(band(1, 1).q, 21);
    EXPECT_EQ(editor->deferred().peqBandCounter(), 0);
    typeInto(dialog->qBox(), "0.1");
    EXPECT_EQ(dialog->qSlider()->value(), 21);
    EXPECT_EQ(dialog->qBox()->text(), QStringLiteral("3.2"));
    EXPECT_EQ(band(1, 1).q, 21);
    typeInto(dialog->qBox(), "128");
    EXPECT_EQ(band(1, 1).q, 104);
    typeInto(dialog->qBox(), "abc"); // unreadable: the box shows the slider again
    EXPECT_EQ(dialog->qBox()->text(), QStringLiteral("128"));
    EXPECT_EQ(band(1, 1).q, 104);
}

TEST_F(PeqDialogTest, TypedFrequencyAndGain)
{
    openBand(1, 1);
    struct Case {
        const char* text;
        int index;
    };
    for (const Case& c :
         {Case{"5", 0}, Case{"2k", 239}, Case{"30k", 359}, Case{"1.02KHz", 204}, Case{"15", 0}, Case{"19.7", 0}}) {
        editor->deferred().clearPeqBandCounter();
        typeInto(dialog->frequencyBox(), QString::fromLatin1(c.text));
        EXPECT_EQ(dialog->frequencySlider()->value(), c.index) << c.text;
        EXPECT_EQ(band(1, 1).frequency, c.index) << c.text;
        // A typed value is an edit also when the slider stays where it was ("19.7" after "15").
        EXPECT_EQ(editor->deferred().peqBandCounter(), 2) << c.text;
    }
    editor->deferred().clearPeqBandCounter();
    typeInto(dialog->frequencyBox(), "Hz");
    EXPECT_EQ(dialog->frequencyBox()->text(), QStringLiteral("19.7Hz"));
    EXPECT_EQ(editor->deferred().peqBandCounter(), 0);

    typeInto(dialog->gainBox(), "-3dB");
    EXPECT_EQ(dialog->gainSlider()->value(), 570);
    EXPECT_EQ(band(1, 1).gain, 570);
    EXPECT_EQ(dialog->gainBox()->text(), QStringLiteral("-3.0dB"));
    typeInto(dialog->gainBox(), "40");
    EXPECT_EQ(band(1, 1).gain, 720);
    // A slider moved afterwards by a load is no edit: the typed flag was used up.
    dialog->frequencySlider()->setValue(10);
    EXPECT_EQ(band(1, 1).frequency, 0);
}

TEST_F(PeqDialogTest, SwitchingBandsSendsWhatIsStillMarked)
{
    openBand(3, 1);
    dialog->frequencySlider()->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(dialog->frequencySlider(), Qt::Key_Right);
    ASSERT_EQ(editor->deferred().peqBandCounter(), 2);
    QTest::mouseClick(dialog->bandButton(4), Qt::LeftButton);
    EXPECT_EQ(dialog->band(), 4);
    EXPECT_TRUE(dialog->bandButton(4)->isChecked());
    EXPECT_EQ(editor->deferred().peqBandCounter(), 0);
    const auto frames = sent(27);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(std::uint8_t(frames[0].payload[5]) >> 4 & 0x7, 1); // band 1 with its new frequency
    EXPECT_EQ(frames[0].payload.left(2), QByteArray::fromHex("00ef"));
}

// Switching to a band loads it within the frequency range of its own type, whatever the band
// shown before was: the slider, the box and the band agree, and the operator's next step starts
// from the band's own frequency. Both ways into a band: its button, or closing the dialog and
// opening it again from the page.
TEST_F(PeqDialogTest, ABandAfterAShelfBandShowsItsOwnFrequency)
{
    struct Case {
        int shelfType;
        int shelfFrequency;
        int peqFrequency;
        bool reopen;
    };
    for (const Case& c :
         {Case{2, 100, 300, false}, Case{1, 250, 100, false}, Case{1, 250, 100, true}, Case{2, 100, 300, true}}) {
        SCOPED_TRACE(testing::Message() << "shelf type " << c.shelfType << (c.reopen ? ", reopened" : ""));
        band(1, 1) = PeqBand{c.shelfFrequency, 600, 20, std::uint8_t(c.shelfType), 1, 0x00};
        band(1, 2) = PeqBand{c.peqFrequency, 600, 20, 0, 2, 0x00};
        openBand(1, 1);
        ASSERT_EQ(dialog->frequencySlider()->value(), c.shelfFrequency);
        if (c.reopen) {
            QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
            QTest::mouseClick(page->frequencyPanel(2), Qt::LeftButton);
            showDialog(dialog);
        } else {
            QTest::mouseClick(dialog->bandButton(2), Qt::LeftButton);
        }
        ASSERT_EQ(dialog->band(), 2);
        EXPECT_EQ(dialog->frequencySlider()->value(), c.peqFrequency);
        EXPECT_EQ(dialog->frequencyBox()->text(), PeqFrequencyText(c.peqFrequency) + QStringLiteral("Hz"));
        EXPECT_EQ(band(1, 2).frequency, c.peqFrequency);
        EXPECT_EQ(editor->deferred().peqBandCounter(), 0);
        dialog->frequencySlider()->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(dialog->frequencySlider(), Qt::Key_Right);
        EXPECT_EQ(band(1, 2).frequency, c.peqFrequency + 1);
        QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    }
}

// A typed gain far beyond the range is clamped as a number first: it lands on the end of the
// range it points to, never wraps around to the other end.
TEST_F(PeqDialogTest, TypedGainBeyondAnyRangeLandsOnItsEnd)
{
    openBand(1, 1);
    struct Case {
        const char* text;
        int code;
    };
    for (const Case& c : {Case{"99999999999", 720}, Case{"-99999999999", 480}, Case{"214748364.8", 720},
                          Case{"-214748364.9", 480}, Case{"12.04", 720}}) {
        typeInto(dialog->gainBox(), QString::fromLatin1(c.text));
        EXPECT_EQ(dialog->gainSlider()->value(), c.code) << c.text;
        EXPECT_EQ(band(1, 1).gain, c.code) << c.text;
        EXPECT_EQ(dialog->gainBox()->text(), QString::number(LevelDbOf(c.code), 'f', 1) + "dB") << c.text;
    }
}

// A value typed into a box of either dialog and left by moving to another control (no Enter) is
// taken exactly as with Enter: stored and marked for the flush.
TEST_F(PeqDialogTest, ValueLeftWithoutEnterIsStoredAndMarked)
{
    openBand(1, 1);
    struct Case {
        QLineEdit* box;
        const char* text;
        int PeqBand::*field;
        int value;
    };
    for (const Case& c : {Case{dialog->frequencyBox(), "2k", &PeqBand::frequency, 239},
                          Case{dialog->gainBox(), "-3", &PeqBand::gain, 570}}) {
        editor->deferred().clearPeqBandCounter();
        c.box->setFocus(Qt::MouseFocusReason);
        c.box->selectAll();
        QTest::keyClicks(c.box, QString::fromLatin1(c.text));
        dialog->frequencySlider()->setFocus(Qt::MouseFocusReason);
        EXPECT_EQ(band(1, 1).*c.field, c.value) << c.text;
        EXPECT_EQ(editor->deferred().peqBandCounter(), 2) << c.text;
    }
    editor->deferred().clearPeqBandCounter();
    dialog->qBox()->setFocus(Qt::MouseFocusReason);
    dialog->qBox()->selectAll();
    QTest::keyClicks(dialog->qBox(), "3.3");
    dialog->frequencySlider()->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(band(1, 1).q, 21);
    EXPECT_EQ(dialog->qSlider()->value(), 21);
    EXPECT_EQ(editor->deferred().peqBandCounter(), 2);
}

// What is still marked when a filter dialog is hidden goes out as it hides, whatever hides it.
TEST_F(PeqDialogTest, HidingSendsWhatIsStillMarked)
{
    openBand(1, 3);
    typeInto(dialog->gainBox(), "-3");
    ASSERT_EQ(editor->deferred().peqBandCounter(), 2);
    dialog->hide();
    EXPECT_EQ(editor->deferred().peqBandCounter(), 0);
    const auto frames = sent(27);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload.mid(2, 2), QByteArray::fromHex("023a"));
    EXPECT_EQ(std::uint8_t(frames[0].payload[5]) >> 4 & 0x7, 3);
}

// A value typed just before "Done" goes out twice, as every edit does: once as the dialog hides,
// once more on the next step tick.
TEST_F(PeqDialogTest, ABandTypedJustBeforeDoneGoesOutTwice)
{
    openBand(2, 3);
    typeInto(dialog->gainBox(), "-3");
    ASSERT_EQ(editor->deferred().peqBandCounter(), 2);
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    ASSERT_FALSE(dialog->isVisible());
    for (int t = 0; t < 3; ++t) {
        pump.waitFor(300);
        editor->deferred().flushSteps();
    }
    const auto frames = sent(27);
    ASSERT_EQ(frames.size(), 2u);
    for (const SimFrame& f : frames) {
        EXPECT_EQ(f.channel, 2);
        EXPECT_EQ(f.payload.mid(2, 2), QByteArray::fromHex("023a"));
        EXPECT_EQ(std::uint8_t(f.payload[5]) >> 4 & 0x7, 3);
    }
}

// Undo and redo act while a filter dialog is open, as anywhere else in the editor: a step of the
// dialog's own output is shown by the dialog (on the band it changed), from a button or from a
// value box whose value was taken.
TEST_F(PeqDialogTest, UndoAndRedoActInTheDialogAndItShowsTheBandTheyChange)
{
    band(1, 3) = PeqBand{100, 600, 30, 0, 3, 0x00};
    openBand(1, 3);
    typeInto(dialog->gainBox(), "-3");
    ASSERT_EQ(band(1, 3).gain, 570);
    QUndoStack& stack = editor->history().stack();
    const int made = stack.index();

    QTest::keyClick(dialog->gainBox(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(stack.index(), made - 1);
    EXPECT_EQ(band(1, 3).gain, 600);
    EXPECT_EQ(dialog->gainSlider()->value(), 600);
    EXPECT_EQ(dialog->gainBox()->text(), QStringLiteral("0.0dB"));
    EXPECT_TRUE(dialog->isVisible());

    // Redo from band 5: the dialog goes back to band 3 to show it.
    QTest::mouseClick(dialog->bandButton(5), Qt::LeftButton);
    ASSERT_EQ(dialog->band(), 5);
    QTest::keyClick(dialog->bandButton(5), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(stack.index(), made);
    EXPECT_EQ(band(1, 3).gain, 570);
    EXPECT_EQ(dialog->band(), 3);
    EXPECT_TRUE(dialog->bandButton(3)->isChecked());
    EXPECT_EQ(dialog->gainBox()->text(), QStringLiteral("-3.0dB"));
    EXPECT_TRUE(dialog->isVisible());

    // Both went out for band 3 of output 1 (the step sends), whatever band is shown.
    sent(27); // what the band switch sent at once has finished on the line
    line.clearLog();
    for (int t = 0; t < 3; ++t) {
        pump.waitFor(300);
        editor->deferred().flushSteps();
    }
    const auto frames = sent(27);
    ASSERT_FALSE(frames.empty());
    for (const SimFrame& f : frames) {
        EXPECT_EQ(f.channel, 1);
        EXPECT_EQ(std::uint8_t(f.payload[5]) >> 4 & 0x7, 3);
        EXPECT_EQ(f.payload.mid(2, 2), QByteArray::fromHex("023a"));
    }
}

// A step elsewhere (here the delay of output 5, made before the dialog opened) is not the
// dialog's: the dialog closes and the editor shows the step on its own page.
TEST_F(PeqDialogTest, UndoOfAStepElsewhereClosesTheDialogAndTheEditorShowsIt)
{
    openXover(1);
    editor->edits().delay(5, 1000);
    editor->history().closeGesture();
    openBand(1, 2);
    QTest::keyClick(dialog->bypassSwitch(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(params().delay[5], 0);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(editor->pages()->currentIndex(), int(EditorSelection::DelayPage));
    EXPECT_FALSE(editor->deferred().selection().peqBandDialogOnScreen);
}
