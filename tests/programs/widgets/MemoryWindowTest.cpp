// The memory window's controls, their names and order, and its operations driven through the
// window against a virtual unit on a virtual clock.
#include "support/ModalDriver.h"
#include "support/ScriptedPrompts.h"
#include "support/VirtualRig.h"

#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "programs/ProgramMemory.h"
#include "programs/widgets/MemoryWindow.h"
#include "programs/widgets/ProgramNameDialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Answer = OperatorPrompts::Answer;

// Builds a program image whose bytes follow seed + 5·i, truncated to a byte (seed 70 gives byte 13
// = 135 and byte 60 = 370 mod 256 = 114). The first 12 bytes are then overwritten with the name
// and byte 12 is set to 128. Only 12 characters are copied, so the literal's terminating NUL never
// reaches the image; callers pad names with spaces to exactly 12.
MatrixImage namedProgram(std::uint8_t seed, const char (&name)[13])
{
    MatrixImage im{};
    for (std::size_t i = 0; i < im.size(); ++i)
        im[i] = std::uint8_t(seed + i * 5);
    std::copy_n(name, 12, im.begin());
    im[12] = 128;
    return im;
}

// Members are built in declaration order after the VirtualRig base, so session exists before
// memory, and memory and prompts exist before the window that takes them. Reordering them would
// pass the window unbuilt objects.
struct WindowRig : VirtualRig {
    ProgramMemory memory{session};
    ScriptedPrompts prompts;
    MemoryWindow window{session, memory, nullptr, &prompts};

    // Always adds virtual unit 1. It brings the unit online only when asked, so the "not
    // connected" case can pass false.
    explicit WindowRig(bool connect = true)
    {
        unit(1);
        if (connect)
            online(1);
    }
    // Valid only because the constructor has already created unit 1.
    VirtualUnit& u() { return *sim.unit(1); }
    QPushButton* button(MemoryWindow::Button b) { return window.button(b); }
    // Program numbers are 1-based, while table rows are 0-based.
    QString cell(int program, int column) const { return window.list()->item(program - 1, column)->text(); }
    // Gathers the list and every button ordered before Ok. These are the controls an operation
    // disables, and OK is left out because it stays usable.
    std::vector<QWidget*> operationControls()
    {
        std::vector<QWidget*> out{window.list()};
        for (int b = 0; b < MemoryWindow::Ok; ++b)
            out.push_back(window.button(MemoryWindow::Button(b)));
        return out;
    }
};

} // namespace

