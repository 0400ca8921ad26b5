// The editor window's value boxes and closing, under the offscreen platform: a value left without
// Enter, typed beyond any range or undone with Ctrl+Z, and what closing sends of what is marked.
#include "support/EditorWindowFixture.h"
#include "support/EditorWindowInput.h"
#include "support/NamedControls.h"

#include "editor/widgets/EditHistory.h"
#include "editor/widgets/InputGainPage.h"
#include "editor/widgets/ValueBox.h"

#include <QPushButton>
#include <QSlider>

namespace {

using EditorWindowTest = EditorWindowFixture;

// A value box of one page, the control the operator moves to afterwards, and what the typed
// value must become: the parameter's counter, the flush that sends it, the frame it sends.
struct LeftBoxCase {
    int page;
    int tab;
    const char* box;
    const char* elsewhere;
    const char* typed;
    int counter;
    void (DeferredSend::*flush)();
    int command;
    int channel;
    const char* payload;
};
} // namespace

// A value typed into a box and left by moving to another control (no Enter) is taken exactly as
// with Enter: stored, marked, and sent on the next two ticks of the page's flush timer.
TEST_F(EditorWindowTest, ValueLeftWithoutEnterIsStoredMarkedAndSent)
{
    const LeftBoxCase cases[] = {
        {0, 0, "Input 3 gain value", "Input 4 gain", "-10", 3, &DeferredSend::flushInputs, 21, 3, "01f4"},
        {1, 2, "Input 5 to output 3 gain value", "Input 6 to output 3 gain", "-10", DeferredSend::crosspointCounter(5),
         &DeferredSend::flushMatrix, 32, 3, "01f4"},
        {3, 0, "Output 2 delay value", "Output 3 delay", "10", DeferredSend::delayCounter(2), &DeferredSend::flushDelay,
         24, 2, "000064"},
        {4, 0, "Output 2 gain value", "Output 3 gain", "-10", DeferredSend::outputGainCounter(2),
         &DeferredSend::flushInputs, 22, 2, "01f4"},
    };
    MatrixParameters& p = session->store.params;
    p.inputGain[3] = p.crosspoint[3][5] = p.outputGain[2] = 0x0258; // 0.0 dB, not muted
    for (const LeftBoxCase& c : cases) {
        SCOPED_TRACE(c.box);
        open(11, c.page, c.tab);
        drain();
        auto* box = findNamed<ValueBox>(editor.get(), QString::fromLatin1(c.box));
        auto* elsewhere = findNamed<QSlider>(editor.get(), QString::fromLatin1(c.elsewhere));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(elsewhere, nullptr);
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        // The operator clicks another fader: the focus moves there first.
        elsewhere->setFocus(Qt::MouseFocusReason);
        ASSERT_FALSE(box->hasFocus());
        EXPECT_EQ(editor->deferred().counter(c.counter), 2);
        (editor->deferred().*c.flush)();
        (editor->deferred().*c.flush)();
        int seen = 0;
        for (const SimFrame& f : drain()) {
            if (!f.valid || f.command != c.command)
                continue;
            ++seen;
            EXPECT_EQ(f.channel, c.channel);
            EXPECT_EQ(f.payload.toHex(), QByteArray(c.payload));
        }
        EXPECT_EQ(seen, 2);
        editor->close();
    }
}

// An edit still marked when the editor closes goes out as it closes; it does not wait until the
// editor is opened again, whose load would drop the mark.
TEST_F(EditorWindowTest, ClosingSendsWhatIsStillMarked)
{
    session->store.params.inputGain[3] = 0x0258; // 0.0 dB, not muted
    open(11);
    drain();
    typeInto(editor->inputGainPage()->strip(3)->valueBox(), "-10");
    ASSERT_EQ(editor->deferred().counter(3), 2);
    QTest::mouseClick(findNamed<QPushButton>(editor.get(), "OK"), Qt::LeftButton);
    ASSERT_FALSE(editor->isVisible());
    EXPECT_FALSE(editor->deferred().anyPending());
    std::vector<SimFrame> gains;
    for (const SimFrame& f : drain())
        if (f.valid && f.command == 21)
            gains.push_back(f);
    ASSERT_EQ(gains.size(), 1u);
    EXPECT_EQ(gains[0].channel, 3);
    EXPECT_EQ(gains[0].payload.toHex(), QByteArray("01f4"));
}

