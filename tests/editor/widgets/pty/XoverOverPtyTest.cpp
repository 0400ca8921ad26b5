// The XOVER page, the PEQ band dialog and the crossover dialog against the virtual unit over a
// pseudo-terminal: the real paced writer, the editor's real flush timers, frames read back from
// the unit's log, and the unit's running settings afterwards.
#include "editor/widgets/ChannelStrip.h"
#include "editor/widgets/CrossoverDialog.h"
#include "editor/widgets/EditorWindow.h"
#include "editor/widgets/PeqBandDialog.h"
#include "editor/widgets/ValueBox.h"
#include "editor/widgets/XoverEditorParts.h"
#include "editor/widgets/XoverPage.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "platform/MonotonicClock.h"
#include "support/PtyRig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct XoverOverPty : PtyRig, ::testing::Test {
    std::unique_ptr<EditorWindow> editor;
    XoverEditorParts* parts = nullptr;
    XoverPage* page = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(startRig({1}));
        SelectDeviceModel(session->store, 11);
        editor = std::make_unique<EditorWindow>(*session);
        parts = editor->findChild<XoverEditorParts*>();
        ASSERT_NE(parts, nullptr);
        page = parts->page();
    }

    void TearDown() override { editor.reset(); }

    // The editor on the XOVER page for `output`, shown and active; the unit's log starts empty.
    void openXover(int output)
    {
        editor->openAt(2, output - 1);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        settle();
    }

    // Waits until everything handed over is on the line and answered, then empties the log.
    void settle()
    {
        ASSERT_TRUE(waitIdle());
        pump.wait(60);
        server.line().clearLog();
    }

    // Waits until the unit has seen `atLeast` valid frames of `command`, lets the editor run
    // `quietMs` more (its timers, the line) to show that nothing further follows, and returns them.
    std::vector<SimFrame> collect(int command, std::size_t atLeast, int quietMs)
    {
        EXPECT_TRUE(waitFramesOf(command, atLeast)) << "command " << command;
        pump.wait(quietMs);
        return framesOf(command);
    }

    // The editor's 450 ms PEQ flush timer.
    QTimer* peqFlushTimer()
    {
        for (QTimer* t : editor->deferred().findChildren<QTimer*>())
            if (t->interval() == 450)
                return t;
        return nullptr;
    }

    // Finish_IN_TIME runs on the XOVER page once the one-second tick has applied the page rule.
    void waitForGainFlush()
    {
        ASSERT_TRUE(waitUntil([&] { return editor->deferred().isOn(DeferredSend::FinishInTime); }));
        settle();
    }

    MatrixParameters unitSettings()
    {
        MatrixParameters p;
        server.withLine([&](SimLine& line) { ApplyMatrixImage(line.unit(1)->running(), p); });
        return p;
    }

    template <class D>
    void showDialog(D* dialog)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        settle();
    }

    static void typeInto(QLineEdit* box, const QString& text)
    {
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
};

} // namespace

TEST_F(XoverOverPty, BypassOfBandTwoGoesOutOnceWithTheNextPeqFlush)
{
    openXover(3);
    QTimer* flush = peqFlushTimer();
    ASSERT_NE(flush, nullptr);
    ASSERT_TRUE(flush->isActive());
    // Ticks of the flush that have ended since the click (this handler runs after the editor's).
    int ticksEnded = 0;
    int ticksEndedAtSend = -1;
    bool clickReturned = false;
    bool sentDuringClick = false;
    std::int64_t sentNs = 0;
    QObject::connect(flush, &QTimer::timeout, [&] { ++ticksEnded; });
    QObject::connect(session.get(), &Session::frameSubmitted, [&](const QByteArray& frame) {
        if (ticksEndedAtSend < 0 && frame.size() > 1 && std::uint8_t(frame[1]) == 27) {
            ticksEndedAtSend = ticksEnded;
            sentDuringClick = !clickReturned;
            sentNs = MonotonicClock::nowNs();
        }
    });
    const std::int64_t clickNs = MonotonicClock::nowNs();
    QTest::mouseClick(page->bypassSwitch(2), Qt::LeftButton); // lit -> dark: the band in circuit
    clickReturned = true;
    const auto frames = foldRepeats(collect(27, 1, 1000));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].selector, 3);
    EXPECT_EQ(frames[0].channel, 3);
    EXPECT_EQ(frames[0].payload, QByteArray::fromHex("00ee025814") + QByteArray(1, char(0x20)));
    // Not at once, but by the first tick of the 450 ms flush after the click: within one period.
    EXPECT_FALSE(sentDuringClick);
    EXPECT_EQ(ticksEndedAtSend, 0);
    RecordProperty("click_to_send_ms", std::to_string((sentNs - clickNs) / 1000000));
    EXPECT_EQ(unitSettings().peq[3][2].flags, 0x00);
}

TEST_F(XoverOverPty, TypedGainIsSentOnceAtOnce)
{
    session->store.params.outputGain[1] = 0x0258;
    openXover(1);
    waitForGainFlush();
    ValueBox* box = page->outputStrip()->valueBox();
    auto type = [&](const char* text) {
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(text));
        QTest::keyClick(box, Qt::Key_Return);
    };
    type("3");
    auto frames = foldRepeats(collect(22, 1, 800)); // more than two Finish_IN_TIME periods
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, QByteArray::fromHex("0276"));
    EXPECT_EQ(frames[0].channel, 1);

    // Muted: the same level with the mute bit.
    QTest::mouseClick(page->outputStrip()->muteSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return unitSettings().outputGain[1] == 0x8276 && !editor->deferred().anyPending(); }));
    settle();
    type("3");
    frames = foldRepeats(collect(22, 1, 800));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload, QByteArray::fromHex("8276"));
    EXPECT_EQ(unitSettings().outputGain[1], 0x8276);
}

