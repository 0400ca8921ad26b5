// The editor window under the offscreen platform: what it shows for a configuration, how operator
// edits land in MatrixParameters and the marks, and what loading leaves behind.
#include "support/EditorWindowFixture.h"
#include "support/EditorWindowInput.h"
#include "support/NamedControls.h"

#include "editor/widgets/DelayPage.h"
#include "editor/widgets/EditorPageContent.h"
#include "editor/widgets/HighlightColour.h"
#include "editor/widgets/InputGainPage.h"
#include "editor/widgets/MatrixControlPage.h"
#include "editor/widgets/OutputGainPage.h"
#include "model/ValueCodes.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>

namespace {

using EditorWindowTest = EditorWindowFixture;

} // namespace

TEST_F(EditorWindowTest, ShowsOnlyTheChannelsOfTheConfiguration)
{
    // Model code 6 is the 8 x 4 configuration, so the loop below expects inputs 1 to 8 and outputs
    // 1 to 4 to be visible and every higher channel hidden, although strips exist for all 16.
    open(6); // 8 x 4
    QWidget* w = editor.get();
    EXPECT_EQ(editor->title()->text(), QStringLiteral("8*4 Way Crossover"));
    for (int i = 1; i <= 16; ++i) {
        EXPECT_EQ(countVisibleNamed<QSlider>(w, QStringLiteral("Input %1 gain").arg(i)), i <= 8 ? 1 : 0) << i;
        // Matrix strips are per input and are checked with isVisibleTo against their page, so the
        // result does not depend on which page is current.
        EXPECT_EQ(editor->matrixPage()->strip(i)->isVisibleTo(editor->matrixPage()), i <= 8) << i;
        EXPECT_EQ(countVisibleNamed<QSlider>(editor->delayPage(), QStringLiteral("Output %1 delay").arg(i)),
                  i <= 4 ? 1 : 0)
            << i;
        EXPECT_EQ(editor->outputGainPage()->strip(i)->isVisibleTo(editor->outputGainPage()), i <= 4) << i;
    }
    // The channel tab bars of page indices 1, 2 and 5 each carry one tab per output, here 4.
    for (int page : {1, 2, 5})
        EXPECT_EQ(editor->channelTabs(page)->count(), 4) << page;
}

TEST_F(EditorWindowTest, CaptionsOfWindowPagesAndChannels)
{
    open(11);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("TOLVAN Designer"));
    EXPECT_EQ(editor->title()->text(), QStringLiteral("16*16 Way Crossover"));
    const QStringList pages{"Input Gain", "Matrix Control", "XOVER", "Delay", "Output Gain", "Comp/Limit"};
    ASSERT_EQ(editor->pages()->count(), 6);
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(editor->pages()->tabText(p), pages[p]);
    QWidget* w = editor.get();
    EXPECT_NE(findNamed<QPushButton>(w, "OK"), nullptr);
    EXPECT_NE(findNamed<QPushButton>(w, "Cancel"), nullptr);
    EXPECT_NE(findNamed<QPushButton>(w, "Output Copy"), nullptr);
    // Input strips are captioned "InN" without a space, while output strips and most output tabs
    // use "CH N".
    EXPECT_EQ(editor->inputGainPage()->strip(12)->nameLabel()->text(), "In12");
    EXPECT_EQ(editor->matrixPage()->strip(3)->nameLabel()->text(), "In3");
    EXPECT_EQ(editor->outputGainPage()->strip(9)->nameLabel()->text(), "CH 9");
    EXPECT_EQ(editor->outputGainPage()->strip(9)->polarityBox()->text(), "180`");
    EXPECT_EQ(editor->inputGainPage()->strip(1)->muteSwitch()->text(), "Mute");
    EXPECT_EQ(editor->channelTabs(1)->tabText(15), "CH 16");
    EXPECT_EQ(editor->channelTabs(2)->tabText(0), "CH 1");
    // The Comp/Limit tab bar (page 5) writes its captions without the space, unlike pages 1 and 2.
    EXPECT_EQ(editor->channelTabs(5)->tabText(0), "CH1");
    EXPECT_EQ(findNamed<QLabel>(w, "CH 16")->text(), "CH 16");
    for (const char* unit : {"Millisecond", "Metres", "Feet"})
        EXPECT_NE(findNamed<QRadioButton>(w, unit), nullptr) << unit;
}