// Every edit goes out twice, also one taken just before the editor closes: the close sends it at
// once and what its counter still owes follows on the step ticks, with the editor hidden.
TEST_F(EditorWindowTest, AnEditTakenJustBeforeClosingGoesOutAsOftenAsItsCounterSays)
{
    struct Case {
        const char* what;
        int ticksBeforeClose; // flush ticks of the Input Gain page between the Enter and the OK
        bool enter;           // the value was taken with Enter (else it is still being typed)
        bool okButton;        // closed with OK (else with the window's close button)
    };
    for (const Case& c : {Case{"fresh edit", 0, true, true}, Case{"first send already made", 1, true, true},
                          Case{"typed, closed with the window's close button", 0, false, false}}) {
        session->store.params.inputGain[3] = 0x0258; // 0.0 dB, not muted
        open(11);
        drain();
        ValueBox* box = editor->inputGainPage()->strip(3)->valueBox();
        if (c.enter) {
            typeInto(box, "-10");
            ASSERT_EQ(editor->deferred().counter(3), 2) << c.what;
        } else {
            box->setFocus(Qt::MouseFocusReason);
            box->selectAll();
            QTest::keyClicks(box, "-10");
        }
        for (int t = 0; t < c.ticksBeforeClose; ++t)
            editor->deferred().flushInputs();
        if (c.okButton)
            QTest::mouseClick(findNamed<QPushButton>(editor.get(), "OK"), Qt::LeftButton);
        else
            editor->close();
        ASSERT_FALSE(editor->isVisible()) << c.what;
        QCoreApplication::processEvents();
        // The step timer's next ticks (300 ms each), and one more that must find nothing.
        for (int t = 0; t < 3; ++t) {
            pump.waitFor(300);
            editor->deferred().flushSteps();
        }
        std::vector<SimFrame> gains;
        for (const SimFrame& f : drain())
            if (f.valid && f.command == 21)
                gains.push_back(f);
        ASSERT_EQ(gains.size(), 2u) << c.what;
        for (const SimFrame& f : gains) {
            EXPECT_EQ(f.channel, 3) << c.what;
            EXPECT_EQ(f.payload.toHex(), QByteArray("01f4")) << c.what;
        }
    }
}

// Ctrl+Z in a value box whose value was taken with Enter undoes the last step, as anywhere else in
// the editor (the box has no text of its own left to undo); while a value is being typed it is
// the box's own undo of the text.
TEST_F(EditorWindowTest, CtrlZInAValueBoxWhoseValueWasTakenUndoesTheLastStep)
{
    session->store.params.inputGain[3] = 0x0258; // 0.0 dB, not muted
    open(11);
    ValueBox* box = editor->inputGainPage()->strip(3)->valueBox();
    typeInto(box, "-10");
    ASSERT_EQ(session->store.params.inputGain[3], 0x01f4);
    ASSERT_TRUE(box->hasFocus());
    ASSERT_EQ(editor->history().stack().count(), 1);

    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(session->store.params.inputGain[3], 0x0258);
    EXPECT_EQ(box->text(), "0.0dB");
    EXPECT_EQ(editor->history().stack().index(), 0);
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(session->store.params.inputGain[3], 0x01f4);
    EXPECT_EQ(box->text(), "-10.0dB");
    EXPECT_EQ(editor->history().stack().index(), 1);

    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    QTest::keyClicks(box, "-5");
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->history().stack().index(), 1) << "typing is undone in the box, not a step";
    EXPECT_EQ(session->store.params.inputGain[3], 0x01f4);
}

// A typed gain far beyond the fader's range is clamped as a number first: the fader goes to the
// end the value points to, on every page with gain strips (the XOVER page's strip included).
TEST_F(EditorWindowTest, TypedGainBeyondAnyRangeLandsOnTheFadersEnd)
{
    struct Case {
        int page;
        const char* strip;
    };
    for (const Case& c : {Case{0, "Input 2 gain"}, Case{1, "Input 2 to output 1 gain"}, Case{2, "XOVER output 1 gain"},
                          Case{4, "Output 2 gain"}}) {
        open(11, c.page, 0);
        auto* box = findNamed<ValueBox>(editor.get(), QString::fromLatin1(c.strip) + " value");
        auto* fader = findNamed<QSlider>(editor.get(), QString::fromLatin1(c.strip));
        ASSERT_NE(box, nullptr) << c.strip;
        ASSERT_NE(fader, nullptr) << c.strip;
        for (auto [typed, position] : {std::pair{"999999999", 660}, std::pair{"-999999999", 200},
                                       std::pair{"214748364.8", 660}, std::pair{"-214748364.9", 200}}) {
            typeInto(box, QString::fromLatin1(typed));
            EXPECT_EQ(fader->value(), position) << c.strip << " " << typed;
            EXPECT_EQ(box->text(), QString::fromLatin1(position == 660 ? "6.0dB" : "-40.0dB"))
                << c.strip << " " << typed;
        }
        editor->close();
    }
}
