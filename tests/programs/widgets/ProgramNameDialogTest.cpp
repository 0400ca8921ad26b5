// Form19: texts, the 12-character box, the non-ASCII rule and the result flag.
#include "support/ModalDriver.h"

#include "programs/widgets/ProgramNameDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Types `text` key by key, as a keyboard would, also characters QTest has no key code for.
void typeInto(QWidget* w, const QString& text)
{
    // Key_unknown with the character as text lets the line edit insert characters that QTest has
    // no key code for.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }
}
} // namespace

TEST(ProgramNameDialog, HasItsTextsAndATwelveCharacterBoxStartingWithPreset)
{
    ProgramNameDialog d;
    EXPECT_EQ(d.objectName(), QStringLiteral("Form19"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Program Name"));
    const auto labels = d.findChildren<QLabel*>();
    // Exactly one label in the whole dialog.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Enter Program Name:"));
    EXPECT_EQ(d.text(), QStringLiteral("Preset "));
    EXPECT_EQ(d.nameBox()->accessibleName(), QStringLiteral("Program Name"));
    EXPECT_EQ(d.okButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(d.okButton()->accessibleName(), QStringLiteral("OK"));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.nameBox()->clear();
    // Sixteen letters are typed, and the box keeps the first 12.
    QTest::keyClicks(d.nameBox(), QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(d.text(), QStringLiteral("ABCDEFGHIJKL"));
    // Equal minimum and maximum sizes: the dialog is fixed size.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    d.hide();
}

TEST(ProgramNameDialog, ANonAsciiCharacterBringsBackTheLastAcceptedTextWhichStartsEmptyOnShow)
{
    ProgramNameDialog d;
    // Text set before showing. Showing clears the last accepted text, so the first rejected key
    // empties the box instead of restoring "Hall".
    d.setText(QStringLiteral("Hall"));
    QString afterFirstKey, afterTyping;
    whenModal<ProgramNameDialog>([&](ProgramNameDialog* dlg) {
        // Moves the cursor to the end without selecting, so typed characters append rather than
        // replace.
        dlg->nameBox()->end(false);
        // Right after showing, nothing has been accepted yet: the box empties.
        typeInto(dlg->nameBox(), QStringLiteral("\u00E9"));
        afterFirstKey = dlg->text();
        typeInto(dlg->nameBox(), QStringLiteral("Stage"));
        // The non-ASCII character is rejected and the box returns to "Stage", the last accepted
        // text.
        typeInto(dlg->nameBox(), QStringLiteral("\u00FC"));
        afterTyping = dlg->text();
        dlg->okButton()->click();
    });
    // Reset before exec so that only the OK path can set it to 100.
    d.setResultFlag(0);
    d.exec();
    EXPECT_TRUE(afterFirstKey.isEmpty()) << afterFirstKey.toStdString();
    EXPECT_EQ(afterTyping, QStringLiteral("Stage"));
    EXPECT_EQ(d.resultFlag(), 100);
    EXPECT_EQ(d.text(), QStringLiteral("Stage")); // kept for the next use
}

TEST(ProgramNameDialog, OnlyOkSetsTheResultFlag)
{
    ProgramNameDialog d;
    // Each way closes the dialog differently; Return counts as OK.
    const std::pair<const char*, std::function<void(ProgramNameDialog*)>> ways[] = {
        {"OK", [](ProgramNameDialog* x) { x->okButton()->click(); }},
        {"Return", [](ProgramNameDialog* x) { QTest::keyClick(x->nameBox(), Qt::Key_Return); }},
        {"Escape", [](ProgramNameDialog* x) { QTest::keyClick(x->nameBox(), Qt::Key_Escape); }},
        {"close", [](ProgramNameDialog* x) { x->close(); }},
    };
    for (const auto& [what, close] : ways) {
        // A fresh handler and a reset flag for each round on the same dialog.
        whenModal<ProgramNameDialog>(close);
        d.setResultFlag(0);
        d.exec();
        const bool ok = std::string(what) == "OK" || std::string(what) == "Return";
        EXPECT_EQ(d.resultFlag(), ok ? 100 : 0) << what;
    }
}
