// Closing the designer, or SIGTERM, while a procedure runs: the procedure ends at its next wait,
// the disconnect goes out, and no frame is left half-written on the line.
#include "platform/TerminationSignal.h"
#include "programs/widgets/MemoryWindow.h"
#include "shell/ConnectDialog.h"
#include "shell/MainWindow.h"
#include "sim/PtyServer.h"
#include "support/Deadline.h"
#include "support/ShellTestSupport.h"

#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// One unit at address 1 on a pseudo-terminal line, reached through `virtualUnitPath`; each test
// drives the window from there.
struct Shutdown : ::testing::Test {
    SettingsSandbox settings;
    RecordingHelpViewer viewer;
    PtyServer server;
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        server.withLine([](SimLine& line) { line.addUnit(1).setModel(DeviceModel::fromCode(3)); });
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        StartupOptions o;
        o.virtualUnitPath = server.devicePath();
        window = std::make_unique<MainWindow>(o, viewer);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // Watchers are cancelled before the window goes, so none fires on a destroyed window.
        cancelModalWatchers();
        window.reset();
    }
    // Every frame the unit saw, once the designer is gone (its writer has drained by then).
    std::vector<SimFrame> framesAfterExit()
    {
        // After this the window is gone, so a test calls it only once it no longer needs `window`;
        // the reset in TearDown then does nothing.
        window.reset();
        return server.line().frames();
    }
    static int count(const std::vector<SimFrame>& frames, int command, int selector)
    {
        // Only valid frames count; the bool adds as 0 or 1.
        int n = 0;
        for (const auto& f : frames)
            n += f.valid && f.command == command && f.selector == selector;
        return n;
    }
};

// The unit never answers, so the connect keeps retrying. The close comes 800 ms in, answering Yes
// to the transfer question ends it, and the shutdown must still send the disconnect.
TEST_F(Shutdown, ClosingDuringAConnectToASilentUnitAsksFirstThenEndsItAndDisconnects)
{
    server.withLine([](SimLine& line) { line.unit(1)->faults().silent = true; });
    QSignalSpy finished(window.get(), &MainWindow::shutdownFinished);
    bool connectRunningWhileAsked = false;
    whenModal([&](QWidget* modal) {
        // The timer is armed before the click because the click does not return until the connect
        // ends, and the close must arrive while it runs.
        QTimer::singleShot(800, window.get(), [&] {
            // Registered before `close()`, so the watcher is waiting when the question box opens.
            whenModalWhere(boxSaying(QStringLiteral("transfer")), [&](QWidget* box) {
                connectRunningWhileAsked = window->session().procedureRunning() && window->connectDialog()->isVisible();
                qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
            });
            window->close();
        });
        byName<QAbstractButton>(modal, QStringLiteral("Connect"))->click();
    });
    actionByText(window.get(), QStringLiteral("Connect"))->trigger();
    ASSERT_TRUE(Eventually([&] { return finished.count() == 1; })) << finished.count();
    EXPECT_TRUE(connectRunningWhileAsked) << "the connect was ended before the question";
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->connectDialog()->isVisible());

    const auto frames = framesAfterExit();
    ASSERT_FALSE(frames.empty());
    for (const auto& f : frames)
        EXPECT_TRUE(f.valid) << "command " << int(f.command);
    // Ten attempts would have taken more than 3.5 s; the close ended them after a few.
    EXPECT_GE(count(frames, 230, 100), 1);
    EXPECT_LT(count(frames, 230, 100), 10);
    // Sending was on (the attempts had enabled it): the disconnect frame went out twice, last.
    EXPECT_EQ(count(frames, 230, 80), 2);
    // Guards the indexing of the last two frames below.
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames[frames.size() - 1].selector, 80);
    EXPECT_EQ(frames[frames.size() - 2].selector, 80);
}