TEST_F(XoverOverPty, PolarityClickIsSentThreeTimes)
{
    openXover(2);
    waitForGainFlush();
    QTest::mouseClick(page->outputStrip()->polarityBox(), Qt::LeftButton);
    const auto frames = collect(23, 3, 700);
    ASSERT_GE(frames.size(), 3u);
    ASSERT_LE(frames.size(), 4u) << "three, and at most one resend of an answer not yet parsed";
    for (const SimFrame& f : frames) {
        EXPECT_EQ(f.payload, QByteArray::fromHex("80"));
        EXPECT_EQ(f.channel, 2);
    }
    EXPECT_EQ(unitSettings().polarity[2], 0x80);
}

TEST_F(XoverOverPty, HishelfStartsAtOneKilohertzAndIsSentAtOnce)
{
    session->store.params.peq[1][1].frequency = 50;
    openXover(1);
    QTest::mouseClick(page->modePanel(1), Qt::LeftButton);
    PeqBandDialog* dialog = parts->peqBandDialog();
    showDialog(dialog);
    QComboBox* list = dialog->typeList();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down); // "PEQ" -> "HISHELF"
    EXPECT_EQ(dialog->frequencySlider()->value(), 203);
    EXPECT_EQ(dialog->frequencySlider()->minimum(), 203);
    EXPECT_EQ(dialog->frequencySlider()->maximum(), 359);
    const auto frames = foldRepeats(collect(27, 1, 1000));
    ASSERT_EQ(frames.size(), 1u); // sent at once; nothing left for the flush
    EXPECT_EQ(frames[0].payload, QByteArray::fromHex("00ee025814") + QByteArray(1, char(0x80 + 0x10 + 1)));
    EXPECT_EQ(unitSettings().peq[1][1].type, 1);
    EXPECT_EQ(unitSettings().peq[1][1].frequency, 203);
    dialog->close();
}

TEST_F(XoverOverPty, SetZeroDbSendsAtOnceAndEnablesTheTypeList)
{
    session->store.params.peq[1][2].gain = 610;
    openXover(1);
    QTest::mouseClick(page->gainPanel(2), Qt::LeftButton);
    PeqBandDialog* dialog = parts->peqBandDialog();
    showDialog(dialog);
    ASSERT_FALSE(dialog->typeList()->isEnabled());
    QTest::mouseClick(dialog->zeroGainButton(), Qt::LeftButton);
    // Enabled by the next tick of the 400 ms layout timer.
    EXPECT_TRUE(waitUntil([&] { return dialog->typeList()->isEnabled(); }));
    const auto frames = foldRepeats(collect(27, 1, 600));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].payload.mid(2, 2), QByteArray::fromHex("0258"));
    EXPECT_EQ(unitSettings().peq[1][2].gain, 600);
    dialog->close();
}

TEST_F(XoverOverPty, TypedQSelectsIndex21AndTheFlushSendsIt)
{
    openXover(1);
    QTest::mouseClick(page->qPanel(3), Qt::LeftButton);
    PeqBandDialog* dialog = parts->peqBandDialog();
    showDialog(dialog);
    typeInto(dialog->qBox(), QStringLiteral("3.3"));
    EXPECT_EQ(dialog->qSlider()->value(), 21);
    const auto frames = collect(27, 2, 1000);
    ASSERT_GE(frames.size(), 2u); // marked: the two flush ticks while the dialog is open
    ASSERT_LE(frames.size(), 3u) << "two, and at most one resend of an answer not yet parsed";
    for (const SimFrame& f : frames)
        EXPECT_EQ(std::uint8_t(f.payload[4]), 21);
    EXPECT_EQ(unitSettings().peq[1][3].q, 21);
    dialog->close();
}

TEST_F(XoverOverPty, TypedTwoKilohertzInTheCrossoverDialog)
{
    session->store.params.crossover[1] = CrossoverSettings{394, 0, 19, 0};
    openXover(1);
    QTest::mouseClick(page->lowPassFrequencyPanel(), Qt::LeftButton);
    CrossoverDialog* dialog = parts->crossoverDialog();
    showDialog(dialog);
    typeInto(dialog->frequencyBox(), QStringLiteral("2k"));
    EXPECT_EQ(dialog->lowPassSlider()->value(), 274);
    const auto frames = collect(26, 2, 1000);
    ASSERT_GE(frames.size(), 2u);
    ASSERT_LE(frames.size(), 3u) << "two, and at most one resend of an answer not yet parsed";
    for (const SimFrame& f : frames)
        EXPECT_EQ(f.payload, QByteArray::fromHex("140112")); // 12dB Butterworth + 1, index 274
    EXPECT_EQ(unitSettings().crossover[1].lowPassFrequency, 274);
    EXPECT_EQ(unitSettings().crossover[1].lowPassType, 19);
    dialog->close();
    // Closing reloads the page.
    EXPECT_EQ(page->lowPassFrequencyPanel()->text(), QStringLiteral("2.0KHz"));
}
