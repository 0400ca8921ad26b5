// The designer's File menu and toolbar with the memory window, the preset commands and the close
// question, as the main window wires them (offscreen, the virtual unit on a pty behind it).
#include "model/MatrixImageCodec.h"
#include "programs/widgets/MemoryWindow.h"
#include "shell/MainWindow.h"
#include "sim/PtyServer.h"
#include "support/Deadline.h"
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"
#include "support/ShellTestSupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test gets its own settings sandbox, a help viewer that records what it is handed, a pty
// server standing in for the line to the unit, a temporary directory for preset files and the main
// window built on top of them.
struct DesignerPrograms : ::testing::Test {
    SettingsSandbox settings;
    RecordingHelpViewer viewer;
    PtyServer server;
    QTemporaryDir files;
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        // The line gets its unit and the server is started before the window exists, because the
        // window's options carry the server's device path; a failed start ends the test with the
        // server's own error text.
        server.withLine([](SimLine& line) { line.addUnit(1); });
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        StartupOptions o;
        o.virtualUnitPath = server.devicePath();
        window = std::make_unique<MainWindow>(o, viewer);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // Pending modal watchers are cancelled before the window is destroyed, so none is left
        // waiting to act on dialogs of a window that is gone.
        cancelModalWatchers();
        window.reset();
    }
    QToolButton* toolButton(const QString& name) { return byName<QToolButton>(window.get(), name); }
    // Snapshots the designer state as a matrix image built from the stored parameters and model;
    // tests compare one taken before an action with one taken after it to show nothing changed.
    MatrixImage settingsImage()
    {
        return BuildMatrixImage(window->session().store.params, window->session().store.model);
    }
    // Types `path` into the open or save dialog on screen and confirms it.
    static void chooseFile(QWidget* modal, const QString& path)
    {
        // ASSERT_NE here only returns from this helper, so a missing dialog is reported as a
        // failure while the caller keeps running.
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        auto* box = dialog->findChild<QDialogButtonBox*>();
        // Open dialogs carry an Open button and save dialogs a Save button, so falling back from
        // one to the other lets this helper serve both.
        QPushButton* accept = box->button(QDialogButtonBox::Open);
        if (!accept)
            accept = box->button(QDialogButtonBox::Save);
        accept->click();
    }
};

} // namespace

TEST_F(DesignerPrograms, MemoryOpensTheMemoryWindowOnlyForAConnectedUnlockedUnit)
{
    QToolButton* memory = toolButton(QStringLiteral("Memory"));
    ASSERT_NE(memory, nullptr);
    LinkState& link = window->session().link;

    // With the link marked connected but a nonzero lock state, neither the toolbar button nor the
    // menu item may open anything; the short wait gives a queued dialog time to appear before the
    // checks.
    link.LinkConnected = kSet;
    link.LockState = 129;
    memory->click();
    actionByText(window.get(), QStringLiteral("Memory..."))->trigger();
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(window->memoryWindow()->isVisible());

    // Once the lock state is zero the click opens a modal form; the watcher is set before the
    // click because the form blocks the click until OK is pressed inside the watcher.
    link.LockState = 0;
    QString opened;
    whenModal([&](QWidget* modal) {
        opened = modal->objectName() + QLatin1Char('|') + modal->windowTitle();
        byName<QPushButton>(modal, QStringLiteral("OK"))->click();
    });
    memory->click();
    EXPECT_EQ(opened, QStringLiteral("Form38|Memory precinct"));
    EXPECT_FALSE(window->memoryWindow()->isVisible());
}