// The same close during a silent connect, answered No: the window stays and the connect finishes
// its own ten attempts.
TEST_F(Shutdown, ClosingDuringAConnectAndAnsweringNoLetsItRunToItsOwnEnd)
{
    server.withLine([](SimLine& line) { line.unit(1)->faults().silent = true; });
    QSignalSpy finished(window.get(), &MainWindow::shutdownFinished);
    QString question;
    bool connectButtonEnabledAfter = false;
    whenModal([&](QWidget* modal) {
        QTimer::singleShot(800, window.get(), [&] {
            whenModalWhere(boxSaying(QStringLiteral("transfer")), [&](QWidget* box) {
                question = qobject_cast<QMessageBox*>(box)->text();
                qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
            });
            window->close();
        });
        auto* connect = byName<QAbstractButton>(modal, QStringLiteral("Connect"));
        connect->click(); // returns once all ten attempts have failed
        connectButtonEnabledAfter = connect->isEnabled();
        // The dialog is still open after a failed connect; rejecting it lets `trigger()` return.
        static_cast<QDialog*>(modal)->reject();
    });
    actionByText(window.get(), QStringLiteral("Connect"))->trigger();
    EXPECT_FALSE(question.isEmpty());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->shuttingDown());
    EXPECT_EQ(finished.count(), 0);
    // Not aborted: all ten attempts, then the ending of a failed connect.
    const LinkState& link = window->session().link;
    EXPECT_EQ(link.LinkConnected, 0);
    EXPECT_EQ(link.SendEnabled.load(), 0);
    EXPECT_EQ(window->progress(), 0);
    EXPECT_EQ(window->onlineText(), QStringLiteral("OFFLINE"));
    EXPECT_TRUE(connectButtonEnabledAfter);
    const auto frames = server.line().frames();
    EXPECT_EQ(count(frames, 230, 100), 10);
    EXPECT_EQ(count(frames, 230, 80), 2);
}

// A quick connect inside a procedure leaves the link connected with no modified settings, then
// Setup Down starts a store. Closing 500 ms into it asks the transfer question, and No must let
// the store reach its commit.
TEST_F(Shutdown, ExitWithoutEditsDuringAStoreAsksFirstAndNoLetsTheStoreFinish)
{
    window->session().runProcedure([&] {
        ASSERT_TRUE(window->link().prepareConnect());
        ASSERT_TRUE(window->link().quickConnect());
    });
    ASSERT_EQ(window->session().link.LinkConnected, kSet);
    ASSERT_NE(window->session().link.SettingsModified, kSet);
    QSignalSpy finished(window.get(), &MainWindow::shutdownFinished);
    bool storeRunningWhileAsked = false;
    int chunksBeforeQuestion = 0;
    whenModal([&](QWidget* memory) {
        ASSERT_EQ(memory, static_cast<QWidget*>(window->memoryWindow()));
        // Nested inside the memory window's watcher, with `memory` passed as well, because the
        // name dialog only opens once Setup Down is clicked there.
        whenModal(
            [&](QWidget* nameDialog) {
                QTimer::singleShot(500, window.get(), [&] {
                    whenModalWhere(boxSaying(QStringLiteral("transfer")), [&](QWidget* box) {
                        storeRunningWhileAsked = window->session().procedureRunning();
                        // More than zero frames at this point shows the store was already on the
                        // line when the question came.
                        chunksBeforeQuestion = int(server.line().frames().size());
                        qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
                    });
                    window->close();
                });
                byName<QAbstractButton>(nameDialog, QStringLiteral("OK"))->click();
            },
            memory);
        byName<QAbstractButton>(memory, QStringLiteral("Setup Down"))->click(); // returns when the store has ended
        byName<QAbstractButton>(memory, QStringLiteral("OK"))->click();
    });
    actionByText(window.get(), QStringLiteral("Memory..."))->trigger();
    EXPECT_TRUE(storeRunningWhileAsked);
    EXPECT_GT(chunksBeforeQuestion, 0);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(finished.count(), 0);
    // The store went on to its commit.
    const auto frames = server.line().frames();
    EXPECT_EQ(count(frames, 206, 0), 1);
    bool stored = false;
    server.withLine([&](SimLine& line) {
        // Passes if any of programs 1 to 16 is present on the unit after the store.
        for (int p = 1; p <= 16; ++p)
            stored = stored || line.unit(1)->program(p).present;
    });
    EXPECT_TRUE(stored);
}

TEST_F(Shutdown, ASignalWhileTheExitQuestionIsUpEndsTheDesignerWithoutAnAnswer)
{
    server.withLine([](SimLine& line) { line.unit(1)->faults().silent = true; });
    QSignalSpy finished(window.get(), &MainWindow::shutdownFinished);
    bool asked = false;
    bool leftWaiting = false;
    whenModal([&](QWidget* modal) {
        QTimer::singleShot(800, window.get(), [&] {
            whenModalWhere(boxSaying(QStringLiteral("transfer")), [&](QWidget* box) {
                asked = true;
                // Asked with the box still open, so the designer must end without anyone answering
                // it.
                window->requestShutdown(MainWindow::CloseReason::Signal); // and nobody answers
                // Should the designer wait for an answer after all, the test answers late and fails.
                QTimer::singleShot(8000, window.get(), [&leftWaiting, question = QPointer<QWidget>(box)] {
                    if (question && question->isVisible()) {
                        leftWaiting = true;
                        qobject_cast<QMessageBox*>(question.data())->button(QMessageBox::No)->click();
                    }
                });
            });
            window->close();
        });
        byName<QAbstractButton>(modal, QStringLiteral("Connect"))->click();
    });
    actionByText(window.get(), QStringLiteral("Connect"))->trigger();
    ASSERT_TRUE(Eventually([&] { return finished.count() == 1; })) << finished.count();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(leftWaiting) << "the question held the designer open after the signal";
    EXPECT_FALSE(window->isVisible());
    const auto frames = framesAfterExit();
    // The close cut the retries short, yet both disconnect frames still went out.
    EXPECT_LT(count(frames, 230, 100), 10);
    EXPECT_EQ(count(frames, 230, 80), 2);
}

