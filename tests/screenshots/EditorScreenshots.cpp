// Writes the editor's Input Gain, Matrix Control, Delay and Output Gain pages and the matrix
// overview as PNG files into T16_SCREENSHOT_DIR (scripts/screenshots runs it under Xvfb). The
// XOVER and Comp/Limit pages have screenshots of their own.
#include "editor/widgets/EditorWindow.h"
#include "editor/widgets/MatrixOverview.h"
#include "link/PacedWriter.h"
#include "link/Session.h"
#include "model/MatrixOperations.h"
#include "platform/QtEventPump.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Indexed by the same page number that is passed to openAt, so page 1 is saved as
// editor-matrix-control-4x4.png or editor-matrix-control-16x16.png.
const char* const kPageFiles[6] = {"input-gain", "matrix-control", "xover", "delay", "output-gain", "comp-limit"};

// Selects the model first and then fills all 16 channels, whatever the model's size. The numbers
// vary with the channel index, so neighbouring cells differ in the pictures.
void fillExample(ParameterStore& store, int model)
{
    SelectDeviceModel(store, model);
    MatrixParameters& p = store.params;
    for (int c = 1; c <= 16; ++c) {
        // Worked value for c = 4: 600 - 15*4 = 540, and because 4 % 4 == 0 the word becomes 540 +
        // 0x8000.
        p.inputGain[std::size_t(c)] = LevelWord(600 - 15 * (c % 5) + ((c % 4 == 0) ? 0x8000 : 0));
        p.outputGain[std::size_t(c)] = LevelWord(560 + 5 * c + ((c % 6 == 0) ? 0x8000 : 0));
        // Delays grow linearly with the channel: channel 1 gets 411 and channel 16 gets 6576.
        p.delay[std::size_t(c)] = std::uint16_t(c * 411);
        p.polarity[std::size_t(c)] = (c % 3 == 0) ? 0x80 : 0x00;
        // Each crosspoint depends on i + c. For i = 1 and c = 2 the sum is 3, giving 600 - 60 =
        // 540 plus 0x8000, since 3 % 3 == 0.
        for (int i = 1; i <= 16; ++i)
            p.crosspoint[std::size_t(c)][std::size_t(i)] =
                LevelWord(600 - 20 * ((i + c) % 7) + (((i + c) % 3 == 0) ? 0x8000 : 0));
    }
}

} // namespace

TEST(Screenshots, EditorPagesAndOverview)
{
    const QString dir = qEnvironmentVariable("T16_SCREENSHOT_DIR");
    if (dir.isEmpty())
        FAIL() << "T16_SCREENSHOT_DIR not set";
    QDir().mkpath(dir);
    QtEventPump pump;
    // The session gets a factory that builds a PacedWriter on its link, the same construction the
    // XOVER screenshots use.
    Session session(pump, [](LinkState& link) { return std::make_unique<PacedWriter>(link); });
    // Model 3 is written as "4x4" and model 11 as "16x16". The store is refilled before a new
    // editor is built for each model.
    for (int model : {3, 11}) {
        fillExample(session.store, model);
        const QString config = model == 3 ? QStringLiteral("4x4") : QStringLiteral("16x16");
        EditorWindow editor(session);
        for (int page : {0, 1, 3, 4}) {
            editor.openAt(page, 2);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
            // Gives the page time to lay out and paint, so grab() does not capture a half-drawn
            // widget.
            QTest::qWait(150);
            const QString file = QStringLiteral("%1/editor-%2-%3.png").arg(dir, kPageFiles[page], config);
            EXPECT_TRUE(editor.grab().save(file)) << file.toStdString();
            editor.close();
        }
        MatrixOverview overview(session.store);
        // The overview is at least 900x480 and grows where its size hint asks for more; a 700x600
        // hint gives 900x600.
        overview.resize(overview.sizeHint().expandedTo(QSize(900, 480)));
        overview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&overview));
        QTest::qWait(100);
        EXPECT_TRUE(overview.grab().save(QStringLiteral("%1/matrix-overview-%2.png").arg(dir, config)));
        overview.close();
    }
}