TEST_F(EditorWindowTest, EveryOperatorControlHasAnAccessibleName)
{
    open(11);
    for (int page = 0; page < 6; ++page) {
        editor->pages()->setCurrentIndex(page);
        QWidget* shown = editor->pages()->currentWidget();
        for (QWidget* c : shown->findChildren<QWidget*>()) {
            // Labels count as operator controls here too, so every visible caption needs an
            // accessible name as well.
            const bool operatorControl = qobject_cast<QAbstractSlider*>(c) || qobject_cast<QAbstractSpinBox*>(c) ||
                                         qobject_cast<QAbstractButton*>(c) || qobject_cast<QTabBar*>(c) ||
                                         qobject_cast<QLabel*>(c);
            // Only controls visible within the current page are checked; strips hidden for the
            // configuration are skipped.
            if (operatorControl && c->isVisibleTo(shown)) {
                EXPECT_FALSE(c->accessibleName().isEmpty()) << page << " " << c->metaObject()->className();
            }
        }
    }
}

TEST_F(EditorWindowTest, LoadingShowsMuteFaderAndValue)
{
    // The low bits of a level word hold the fader position (0x0258 is 600, 0x01F4 is 500) and bit
    // 0x8000 is the lit mute switch. Channel 1 is muted at 0.0 dB and channel 2 is the same level
    // unmuted.
    session->store.params.inputGain[1] = 0x8258;
    session->store.params.inputGain[2] = 0x0258;
    session->store.params.inputGain[3] = 0x01F4; // -10.0 dB
    open(11);
    ChannelStrip* s1 = editor->inputGainPage()->strip(1);
    ChannelStrip* s2 = editor->inputGainPage()->strip(2);
    EXPECT_TRUE(s1->muteSwitch()->isChecked());
    // The mute bit is stripped before the fader is set, so a muted and an unmuted word with equal
    // low bits give the same position, 600.
    EXPECT_EQ(s1->fader()->value(), 600);
    EXPECT_EQ(s1->valueBox()->text(), "0.0dB");
    EXPECT_FALSE(s2->muteSwitch()->isChecked());
    EXPECT_EQ(s2->fader()->value(), 600);
    EXPECT_EQ(s2->valueBox()->text(), "0.0dB");
    EXPECT_EQ(editor->inputGainPage()->strip(3)->valueBox()->text(), "-10.0dB");
}

TEST_F(EditorWindowTest, TypedGainMovesTheFaderStoresAndMarks)
{
    session->store.params.inputGain[1] = 0x0258;
    session->store.params.inputGain[3] = 0x8258;
    open(11);
    ChannelStrip* s = editor->inputGainPage()->strip(3);
    // Ten fader steps per dB with 0.0 dB at 600: 6.04 dB gives 600 + 60.4, which lands on 660.
    typeInto(s->valueBox(), "6.04");
    // Enter ended the entry and pressed no button of the window.
    EXPECT_TRUE(editor->isVisible());
    // Channel 1 is checked so that an edit on strip 3 is shown not to touch the other words.
    EXPECT_EQ(session->store.params.inputGain[1], 0x0258);
    EXPECT_EQ(s->fader()->value(), 660);
    // The typed value replaces only the position bits; the mute bit from 0x8258 stays set.
    EXPECT_EQ(session->store.params.inputGain[3], 0x8000 | 660); // the lit switch is kept
    // A counter of 2 means the edit is owed two sends, which later flush ticks pay off.
    EXPECT_EQ(editor->deferred().counter(3), 2);
    EXPECT_TRUE(HighlightColour::isAqua(s->valueBox()));
    EXPECT_FALSE(HighlightColour::isAqua(editor->inputGainPage()->strip(2)->valueBox()));

    // Beyond the fader's range: the fader's end.
    typeInto(s->valueBox(), "-55");
    // -55 dB would be position 50, below the fader's minimum of 200 (-40.0 dB), so the value is
    // clamped and the box is rewritten to the clamped value.
    EXPECT_EQ(s->fader()->value(), 200);
    EXPECT_EQ(s->valueBox()->text(), "-40.0dB");
    // Not a number: nothing changes.
    typeInto(s->valueBox(), "abc");
    EXPECT_EQ(s->fader()->value(), 200);
}

