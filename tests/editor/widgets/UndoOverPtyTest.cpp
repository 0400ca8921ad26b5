// Undo and redo through the editor's own controls and keys, against the virtual unit over a
// pseudo-terminal: the real paced writer, the real event pump and the editor's own timers.
#include "support/NamedControls.h"
#include "support/PtyRig.h"

#include "editor/widgets/EditHistory.h"
#include "editor/widgets/EditorWindow.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/ValueCodes.h"

#include <QAction>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct UndoOverPty : PtyRig, ::testing::Test {
    std::unique_ptr<EditorWindow> editor;
    MatrixImage unitBefore{};

    void SetUp() override
    {
        ASSERT_TRUE(startRig({1}));
        // The editor starts from what the unit runs, as after a connect.
        unitBefore = unitImage();
        ApplyMatrixImage(unitBefore, session->store.params);
        editor = std::make_unique<EditorWindow>(*session);
    }

    void TearDown() override { editor.reset(); }

    MatrixImage unitImage()
    {
        MatrixImage image{};
        server.withLine([&](SimLine& line) { image = line.unit(1)->running(); });
        return image;
    }

    int unitWord(int offset)
    {
        const MatrixImage im = unitImage();
        return im[std::size_t(offset)] * 256 + im[std::size_t(offset + 1)];
    }
    static int inputGainOffset(int input) { return kImageInputGainOffset + 2 * (input - 1); }

    void open(int page)
    {
        editor->openAt(page, 0);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    }

    // Shows `page` and waits until its flush timer runs (the page rule turns it on at the next
    // one-second tick).
    void showPage(int page, DeferredSend::FlushTimer timer)
    {
        editor->pages()->setCurrentIndex(page);
        ASSERT_TRUE(waitUntil([&] { return editor->deferred().isOn(timer); }));
    }

    // Until nothing is marked, nothing waits in the writer and the last frame is answered (so
    // the one-second resend has nothing to repeat).
    bool waitSettled()
    {
        return waitUntil([&] {
            DeferredSend& d = editor->deferred();
            return !d.anyPending() && !d.stepsPending() && d.peqBandCounter() == 0 &&
                   session->link.PendingFrames.load() == 0 && session->reply.ReplySeen != ReplyRecord::kReplyPending;
        });
    }

    // Input 3 gain frames (command 21) carrying `word`.
    std::size_t inputFramesWith(int word)
    {
        std::size_t n = 0;
        for (const SimFrame& f : framesOf(21))
            if (f.selector == 3 && f.payload.toHex().toInt(nullptr, 16) == word)
                ++n;
        return n;
    }
};

} // namespace

TEST_F(UndoOverPty, AFaderDragIsUndoneAndRedoneAsOneStep)
{
    open(0);
    ASSERT_TRUE(waitUntil([&] { return editor->deferred().isOn(DeferredSend::FinishInTime); }));
    QSlider* fader = findNamed<QSlider>(editor.get(), "Input 3 gain");
    ASSERT_NE(fader, nullptr);
    const int wordBefore = unitWord(inputGainOffset(3));
    const int positionBefore = fader->value();

    // A drag across the whole range, down to the bottom and up to the top.
    fader->setFocus(Qt::MouseFocusReason);
    fader->setSliderDown(true);
    for (int v = positionBefore; v >= fader->minimum(); v -= 20)
        fader->setSliderPosition(v);
    for (int v = fader->minimum(); v <= fader->maximum(); v += 20)
        fader->setSliderPosition(v);
    fader->setSliderPosition(fader->maximum());
    fader->setSliderDown(false);
    const int wordAfter = MakeLevelWord(kLevelCodeMax, IsMutedWord(LevelWord(wordBefore)));
    ASSERT_TRUE(waitUntil([&] { return unitWord(inputGainOffset(3)) == wordAfter; }));
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(editor->history().stack().count(), 1);
    EXPECT_EQ(editor->undoAction()->text(), QStringLiteral("Undo Input 3 gain"));

    server.line().clearLog();
    QTest::keyClick(fader, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return inputFramesWith(wordBefore) >= 2; }));
    ASSERT_TRUE(waitSettled());
    // Twice, as an edit is sent (a resend of an answer not yet parsed would be a third copy),
    // and nothing else for input 3.
    EXPECT_LE(inputFramesWith(wordBefore), 3u);
    EXPECT_EQ(inputFramesWith(wordBefore), framesOf(21).size());
    EXPECT_EQ(unitWord(inputGainOffset(3)), wordBefore);
    EXPECT_EQ(fader->value(), positionBefore);
    EXPECT_EQ(session->store.params.inputGain[3], wordBefore);

    server.line().clearLog();
    QTest::keyClick(fader, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return inputFramesWith(wordAfter) >= 2; }));
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(unitWord(inputGainOffset(3)), wordAfter);
    EXPECT_EQ(fader->value(), kLevelCodeMax);
}

TEST_F(UndoOverPty, TenEditsUndoneOneByOneLeaveTheUnitAsItWas)
{
    open(0);
    showPage(0, DeferredSend::FinishInTime);
    // One page step of a fader on the page shown, down unless it is at the bottom.
    auto nudge = [&](const char* name) {
        QSlider* fader = findNamed<QSlider>(editor->pages()->currentWidget(), QString::fromLatin1(name));
        ASSERT_NE(fader, nullptr) << name;
        fader->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(fader, fader->value() > fader->minimum() ? Qt::Key_PageDown : Qt::Key_PageUp);
    };
    auto click = [&](const char* name) {
        QPushButton* button = findNamed<QPushButton>(editor->pages()->currentWidget(), QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    };
    nudge("Input 1 gain");
    nudge("Input 2 gain");
    click("Input 3 mute");
    nudge("Input 4 gain");
    ASSERT_TRUE(waitSettled());
    showPage(3, DeferredSend::FinishDelayTime);
    nudge("Output 1 delay");
    nudge("Output 2 delay");
    ASSERT_TRUE(waitSettled());
    showPage(4, DeferredSend::FinishInTime);
    nudge("Output 1 gain");
    click("Output 2 mute");
    nudge("Output 3 gain");
    nudge("Output 4 gain");
    ASSERT_TRUE(waitSettled());
    ASSERT_EQ(editor->history().stack().count(), 10);
    ASSERT_NE(unitImage(), unitBefore);

    for (int k = 0; k < 10; ++k) {
        editor->undoAction()->trigger();
        ASSERT_TRUE(waitSettled()) << k;
    }
    EXPECT_FALSE(editor->history().stack().canUndo());
    const MatrixImage after = unitImage();
    for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], unitBefore[i]) << "byte " << i;
}