TEST(MemoryWindow, ShowsItsListAndEightNamedButtonsInOrder)
{
    WindowRig rig;
    MemoryWindow& w = rig.window;
    EXPECT_EQ(w.objectName(), QStringLiteral("Form38"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Memory precinct"));
    const QStringList captions = {QStringLiteral("Refresh"),    QStringLiteral("Upload"), QStringLiteral("File Down"),
                                  QStringLiteral("Setup Down"), QStringLiteral("Delete"), QStringLiteral("Delete All"),
                                  QStringLiteral("Save"),       QStringLiteral("OK")};
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Starting at -1 lets the first button pass even at y = 0.
    int lastY = -1;
    for (int b = 0; b < MemoryWindow::kButtonCount; ++b) {
        QPushButton* button = w.button(MemoryWindow::Button(b));
        EXPECT_EQ(button->text(), captions[b]);
        EXPECT_EQ(button->accessibleName(), captions[b]);
        // Maps to window coordinates so that buttons in different child layouts are compared on
        // one axis.
        const int y = button->mapTo(&w, QPoint(0, 0)).y();
        EXPECT_GT(y, lastY) << captions[b].toStdString(); // top to bottom
        lastY = y;
    }
    QTableWidget* list = w.list();
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Program list"));
    EXPECT_EQ(list->rowCount(), 16);
    EXPECT_EQ(list->columnCount(), 2);
    EXPECT_EQ(list->horizontalHeaderItem(0)->text(), QStringLiteral("Program"));
    EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("Name"));
    EXPECT_EQ(list->columnWidth(0), 90);
    EXPECT_EQ(list->columnWidth(1), 123);
    EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    // Before any Refresh, each row shows only its number and an empty name.
    for (int p = 1; p <= 16; ++p) {
        EXPECT_EQ(rig.cell(p, 0), QString::number(p));
        EXPECT_TRUE(rig.cell(p, 1).isEmpty());
    }
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(w.minimumSize(), w.maximumSize()); // fixed size
    w.hide();
}

TEST(MemoryWindow, RefreshFillsTheRowsWithMarksAndNamesAndDisconnectClearsThem)
{
    WindowRig rig;
    rig.u().program(4).image = namedProgram(1, "Chapel      ");
    rig.u().program(4).present = true;
    rig.button(MemoryWindow::Refresh)->click();
    // A present program gets its number followed by the check mark. Row 5 holds no program and
    // keeps the bare number.
    EXPECT_EQ(rig.cell(4, 0), QStringLiteral("4[\u221A]"));
    EXPECT_EQ(rig.cell(4, 1), QStringLiteral("Chapel      "));
    EXPECT_EQ(rig.cell(5, 0), QStringLiteral("5"));
    for (QWidget* c : rig.operationControls())
        EXPECT_TRUE(c->isEnabled());

    // Sends disconnectStarted to every session observer. The window must then drop the marks and
    // names it read earlier.
    rig.session.report([](SessionObserver& o) { o.disconnectStarted(); });
    EXPECT_EQ(rig.cell(4, 0), QStringLiteral("4"));
    EXPECT_TRUE(rig.cell(4, 1).isEmpty());
}

TEST(MemoryWindow, ActivationDuringAnOperationLeavesItsButtonsDisabledButOkCloses)
{
    WindowRig rig;
    rig.u().program(2).image = namedProgram(2, "Busy        ");
    rig.u().program(2).present = true;
    // selectRow takes the program number; program 2 is the one deleted below.
    rig.window.selectRow(2);
    bool allDisabled = true;
    bool okEnabled = false;
    std::size_t readsBefore = 0;
    // whileShown runs while the scripted question is on screen, so the Delete is still in
    // progress.
    rig.prompts.whileShown = [&] {
        // The question box closed and the window became active again while Delete still runs.
        QEvent activate(QEvent::WindowActivate);
        // Simulates the window becoming active again; this must not re-enable the operation
        // buttons.
        QCoreApplication::sendEvent(&rig.window, &activate);
        for (QWidget* c : rig.operationControls())
            allDisabled = allDisabled && !c->isEnabled();
        okEnabled = rig.button(MemoryWindow::Ok)->isEnabled();
        // Taken before the two clicks, so any frames(204) they sent would raise the count.
        readsBefore = rig.frames(204).size();
        rig.button(MemoryWindow::Refresh)->click();
        rig.button(MemoryWindow::DeleteAll)->click();
    };
    // The single Ok answers the Delete question. A DeleteAll that got through would ask a second
    // question and show up in asked.
    rig.prompts.answers = {Answer::Ok};
    rig.button(MemoryWindow::Delete)->click();
    EXPECT_TRUE(allDisabled);
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(rig.prompts.asked.size(), 1u);            // no "Delete all program?" from the second click
    // Exactly one frames(204) entry after the snapshot; the disabled Refresh and DeleteAll add
    // nothing.
    EXPECT_EQ(rig.frames(204).size(), readsBefore + 1); // only the Delete's own closing read
    EXPECT_FALSE(rig.u().program(2).present);
    for (QWidget* c : rig.operationControls())
        EXPECT_TRUE(c->isEnabled());
}

TEST(MemoryWindow, MemoryOpensOnlyForAConnectedUnlockedUnitWithNothingRunning)
{
    // One row per condition. opens says whether showIfAllowed should show the window modally.
    struct Case {
        const char* what;
        bool connected;
        int lock;
        bool insideProcedure;
        bool opens;
    };
    // Lock 126 still opens, while 127 and 129 do not.
    const Case cases[] = {
        {"connected, unlocked", true, 0, false, true}, {"lock 126", true, 126, false, true},
        {"lock 127", true, 127, false, false},         {"locked unit (129)", true, 129, false, false},
        {"not connected", false, 0, false, false},     {"procedure running", true, 0, true, false},
    };
    for (const Case& c : cases) {
        WindowRig rig(c.connected);
        // Set after the constructor has brought the unit online, so it overrides whatever lock
        // state that step left.
        rig.session.link.LockState = std::uint8_t(c.lock);
        bool wasVisible = false;
        // The modal handler is installed only where the window should open. It records visibility
        // and clicks OK to end the modal loop.
        if (c.opens)
            whenModal<MemoryWindow>([&](MemoryWindow* w) {
                wasVisible = w->isVisible();
                w->button(MemoryWindow::Ok)->click();
            });
        bool shown = false;
        // runProcedure makes a procedure active while showIfAllowed runs.
        if (c.insideProcedure)
            rig.session.runProcedure([&] { shown = rig.window.showIfAllowed(); });
        else
            shown = rig.window.showIfAllowed();
        EXPECT_EQ(shown, c.opens) << c.what;
        EXPECT_EQ(wasVisible, c.opens) << c.what;
        EXPECT_FALSE(rig.window.isVisible()) << c.what;
        // Neither opening nor refusing puts any frame on the simulated line.
        EXPECT_TRUE(rig.sim.frames().empty()) << c.what; // opening sends nothing
    }
}

TEST(MemoryWindow, UploadThroughTheWindowAppliesTheProgramAndClosesIt)
{
    WindowRig rig;
    rig.u().program(3).image = namedProgram(70, "Evening     ");
    rig.u().program(3).present = true;
    // Yes answers the upload confirmation.
    rig.prompts.answers = {Answer::Yes};
    QSignalSpy replaced(&rig.window, &MemoryWindow::parametersReplaced);
    whenModal<MemoryWindow>([&](MemoryWindow* w) {
        w->selectRow(3);
        w->button(MemoryWindow::Upload)->click();
    });
    // showIfAllowed runs the window modally; the handler selects program 3 and clicks Upload
    // inside that loop.
    ASSERT_TRUE(rig.window.showIfAllowed()); // returns once Upload has closed the window
    EXPECT_FALSE(rig.window.isVisible());
    EXPECT_EQ(replaced.count(), 1);
    // The expected settings are the image applied to fresh parameters with every output muted.
    // Comparing the encoded images checks every parameter at once.
    MatrixParameters expected{};
    ApplyMatrixImage(rig.u().program(3).image, expected);
    MarkAllOutputsMuted(expected);
    EXPECT_EQ(BuildMatrixImage(rig.session.store.params, rig.session.store.model),
              BuildMatrixImage(expected, rig.session.store.model));
}

TEST(MemoryWindow, SetupDownAsksForTheNameInTheNameDialogAndStoresItPadded)
{
    WindowRig rig;
    // Row 10 starts empty, so the stored program comes from the name typed here.
    rig.window.selectRow(10);
    whenModal<ProgramNameDialog>([](ProgramNameDialog* d) {
        // Cleared first so that the typed "AB" replaces the dialog's preset text.
        d->nameBox()->clear();
        QTest::keyClicks(d->nameBox(), QStringLiteral("AB"));
        d->okButton()->click();
    });
    rig.button(MemoryWindow::SetupDown)->click();
    ASSERT_TRUE(rig.u().program(10).present);
    // The 2-character name is padded with ten spaces to 12, followed by byte 128, matching what
    // namedProgram writes.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rig.u().program(10).image.data()), 13),
              QByteArray("AB          \x80"));
    EXPECT_EQ(rig.cell(10, 0), QStringLiteral("10[\u221A]"));
    EXPECT_EQ(rig.cell(10, 1), QStringLiteral("AB          "));

    // Closed without OK: nothing is stored.
    rig.u().program(11).present = false;
    rig.window.selectRow(11);
    whenModal<ProgramNameDialog>([](ProgramNameDialog* d) { d->reject(); });
    // Counts frames(205) before the rejected dialog so that any write it caused would show as a
    // difference.
    const std::size_t writes = rig.frames(205).size();
    rig.button(MemoryWindow::SetupDown)->click();
    EXPECT_EQ(rig.frames(205).size(), writes);
    EXPECT_FALSE(rig.u().program(11).present);
}