TEST_F(EditorWindowTest, FaderCountsOnlyWithTheFocus)
{
    open(11);
    ChannelStrip* s4 = editor->inputGainPage()->strip(4);
    ChannelStrip* s5 = editor->inputGainPage()->strip(5);
    // Focus is placed on strip 5, so the programmatic move of strip 4 below happens without focus.
    s5->fader()->setFocus(Qt::MouseFocusReason);
    const LevelWord before = session->store.params.inputGain[4];
    // Without focus the fader still updates its value box and highlight, but it neither writes the
    // store nor marks a send.
    s4->fader()->setValue(500); // moved by something other than the operator
    EXPECT_EQ(s4->valueBox()->text(), "-10.0dB");
    EXPECT_TRUE(HighlightColour::isAqua(s4->valueBox()));
    EXPECT_EQ(session->store.params.inputGain[4], before);
    EXPECT_EQ(editor->deferred().counter(4), 0);

    // PageDown moves the focused fader by one page step, 600 to 590, which is -1.0 dB.
    QTest::keyClick(s5->fader(), Qt::Key_PageDown); // the operator, on the focused fader
    EXPECT_EQ(LevelCodeOf(session->store.params.inputGain[5]), 590);
    EXPECT_EQ(editor->deferred().counter(5), 2);
    EXPECT_TRUE(HighlightColour::isAqua(s5->valueBox()));
    // Only the strip edited last keeps the aqua highlight; strip 4 loses it.
    EXPECT_FALSE(HighlightColour::isAqua(s4->valueBox()));
}

TEST_F(EditorWindowTest, MuteClickWritesTheWordOfSwitchAndFader)
{
    session->store.params.outputGain[2] = 0x0276;
    // The second argument selects page index 4, Output Gain, so its mute buttons are on screen.
    open(11, 4);
    QPushButton* mute = findNamed<QPushButton>(editor.get(), "Output 2 mute");
    ASSERT_NE(mute, nullptr);
    QTest::mouseClick(mute, Qt::LeftButton);
    // The click adds only the 0x8000 mute bit to the stored 0x0276; the second click clears it and
    // the position bits stay unchanged.
    EXPECT_EQ(session->store.params.outputGain[2], 0x8276);
    EXPECT_EQ(editor->deferred().counter(DeferredSend::outputGainCounter(2)), 2);
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_EQ(session->store.params.outputGain[2], 0x0276);
}

TEST_F(EditorWindowTest, PolarityClickStoresAndMarks)
{
    open(11, 4);
    QCheckBox* box = findNamed<QCheckBox>(editor.get(), "Output 6 polarity");
    ASSERT_NE(box, nullptr);
    // The click lands 8 pixels in from the left, on the check box's indicator, so it toggles the
    // box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    // A checked polarity box is stored as 0x80 in the channel's byte.
    EXPECT_EQ(session->store.params.polarity[6], 0x80);
    EXPECT_EQ(editor->deferred().counter(DeferredSend::polarityCounter(6)), 2);
}

TEST_F(EditorWindowTest, AnUnansweredEditIsRepeatedForItsOwnChannelAfterAnotherChannelIsShown)
{
    // With silent faults the simulated line never answers, so the polarity edit stays unanswered
    // and is due to be repeated.
    SimFaults silent;
    silent.silent = true;
    line.setFaults(silent);
    open(11, 4);
    // The frames sent while opening are drained first, so only the edit's own frame is counted.
    drain();
    QCheckBox* box = findNamed<QCheckBox>(editor.get(), "Output 6 polarity");
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    // The polarity counter is flushed by flushInputs, which sends exactly one frame keyed to
    // output 6.
    editor->deferred().flushInputs();
    ASSERT_EQ(keysOf(drain()), std::vector<FrameKey>{FrameKey(23, 6, 6)});

    // Showing channel 2 of the Comp/Limit page loads it without sending; the unanswered polarity
    // is still repeated to output 6.
    editor->selectChannelTab(5, 1);
    drain();
    // The system tick repeats the unanswered frame with its own channel, 6, still in the key.
    editor->deferred().systemTick();
    EXPECT_EQ(keysOf(drain()), std::vector<FrameKey>{FrameKey(23, 6, 6)});
}