TEST_F(DesignerPrograms, OpeningAFileOf1601BytesSaysFileIsErrorAndKeepsTheSettings)
{
    // Changing one delay makes the settings differ from the defaults, so a reset or a partial load
    // from the bad file would show in the snapshot comparison.
    window->session().store.params.delay[2] = 321;
    const MatrixImage before = settingsImage();
    const QString path = files.filePath(QStringLiteral("long.T16"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 1601 bytes is one more than the 1600 bytes a saved preset has, as the close test checks.
        f.write(QByteArray(1601, '\x01'));
    }
    SeenMessage message;
    // The inner watcher is registered from inside the file dialog's handler and passed that
    // dialog, to capture the message box the rejected file raises.
    whenModal([&](QWidget* modal) {
        whenModal([&](QWidget* box) { message = takeMessage(box); }, modal);
        chooseFile(modal, path);
    });
    toolButton(QStringLiteral("Open"))->click();
    EXPECT_EQ(message.text, QStringLiteral("File is Error!"));
    EXPECT_EQ(message.title, QStringLiteral("Open File"));
    EXPECT_EQ(settingsImage(), before);
    // No frames may be queued for the unit after the rejected load.
    EXPECT_EQ(window->session().link.PendingFrames.load(), 0);
}

TEST_F(DesignerPrograms, OpeningANamedPipeIsRefusedAtOnceWithTheReason)
{
    window->session().store.params.delay[2] = 321;
    const MatrixImage before = settingsImage();
    NamedPipe pipe(files.filePath(QStringLiteral("pipe.T16")));
    ASSERT_TRUE(pipe.created());
    SeenMessage message;
    whenModal([&](QWidget* modal) {
        whenModal([&](QWidget* box) { message = takeMessage(box); }, modal);
        chooseFile(modal, pipe.path());
    });
    {
        // The watchdog covers the click alone; stop() returning true would mean the designer
        // blocked on the pipe, as the failure text says.
        NamedPipe::Watchdog watchdog(pipe);
        toolButton(QStringLiteral("Open"))->click();
        EXPECT_FALSE(watchdog.stop()) << "the designer waited on the pipe";
    }
    EXPECT_EQ(message.title, QStringLiteral("Open File"));
    EXPECT_TRUE(message.text.contains(QStringLiteral("named pipe"))) << message.text.toStdString();
    EXPECT_EQ(settingsImage(), before);
}

TEST_F(DesignerPrograms, TheCloseQuestionKeepsTheDesignerOpenUnlessTheChangesAreSavedOrDropped)
{
    // Marking the settings as modified is what makes closing ask the question; the spy counts
    // shutdownFinished to tell a real close from a cancelled one.
    window->session().link.SettingsModified = kSet;
    QSignalSpy finished(window.get(), &MainWindow::shutdownFinished);

    // Yes, then the save dialog is cancelled: the designer stays.
    SeenMessage question;
    whenModal([&](QWidget* box) {
        question.text = qobject_cast<QMessageBox*>(box)->text();
        question.title = box->windowTitle();
        // Clicking Yes opens the save dialog, which this nested watcher rejects, standing for a
        // user who cancels the save.
        whenModal([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); }, box);
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    window->close();
    // The fixed wait gives a close that wrongly went ahead time to finish, so the visibility and
    // spy checks below would see it.
    QTest::qWait(300);
    EXPECT_EQ(question.text, QStringLiteral("Exit this program,Save the change to a file?"));
    EXPECT_EQ(question.title, QStringLiteral("TOLVAN Designer"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(finished.count(), 0);

    // Yes and a file: saved, then closed.
    const QString path = files.filePath(QStringLiteral("on-exit"));
    whenModal([&](QWidget* box) {
        whenModal([&](QWidget* dialog) { chooseFile(dialog, path); }, box);
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    window->close();
    ASSERT_TRUE(Eventually([&] { return finished.count() == 1; })) << finished.count();
    QFile saved(path + QStringLiteral(".T16"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.size(), 1600);
}

TEST_F(DesignerPrograms, SavingOntoAFullDiskShowsWhatFailedAndKeepsTheOldPreset)
{
    const QString path = files.filePath(QStringLiteral("show.T16"));
    // An existing 1600-byte preset filled with one byte value, so any partial overwrite shows in
    // the comparison below.
    const QByteArray old(1600, char(0x42));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(old), old.size());
    }
    SeenMessage failure;
    whenModal([&](QWidget* dialog) { chooseFile(dialog, path); });
    // Three watchers in order of appearance: the save dialog gets the existing path, the overwrite
    // question is confirmed, and any other message box is taken as the failure report.
    whenModalWhere(boxSaying(QStringLiteral("Overwrite")),
                   [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); });
    whenModalWhere(
        [](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            return box && !box->text().contains(QStringLiteral("Overwrite"));
        },
        [&](QWidget* box) { failure = takeMessage(box); });
    {
        // A 1000-byte file size limit is smaller than the 1600 bytes a preset needs, so the write
        // cannot complete; the limit ends with this scope.
        FileSizeLimit full(1000);
        ASSERT_TRUE(full.active());
        toolButton(QStringLiteral("Save"))->click();
    }
    EXPECT_EQ(failure.icon, QMessageBox::Critical);
    EXPECT_EQ(failure.title, QStringLiteral("Save file"));
    EXPECT_TRUE(failure.text.contains(QStringLiteral("show.T16"))) << failure.text.toStdString();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    // Listing hidden and system entries too shows the failed save left no temporary or partial
    // file beside the old preset.
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("show.T16")});
}
