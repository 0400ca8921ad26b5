// Destroying the editor while a value box of its own pages or of one of its dialogs has the focus,
// with a value typed but not yet taken. The destruction hides the windows and so moves the focus,
// and the box then gives up its text: no handler of the editor or its dialogs may take it any
// more (their own parts are already gone), so nothing reaches the parameters or the line. Under
// UBSan a handler that still runs is also reported as a member access on the wrong type.
#include "support/NamedControls.h"
#include "support/XoverFixture.h"

#include "editor/widgets/CompLimitPage.h"
#include "editor/widgets/DynamicsValueBox.h"
#include "editor/widgets/ValueBox.h"

#include <QAbstractSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include <cstring>
#include <functional>

namespace {

struct WindowTeardown : XoverFixture {
    // A fresh editor, as the fixture makes it.
    void remakeEditor()
    {
        editor = std::make_unique<EditorWindow>(*session, nullptr, DeferredSend::Clocking::Manual);
        parts = editor->findChild<XoverEditorParts*>();
        ASSERT_NE(parts, nullptr);
        page = parts->page();
        page->curveTimer()->stop();
    }

    // The operator types into `box` and leaves the text there, without Enter.
    static void typeWithoutEnter(QWidget* box, const QString& text)
    {
        box->setFocus(Qt::MouseFocusReason);
        if (auto* line = qobject_cast<QLineEdit*>(box))
            line->selectAll();
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(box))
            spin->selectAll();
        QTest::keyClicks(box, text);
    }
};

// Where the box is, how to reach it, and what it would change if its handler still ran.
struct TeardownCase {
    const char* name;
    // Opens the window holding the box (the editor on a page, or a dialog over it) and returns the
    // box, focused and with a value typed into it.
    std::function<QWidget*(WindowTeardown&)> reach;
    const char* typed;
};

QWidget* peqDialogBox(WindowTeardown& t, QLineEdit* (PeqBandDialog::*box)() const)
{
    t.openXover(1);
    QTest::mouseClick(t.page->frequencyPanel(1), Qt::LeftButton);
    PeqBandDialog* dialog = t.parts->peqBandDialog();
    t.showDialog(dialog);
    return (dialog->*box)();
}

QWidget* crossoverDialogBox(WindowTeardown& t)
{
    t.openXover(1);
    QTest::mouseClick(t.page->lowPassFrequencyPanel(), Qt::LeftButton);
    CrossoverDialog* dialog = t.parts->crossoverDialog();
    t.showDialog(dialog);
    return dialog->frequencyBox();
}

QWidget* outputCopyBox(WindowTeardown& t)
{
    t.session->store.model = DeviceModel::fromCode(11);
    t.editor->openAt(4, 0);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(t.editor.get()));
    QTest::mouseClick(findNamed<QPushButton>(t.editor.get(), "Output Copy"), Qt::LeftButton);
    OutputCopyDialog* dialog = t.parts->outputCopyDialog();
    t.showDialog(dialog);
    return dialog->sourceBox();
}

QWidget* editorBox(WindowTeardown& t, int page, int tab, const char* name)
{
    t.session->store.model = DeviceModel::fromCode(11);
    t.editor->openAt(page, tab);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(t.editor.get()));
    t.editor->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(t.editor.get()));
    return findNamed<QWidget>(t.editor.get(), QString::fromLatin1(name));
}

} // namespace

TEST_F(WindowTeardown, DestroyingTheEditorTakesNothingTypedIntoAFocusedBox)
{
    const TeardownCase cases[] = {
        {"PEQ dialog frequency", [](WindowTeardown& t) { return peqDialogBox(t, &PeqBandDialog::frequencyBox); }, "2k"},
        {"PEQ dialog gain", [](WindowTeardown& t) { return peqDialogBox(t, &PeqBandDialog::gainBox); }, "-3"},
        {"PEQ dialog Q", [](WindowTeardown& t) { return peqDialogBox(t, &PeqBandDialog::qBox); }, "3.3"},
        {"crossover dialog frequency", crossoverDialogBox, "2k"},
        {"output copy source", outputCopyBox, "3"},
        {"input gain", [](WindowTeardown& t) { return editorBox(t, 0, 0, "Input 3 gain value"); }, "-10"},
        {"crosspoint", [](WindowTeardown& t) { return editorBox(t, 1, 2, "Input 5 to output 3 gain value"); }, "-10"},
        {"delay", [](WindowTeardown& t) { return editorBox(t, 3, 0, "Output 2 delay value"); }, "10"},
        {"output gain", [](WindowTeardown& t) { return editorBox(t, 4, 0, "Output 2 gain value"); }, "-10"},
        {"XOVER output gain", [](WindowTeardown& t) { return editorBox(t, 2, 0, "XOVER output 1 gain value"); }, "-10"},
        {"compressor attack", [](WindowTeardown& t) { return editorBox(t, 5, 0, "Compressor attack"); }, "5"},
        {"limiter threshold", [](WindowTeardown& t) { return editorBox(t, 5, 0, "Limiter threshold"); }, "-3"},
    };
    for (const TeardownCase& c : cases) {
        SCOPED_TRACE(c.name);
        remakeEditor();
        QWidget* box = c.reach(*this);
        ASSERT_NE(box, nullptr);
        typeWithoutEnter(box, QString::fromLatin1(c.typed));
        ASSERT_TRUE(box->hasFocus());
        pump.waitFor(400);
        line.clearLog();
        const MatrixParameters before = session->store.params;

        editor.reset();

        const MatrixParameters& after = session->store.params;
        EXPECT_EQ(after.inputGain, before.inputGain);
        EXPECT_EQ(after.outputGain, before.outputGain);
        EXPECT_EQ(after.delay, before.delay);
        EXPECT_EQ(after.crosspoint, before.crosspoint);
        EXPECT_EQ(0, std::memcmp(&after.peq, &before.peq, sizeof after.peq));
        EXPECT_EQ(0, std::memcmp(&after.crossover, &before.crossover, sizeof after.crossover));
        EXPECT_EQ(0, std::memcmp(&after.dynamics, &before.dynamics, sizeof after.dynamics));
        EXPECT_FALSE(session->editorOnScreen);
        pump.waitFor(400);
        EXPECT_TRUE(line.frames().empty());
    }
    remakeEditor(); // for the fixture's own teardown
}