TEST_F(EditorWindowTest, DelayTypedInMetresReadsBackInMilliseconds)
{
    open(11, 3);
    DelayPage* page = editor->delayPage();
    // Metres changes the box's suffix and the way typed text is read; the stored value is always a
    // delay position.
    QTest::mouseClick(page->unitsBox()->button(DelayUnitsBox::Metres), Qt::LeftButton);
    EXPECT_EQ(page->valueBox(1)->suffix(), "m");
    typeInto(page->valueBox(1), "100");
    // Ten positions per millisecond: 100 m is taken as 291.50 ms, which gives position 2915 both
    // in the fader and in the store.
    EXPECT_EQ(page->fader(1)->value(), 2915);
    EXPECT_EQ(session->store.params.delay[1], 2915);
    EXPECT_EQ(editor->deferred().counter(DeferredSend::delayCounter(1)), 2);
    QTest::mouseClick(page->unitsBox()->button(DelayUnitsBox::Millisecond), Qt::LeftButton);
    EXPECT_EQ(page->valueBox(1)->text(), "291.50ms");
    QTest::mouseClick(page->unitsBox()->button(DelayUnitsBox::Feet), Qt::LeftButton);
    // The same position shown in feet is 328.23 ft, which equals the 100 m typed earlier.
    EXPECT_EQ(page->valueBox(1)->text(), "328.23ft");
    // In feet the box's maximum is 1536.99, the distance of the top position 13650.
    EXPECT_DOUBLE_EQ(page->valueBox(1)->maximum(), 1536.99);
}

TEST_F(EditorWindowTest, DelayPositionsOfTypedValues)
{
    // Milliseconds times ten, rounded to the nearest position: 0.04 ms gives 0 and 0.05 ms gives
    // 1.
    EXPECT_EQ(DelayPage::positionOf(1365.0, DelayUnitsBox::Millisecond), 13650);
    EXPECT_EQ(DelayPage::positionOf(0.04, DelayUnitsBox::Millisecond), 0);
    EXPECT_EQ(DelayPage::positionOf(0.05, DelayUnitsBox::Millisecond), 1);
    EXPECT_EQ(DelayPage::positionOf(100, DelayUnitsBox::Metres), 2915);
    // Both 468.195 m and 1536.99 ft reach the top position 13650. Values beyond it, such as 2000
    // ms, are limited to 13650, and negative values to 0.
    EXPECT_EQ(DelayPage::positionOf(468.195, DelayUnitsBox::Metres), 13650);
    EXPECT_EQ(DelayPage::positionOf(1536.99, DelayUnitsBox::Feet), 13650);
    EXPECT_EQ(DelayPage::positionOf(2000, DelayUnitsBox::Millisecond), 13650);
    EXPECT_EQ(DelayPage::positionOf(-3, DelayUnitsBox::Feet), 0);
}

TEST_F(EditorWindowTest, CrosspointEditLandsInTheShownOutput)
{
    // The third argument is the remembered matrix tab; tab 0 shows output 1 until the click below.
    open(11, 1, 0);
    MatrixControlPage* page = editor->matrixPage();
    // Tab index 2 shows output 3, and the index is also stored as rememberedTab.
    clickTab(page->tabs(), 2);
    EXPECT_EQ(page->shownOutput(), 3);
    EXPECT_EQ(session->store.params.rememberedTab, 2);
    EXPECT_EQ(page->outputName()->text(), "CH 3");
    QPushButton* mute = findNamed<QPushButton>(editor.get(), "Input 5 to output 3 mute");
    ASSERT_NE(mute, nullptr);
    QTest::mouseClick(mute, Qt::LeftButton);
    // The crosspoint array is indexed [output][input]; only output 3 gets the mute, and output 2
    // for the same input is untouched.
    EXPECT_TRUE(IsMutedWord(session->store.params.crosspoint[3][5]));
    EXPECT_FALSE(IsMutedWord(session->store.params.crosspoint[2][5]));
    // The crosspoint counter is kept per input, not per output, so the output it belongs to must
    // be settled before another output is shown.
    EXPECT_EQ(editor->deferred().counter(DeferredSend::crosspointCounter(5)), 2);
}

TEST_F(EditorWindowTest, SwitchingOutputTabSendsAPendingCrosspointForItsOwnOutput)
{
    open(11, 1, 2);
    drain();
    QPushButton* mute = findNamed<QPushButton>(editor.get(), "Input 5 to output 3 mute");
    QTest::mouseClick(mute, Qt::LeftButton);
    // Switching tabs while the edit is still marked sends it at once, as one frame with command
    // 32, selector 5 for the input and channel 3 for its own output, and leaves nothing pending.
    clickTab(editor->matrixPage()->tabs(), 3); // before any tick
    EXPECT_FALSE(editor->deferred().anyPending());
    const auto frames = drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, 32);
    EXPECT_EQ(frames[0].selector, 5);
    EXPECT_EQ(frames[0].channel, 3);
    // The new output's strip shows its own, untouched value.
    EXPECT_FALSE(editor->matrixPage()->strip(5)->muteLit());
}

