// Writes the XOVER page (curve plain and with "Shadow"), the PEQ band dialog, the crossover dialog
// and the output copy dialog as PNG files into T16_SCREENSHOT_DIR (scripts/screenshots runs it
// under Xvfb).
#include "editor/widgets/CrossoverDialog.h"
#include "editor/widgets/EditorWindow.h"
#include "editor/widgets/OutputCopyDialog.h"
#include "editor/widgets/PeqBandDialog.h"
#include "editor/widgets/XoverEditorParts.h"
#include "editor/widgets/XoverPage.h"
#include "link/PacedWriter.h"
#include "link/Session.h"
#include "model/MatrixOperations.h"
#include "platform/QtEventPump.h"

#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Writes a fixed five-band PEQ, a crossover and an output gain into output o. Only band 4 has
// flags 0x80 and every other band is cleared to 0, so one band looks different in the pictures.
void exampleOutput(MatrixParameters& p, int o)
{
    // Raw stored values for each band, copied field by field. type and q are narrowed to uint8_t
    // when they are written.
    const struct {
        int type, frequency, gain, q;
    } bands[5] = {{2, 60, 660, 20}, {0, 120, 540, 30}, {0, 203, 690, 25}, {0, 280, 570, 50}, {1, 300, 640, 20}};
    // Bands are 1-based in the store and 0-based in the table, so b = 3 takes bands[2] = {0, 203,
    // 690, 25}.
    for (int b = 1; b <= 5; ++b) {
        PeqBand& band = p.peq[std::size_t(o)][std::size_t(b)];
        band.type = std::uint8_t(bands[b - 1].type);
        band.frequency = bands[b - 1].frequency;
        band.gain = bands[b - 1].gain;
        band.q = std::uint8_t(bands[b - 1].q);
        band.flags = b == 4 ? 0x80 : 0x00;
    }
    p.crossover[std::size_t(o)] = CrossoverSettings{370, 60, 22, 19}; // 24 dB low-pass, 12 dB high-pass
    p.outputGain[std::size_t(o)] = 585;
}

} // namespace

TEST(XoverScreenshots, PageAndDialogs)
{
    const QString dir = qEnvironmentVariable("T16_SCREENSHOT_DIR");
    if (dir.isEmpty())
        FAIL() << "T16_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    QtEventPump pump;
    Session session(pump, [](LinkState& link) { return std::make_unique<PacedWriter>(link); });
    SelectDeviceModel(session.store, 8); // 8 x 16
    // Only output 3 is filled; the other outputs keep what SelectDeviceModel left in the store.
    exampleOutput(session.store.params, 3);
    EditorWindow editor(session);
    // The page and all three dialogs are reached through this child, so the test stops here if it
    // is missing.
    auto* parts = editor.findChild<XoverEditorParts*>();
    ASSERT_NE(parts, nullptr);
    XoverPage* page = parts->page();

    editor.openAt(2, 2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QTest::qWait(200);
    EXPECT_TRUE(editor.grab().save(dir + "/xover-page.png"));
    // The shadow box is clicked once for the second picture and again afterwards, so the later
    // dialogs open from the plain curve.
    page->shadowBox()->click();
    QTest::qWait(200);
    EXPECT_TRUE(editor.grab().save(dir + "/xover-page-shadow.png"));
    page->shadowBox()->click();

    // Clicking frequency panel 3 opens the PEQ band dialog, which is then taken from parts rather
    // than created by the test.
    page->frequencyPanel(3)->click();
    PeqBandDialog* peq = parts->peqBandDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(peq));
    // A longer wait than for the other shots before this dialog is grabbed.
    QTest::qWait(500);
    EXPECT_TRUE(peq->grab().save(dir + "/peq-filter-settings.png"));
    peq->close();

    // Clicking the low-pass frequency panel opens the crossover dialog.
    page->lowPassFrequencyPanel()->click();
    CrossoverDialog* xo = parts->crossoverDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(xo));
    QTest::qWait(200);
    EXPECT_TRUE(xo->grab().save(dir + "/xover-filter-settings.png"));
    xo->close();

    // The editor is closed and reopened at a different page with 0 as the second argument. The
    // copy dialog is then opened by emitting outputCopyRequested directly instead of clicking a
    // control.
    editor.close();
    editor.openAt(4, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    emit editor.outputCopyRequested();
    OutputCopyDialog* copy = parts->outputCopyDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(copy));
    QTest::qWait(200);
    EXPECT_TRUE(copy->grab().save(dir + "/output-copy.png"));
    copy->close();
    editor.close();
}
