// The main window's matrix overview: captions and visibility by configuration, the page and tab
// each button asks for, and the "MATRIX" panel's mouse rule, through to the editor it opens.
#include "support/EditorWindowFixture.h"
#include "support/NamedControls.h"

#include "editor/widgets/MatrixControlPage.h"
#include "editor/widgets/MatrixOverview.h"
#include "editor/widgets/MatrixPanel.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>

namespace {

// Shows the main window's matrix overview on the fixture's store, with its editor requests
// connected to the fixture's editor.
struct MatrixOverviewTest : EditorWindowFixture {
    std::unique_ptr<MatrixOverview> overview;

    void show(int model)
    {
        session->store.model = DeviceModel::fromCode(model);
        // The store's model is set before construction, so the overview is built for that
        // configuration.
        overview = std::make_unique<MatrixOverview>(session->store);
        QObject::connect(overview.get(), &MatrixOverview::editorRequested, editor.get(), &EditorWindow::openAt);
        overview->show();
        // The window must be exposed before mouse events sent to it can land.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overview.get()));
    }

    void TearDown() override
    {
        // The overview is destroyed before the base teardown, since it was built from the
        // fixture's store and is connected to its editor.
        overview.reset();
        EditorWindowFixture::TearDown();
    }
};

} // namespace

// The row of a click is y divided into 25-pixel rows, limited to the outputs present: 24 gives 0,
// 25 gives 1, 390 gives 15, which becomes 7 with 8 outputs, and -5 gives 0.
TEST(MatrixTabRule, RowOfTheClickLimitedToTheOutputs)
{
    struct Case {
        int y, outputs, tab;
    };
    for (const Case& c : {Case{390, 8, 7}, Case{390, 16, 15}, Case{0, 16, 0}, Case{24, 16, 0}, Case{25, 16, 1},
                          Case{399, 4, 3}, Case{30, 4, 1}, Case{120, 8, 4}, Case{-5, 8, 0}, Case{60, 2, 2}})
        EXPECT_EQ(MatrixOverview::matrixTabFor(c.y, c.outputs), c.tab) << c.y << " " << c.outputs;
}

TEST_F(MatrixOverviewTest, CaptionsAndOnlyTheConfigurationsChannels)
{
    show(6); // 8 x 4
    QWidget* w = overview.get();
    EXPECT_NE(findNamed<QLabel>(w, "Matrix Control"), nullptr);
    EXPECT_EQ(findNamed<QLabel>(w, "In 3")->text(), "In 3");
    EXPECT_EQ(findNamed<QLabel>(w, "Out2")->text(), "Out2");
    EXPECT_EQ(findNamed<QPushButton>(w, "Output 2 Comp/Limit")->text(), "Comp/Limit");
    EXPECT_EQ(findNamed<QPushButton>(w, "Input 8 Gain")->text(), "Gain");
    EXPECT_NE(findNamed<MatrixPanel>(w, "MATRIX"), nullptr);
    for (int c = 1; c <= 16; ++c) {
        EXPECT_EQ(countVisibleNamed<QPushButton>(w, QStringLiteral("Input %1 Gain").arg(c)), c <= 8 ? 1 : 0) << c;
        for (const char* b : {"Gain", "XOVER", "Delay", "Comp/Limit"})
            EXPECT_EQ(countVisibleNamed<QPushButton>(w, QStringLiteral("Output %1 %2").arg(c).arg(b)), c <= 4 ? 1 : 0)
                << c << b;
    }
    // After switching to model 11 (16 x 16), rebuild must show output 16's buttons.
    session->store.model = DeviceModel::fromCode(11);
    overview->rebuild();
    EXPECT_EQ(countVisibleNamed<QPushButton>(w, "Output 16 Delay"), 1);
}

TEST_F(MatrixOverviewTest, EachButtonAsksForItsPageAndTab)
{
    show(11);
    // The editor is disconnected, so clicks only emit the request and open nothing.
    QObject::disconnect(overview.get(), nullptr, editor.get(), nullptr);
    QSignalSpy spy(overview.get(), &MatrixOverview::editorRequested);
    struct Case {
        const char* button;
        int page, tab;
    };
    // Page indices follow the editor's tab order, and tabs count from zero: Input 3 asks for tab 2
    // and Output 16 for tab 15.
    for (const Case& c : {Case{"Input 3 Gain", 0, 2}, Case{"Output 2 Gain", 4, 1}, Case{"Output 2 XOVER", 2, 1},
                          Case{"Output 16 Delay", 3, 15}, Case{"Output 5 Comp/Limit", 5, 4}}) {
        spy.clear();
        QTest::mouseClick(findNamed<QPushButton>(overview.get(), c.button), Qt::LeftButton);
        ASSERT_EQ(spy.count(), 1) << c.button;
        EXPECT_EQ(spy.at(0).at(0).toInt(), c.page) << c.button;
        EXPECT_EQ(spy.at(0).at(1).toInt(), c.tab) << c.button;
    }
}

TEST_F(MatrixOverviewTest, MatrixPanelClicked390PixelsDownOpensOutputEight)
{
    show(7); // 8 x 8
    MatrixPanel* panel = overview->matrixPanel();
    // The cursor is moved first, so the panel tracks the mouse before the click at y 390 is
    // recorded as lastY.
    QTest::mouseMove(panel, QPoint(100, 200));
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(100, 390));
    EXPECT_EQ(panel->lastY(), 390);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // The request goes through openAt, which stores page 1 as rememberedPage and shows output 8 on
    // tab 7.
    EXPECT_EQ(session->store.params.rememberedPage, 1);
    EXPECT_EQ(editor->pages()->currentIndex(), 1);
    EXPECT_EQ(editor->matrixPage()->shownOutput(), 8);
    EXPECT_EQ(editor->channelTabs(1)->currentIndex(), 7);
}

TEST_F(MatrixOverviewTest, InputGainButtonOpensTheInputPage)
{
    show(11);
    QTest::mouseClick(findNamed<QPushButton>(overview.get(), "Input 5 Gain"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    EXPECT_EQ(editor->pages()->currentIndex(), 0);
    // The editor opened from the overview is modal.
    EXPECT_TRUE(editor->isModal());
}