TEST_F(EditorWindowTest, ShowingSelectsTheRememberedPageAndTab)
{
    // Output 8, input 1 is muted at position 500; the strip for input 1 must show both after
    // opening.
    session->store.params.crosspoint[8][1] = 0x81F4;
    // Model code 7 is 8 x 8; page 1 is Matrix Control and tab 7 is output 8.
    open(7, 1, 7); // 8 x 8, matrix output 8
    EXPECT_EQ(editor->pages()->currentIndex(), 1);
    EXPECT_EQ(editor->shownChannel(1), 8);
    // The deferred sender's selection records the shown output and page so that later sends go to
    // them.
    EXPECT_EQ(editor->deferred().selection().matrixOutput, 8);
    EXPECT_EQ(editor->deferred().selection().pageShown, 1);
    EXPECT_TRUE(editor->matrixPage()->strip(1)->muteLit());
    EXPECT_EQ(editor->matrixPage()->strip(1)->position(), 500);
    EXPECT_TRUE(session->editorOnScreen);
    // Opening the editor also sets the link's connected value and enables sending; closing clears
    // editorOnScreen.
    EXPECT_EQ(session->link.LinkConnected, 100);
    EXPECT_EQ(session->link.SendEnabled.load(), 1);
    editor->close();
    EXPECT_FALSE(session->editorOnScreen);

    // Tab 12 does not exist with 8 outputs, so output 8, the last one, is shown.
    open(7, 1, 12); // a tab beyond the outputs is limited to the last one
    EXPECT_EQ(editor->shownChannel(1), 8);
}

TEST_F(EditorWindowTest, ShowingClearsTheReplyWatch)
{
    // Showing the editor resets both reply fields to zero, whatever they held before.
    session->reply.AwaitingReply = 100;
    session->reply.ReplySeen = 50;
    open(11);
    EXPECT_EQ(session->reply.AwaitingReply, 0);
    EXPECT_EQ(session->reply.ReplySeen, 0);
}