TEST_F(Shutdown, SigtermDuringASearchEndsItAtItsNextWait)
{
    // SIGTERM reaches the window through `received`, with `window` as context, as the same
    // shutdown request a signal would make.
    TerminationSignal termination;
    ASSERT_TRUE(termination.installed());
    QObject::connect(&termination, &TerminationSignal::received, window.get(),
                     [this](int) { window->requestShutdown(MainWindow::CloseReason::Signal); });
    // An address of 9 that the search must restore despite the shutdown.
    window->session().command.Address = 9;
    QSignalSpy finished(window.get(), &MainWindow::shutdownFinished);
    // The signal comes once the first probe is on the line.
    QTimer firstProbe;
    // Polls every 10 ms for the first valid probe frame. The timer is stopped before raising, so
    // SIGTERM is sent exactly once.
    firstProbe.setInterval(10);
    QObject::connect(&firstProbe, &QTimer::timeout, [&] {
        for (const auto& f : server.line().frames())
            if (f.valid && f.command == 231) {
                firstProbe.stop();
                ::raise(SIGTERM);
                return;
            }
    });
    // Started just before the click, which does not return while the search runs.
    whenModal([&](QWidget* modal) {
        firstProbe.start();
        byName<QAbstractButton>(modal, QStringLiteral("Search"))->click();
    });
    // The trailing space is part of the text being matched.
    actionByText(window.get(), QStringLiteral("Search... "))->trigger();
    ASSERT_TRUE(Eventually([&] { return finished.count() == 1; })) << finished.count();
    EXPECT_EQ(window->session().command.Address, 9);

    const auto frames = framesAfterExit();
    for (const auto& f : frames)
        EXPECT_TRUE(f.valid) << "command " << int(f.command);
    // About 0.7 s per address: the search ended at the probe it was making, or the next.
    int lastProbe = 0;
    for (const auto& f : frames) {
        if (f.command == 231)
            lastProbe = std::max(lastProbe, int(f.address));
    }
    EXPECT_GE(lastProbe, 1);
    EXPECT_LE(lastProbe, 4);
}

TEST_F(Shutdown, TheCloseQuestionCanKeepTheWindowOpenButASignalSkipsIt)
{
    int asked = 0;
    bool answer = false;
    window->setCloseQuestion([&] {
        ++asked;
        return answer;
    });
    QSignalSpy finished(window.get(), &MainWindow::shutdownFinished);
    window->close();
    ASSERT_TRUE(Eventually([&] { return asked == 1; })) << asked;
    QTest::qWait(50);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(window->shuttingDown());

    window->requestShutdown(MainWindow::CloseReason::Signal);
    ASSERT_TRUE(Eventually([&] { return finished.count() == 1; })) << finished.count();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(window->isVisible());
    // Sending was off: nothing went out.
    EXPECT_EQ(count(framesAfterExit(), 230, 80), 0);
}

TEST(DesignerProcess, SigtermEndsTheProcessCleanly)
{
    // The designer binary is found relative to the test binary's directory.
    const QString exe = QCoreApplication::applicationDirPath() + QStringLiteral("/../../src/shell/tolvan16-designer");
    ASSERT_TRUE(QFileInfo::exists(exe)) << exe.toStdString();
    QTemporaryDir config;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // A temporary config home keeps the process from reading or writing the real user settings.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    p.setProcessEnvironment(env);
    p.start(exe, {QStringLiteral("--virtual-unit")});
    ASSERT_TRUE(p.waitForStarted(kDeadlineMs));
    QByteArray err;
    QElapsedTimer clock;
    clock.start();
    // Reads stderr until the designer reports its virtual unit or the deadline passes, since
    // SIGTERM before startup would test nothing.
    while (!err.contains("virtual unit") && clock.elapsed() < kDeadlineMs) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("virtual unit")) << err.toStdString();
    // A short pause after the message, then the signal; the process must exit normally with code 0
    // within the deadline.
    QTest::qWait(300);
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(kDeadlineMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

} // namespace