// Closing the window while an upload still reads the program (OK, the window's close button,
// Escape) waits for the upload: the window stays, modal, until the recall has finished and the
// program is applied, so that nothing else can change the settings or the line meanwhile, and the
// upload ends exactly as it would have with the window left open.
TEST(MemoryWindow, ClosingDuringAnUploadWaitsForItToFinish)
{
    struct Case {
        const char* what;
        std::function<void(MemoryWindow&)> close;
    };
    const Case cases[] = {
        {"OK", [](MemoryWindow& w) { w.button(MemoryWindow::Ok)->click(); }},
        {"the window's close button", [](MemoryWindow& w) { w.close(); }},
        {"Escape", [](MemoryWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
    };
    for (const Case& c : cases) {
        WindowRig rig;
        rig.u().program(3).image = namedProgram(70, "Evening     ");
        rig.u().program(3).present = true;
        // A non-default input gain that the uploaded program must overwrite for the final
        // comparison to hold.
        rig.session.store.params.inputGain[3] = 0x01f4;
        rig.prompts.answers = {Answer::Yes};
        QSignalSpy replaced(&rig.window, &MemoryWindow::parametersReplaced);
        int reads = 0;
        bool closed = false, running = false, stayedModal = false;
        // The window is the connection's context object. Only the 30th frames(204) entry triggers
        // the close, and closed guarantees the close is attempted once per case.
        QObject::connect(&rig.session, &Session::frameSubmitted, &rig.window, [&](const QByteArray& frame) {
            // frame[1] holds the frame code; the size check keeps that index inside the frame.
            if (frame.size() > 1 && std::uint8_t(frame[1]) == 204 && ++reads == 30 && !closed) {
                closed = true;
                c.close(rig.window);
                // Recorded right after the close request, while the upload should still be
                // running.
                running = rig.session.procedureRunning();
                // The window must still be the active modal widget, not merely visible.
                stayedModal = rig.window.isVisible() && QApplication::activeModalWidget() == &rig.window;
            }
        });
        whenModal<MemoryWindow>([&](MemoryWindow* w) {
            w->selectRow(3);
            w->button(MemoryWindow::Upload)->click();
        });
        ASSERT_TRUE(rig.window.showIfAllowed()) << c.what;
        ASSERT_TRUE(closed) << c.what;
        EXPECT_TRUE(running) << c.what;
        EXPECT_TRUE(stayedModal) << c.what << ": the window went while the upload still ran";
        EXPECT_FALSE(rig.window.isVisible()) << c.what;
        EXPECT_FALSE(rig.session.procedureRunning()) << c.what;
        // Exactly one 202 frame, so closing neither repeated nor cut short the recall.
        EXPECT_EQ(rig.frames(202).size(), 1u) << c.what; // the recall
        EXPECT_EQ(replaced.count(), 1) << c.what;
        MatrixParameters expected{};
        ApplyMatrixImage(rig.u().program(3).image, expected);
        MarkAllOutputsMuted(expected);
        EXPECT_EQ(BuildMatrixImage(rig.session.store.params, rig.session.store.model),
                  BuildMatrixImage(expected, rig.session.store.model))
            << c.what;
    }
}