TEST_F(EditorWindowTest, OutputCopyButtonAsksForTheDialog)
{
    open(11, 4);
    // The button only emits outputCopyRequested; the dialog itself is not shown by the editor.
    QSignalSpy spy(editor.get(), &EditorWindow::outputCopyRequested);
    QTest::mouseClick(findNamed<QPushButton>(editor.get(), "Output Copy"), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(EditorWindowTest, OkAndCancelCloseTheEditor)
{
    for (const char* button : {"OK", "Cancel"}) {
        open(11);
        // Each button hides the editor and clears editorOnScreen.
        QTest::mouseClick(findNamed<QPushButton>(editor.get(), button), Qt::LeftButton);
        EXPECT_FALSE(editor->isVisible()) << button;
        EXPECT_FALSE(session->editorOnScreen) << button;
    }
}

TEST_F(EditorWindowTest, HoldRowHotKeyOnlyWhileTheEditorIsOnScreen)
{
    // The spy is attached before open, so it also counts any signal emitted while the editor is
    // not on screen.
    QSignalSpy spy(editor.get(), &EditorWindow::holdRowRevealRequested);
    // Called before the editor is shown, the reveal is ignored.
    editor->revealHoldRow();
    EXPECT_FALSE(editor->holdRowRevealed());
    open(11);
    QTest::keyClick(editor.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(editor->holdRowRevealed());
    QTest::keyClick(editor.get(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    // The first press reveals the row and emits the signal once; the second press emits nothing
    // more.
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(EditorWindowTest, HoldRowKeyReachesTheEditorFromAFocusedFaderAndBesideTheMainWindowsShortcut)
{
    // The main window registers the same key on the editor window; the two must not collide.
    QShortcut mainWindowKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_L), editor.get());
    // WindowShortcut context on the editor window is the same key and scope that the main window
    // registers.
    mainWindowKey.setContext(Qt::WindowShortcut);
    int viaMainWindow = 0;
    QObject::connect(&mainWindowKey, &QShortcut::activated, [&] {
        ++viaMainWindow;
        editor->revealHoldRow();
    });
    // An ambiguous activation would mean two shortcuts claim the key in the editor window; the
    // test requires none.
    QSignalSpy ambiguous(&mainWindowKey, &QShortcut::activatedAmbiguously);
    open(11);
    QSlider* fader = editor->inputGainPage()->strip(2)->fader();
    fader->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(fader, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(editor->holdRowRevealed());
    // The key is pressed on a focused fader, yet it reaches the window shortcut exactly once, and
    // that shortcut reveals the row.
    EXPECT_EQ(viaMainWindow, 1);
    EXPECT_EQ(ambiguous.count(), 0);
}

TEST_F(EditorWindowTest, HoldRowKeyWithoutTheMainWindowReachesTheEditorFromAFocusedFader)
{
    open(11);
    QSlider* fader = editor->inputGainPage()->strip(2)->fader();
    fader->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(fader, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(editor->holdRowRevealed());
    // The key chord must not also move the focused fader, so it stays at 600.
    EXPECT_EQ(fader->value(), 600);
}

namespace {
// Stands in for a tab page's content: loadChannel records each channel number it is given, and
// setCounts keeps only the output count.
struct RecordingContent : EditorPageContent {
    std::vector<int> loads;
    int outputs = 0;
    void loadChannel(int channel) override { loads.push_back(channel); }
    void setCounts(int, int o) override { outputs = o; }
};
} // namespace

TEST_F(EditorWindowTest, TabPagesCallTheirContentWithTheSelectedChannel)
{
    RecordingContent xover, dynamics;
    // Content is attached to page indices 2 (XOVER) and 5 (Comp/Limit) before opening, and each
    // page gets a container for it.
    editor->setPageContent(2, &xover);
    editor->setPageContent(5, &dynamics);
    EXPECT_NE(editor->pageContainer(2), nullptr);
    EXPECT_NE(editor->pageContainer(5), nullptr);
    // Model code 10 is 16 x 8; page 5, tab 3 loads channel 4, which is the tab index plus one.
    open(10, 5, 3); // 16 x 8
    EXPECT_EQ(dynamics.outputs, 8);
    ASSERT_FALSE(dynamics.loads.empty());
    EXPECT_EQ(dynamics.loads.back(), 4);
    EXPECT_EQ(editor->deferred().selection().dynamicsChannel, 4);

    // Selecting tab 6 loads channel 7, updates the dynamics selection and stores the tab as
    // rememberedTab.
    clickTab(editor->channelTabs(5), 6);
    EXPECT_EQ(dynamics.loads.back(), 7);
    EXPECT_EQ(editor->deferred().selection().dynamicsChannel, 7);
    EXPECT_EQ(session->store.params.rememberedTab, 6);

    // Entering the XOVER page applies the remembered tab 6, so its content loads channel 7 and
    // peqOutput follows.
    editor->pages()->setCurrentIndex(2); // entering the page selects the remembered tab
    ASSERT_FALSE(xover.loads.empty());
    EXPECT_EQ(xover.loads.back(), 7);
    EXPECT_EQ(editor->deferred().selection().peqOutput, 7);
    EXPECT_EQ(editor->channelTabs(2)->currentIndex(), 6);
}

TEST_F(EditorWindowTest, LoadingEveryPageAndTabLeavesNoMarkAndSendsNothing)
{
    for (int c = 1; c <= 16; ++c) {
        // Every word is set to a distinct value, with mute bits on the inputs and alternating
        // polarity, so any write-back during loading would change a compared array.
        session->store.params.inputGain[std::size_t(c)] = LevelWord(0x8000 | (300 + c));
        session->store.params.outputGain[std::size_t(c)] = LevelWord(400 + c);
        session->store.params.delay[std::size_t(c)] = std::uint16_t(100 * c);
        session->store.params.polarity[std::size_t(c)] = c % 2 ? 0x80 : 0;
        for (int i = 1; i <= 16; ++i)
            session->store.params.crosspoint[std::size_t(c)][std::size_t(i)] = LevelWord(200 + c * 20 + i);
    }
    // The whole parameter set is copied so that each array can be compared after every page and
    // tab has been shown.
    const MatrixParameters before = session->store.params;
    open(11, 0);
    drain();
    for (int page = 0; page < 6; ++page) {
        editor->pages()->setCurrentIndex(page);
        // Pages without channel tabs return a null tab bar and are only made current.
        if (QTabBar* tabs = editor->channelTabs(page))
            for (int t = 0; t < tabs->count(); ++t)
                clickTab(tabs, t);
        EXPECT_FALSE(editor->deferred().anyPending()) << page;
    }
    // Loading sends no frame and marks nothing, and the store comes out unchanged.
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(session->store.params.inputGain, before.inputGain);
    EXPECT_EQ(session->store.params.outputGain, before.outputGain);
    EXPECT_EQ(session->store.params.delay, before.delay);
    EXPECT_EQ(session->store.params.polarity, before.polarity);
    EXPECT_EQ(session->store.params.crosspoint, before.crosspoint);
}
