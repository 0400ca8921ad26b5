// The designer on a network port whose host does not answer, or goes away in the middle of a
// connect: the windows never stand still while a connection is attempted, and a connect whose
// line cannot be opened again ends with the port error, which names the host.
#include "platform/MonotonicClock.h"
#include "shell/ConnectDialog.h"
#include "shell/MainWindow.h"
#include "sim/TcpServer.h"
#include "support/EventLoopGaps.h"
#include "support/NetworkFaults.h"
#include "support/ShellTestSupport.h"

#include "support/Deadline.h"
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A connection attempt takes up to 3 s; a call that blocked the windows for it would show as a
// gap of that length. Anything the event loop does meanwhile stays far below this.
constexpr qint64 kLongestGapMs = 2000;

struct NetworkPort : ::testing::Test {
    SettingsSandbox settings;
    RecordingHelpViewer viewer;
    TcpServer server;
    std::unique_ptr<MainWindow> window;

    void TearDown() override
    {
        cancelModalWatchers();
        window.reset();
        server.stop();
    }
    void start(const QString& port)
    {
        StartupOptions o;
        o.portPath = port;
        window = std::make_unique<MainWindow>(o, viewer);
        window->selectConfiguration(11);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The port error box, once it is on screen: its text and the advice beneath it.
    void watchForPortError(QString* said, int timeoutMs)
    {
        whenModalWhere([](QWidget* w) { return w->objectName() == QLatin1String("OpenComError"); },
                       [said](QWidget* w) {
                           auto* box = static_cast<QMessageBox*>(w);
                           *said = box->text() + QLatin1Char('\n') + box->informativeText();
                           box->accept();
                       },
                       timeoutMs);
    }
};

TEST_F(NetworkPort, ConnectingToAHostThatNeverAnswersKeepsTheWindowsGoingAndSaysWhichHost)
{
    netfault::SilentHost host;
    ASSERT_TRUE(host.valid());
    start(host.devicePath());

    QString said;
    watchForPortError(&said, 2 * kDeadlineMs);
    EventLoopGaps gaps;
    QAction* connect = actionByText(window.get(), QStringLiteral("Connect"));
    connect->trigger();
    ASSERT_TRUE(Eventually([&] { return !said.isEmpty(); }, 2 * kDeadlineMs));
    const qint64 longest = gaps.stop();
    EXPECT_LT(longest, kLongestGapMs) << "the windows stood still for " << longest << " ms";
    EXPECT_TRUE(said.contains(QLatin1String("127.0.0.1"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("did not answer"))) << said.toStdString();
    EXPECT_FALSE(window->connectDialog()->isVisible());
}

// A relay to the virtual unit drops the designer 3 s into a 16x16 connect (the settings are being
// read) and answers no connection after that, as a device server that went off the network.
// The connect ends within about 15 s of the loss (the writer's own attempt to connect again, the
// rest of the upload with its frames lost at once, and the attempt's reopen, 3 s each at most),
// OFFLINE, with the port error naming the host; the windows never stand still meanwhile.
TEST_F(NetworkPort, AConnectWhoseHostGoesAwayEndsWithThePortErrorAndNeverStallsTheWindows)
{
    server.withLine([](SimLine& line) { line.addUnit(1).setModel(DeviceModel::fromCode(11)); });
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    netfault::DroppingRelay relay(server.port());
    ASSERT_TRUE(relay.valid());
    relay.dropAfter(3000);
    start(relay.devicePath());

    // Had the connect run on (as it did, for minutes), this ends it for the assertions below.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [this] { window->pump().requestAbort(); });
    watchdog.start(45000);

    QString said;
    std::int64_t endedNs = 0;
    whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, window->connectDialog());
        watchForPortError(&said, 120000);
        byName<QSpinBox>(modal, QStringLiteral("Address"))->setValue(1);
        byName<QAbstractButton>(modal, QStringLiteral("Connect"))->click();
        endedNs = MonotonicClock::nowNs();
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();
    });
    EventLoopGaps gaps;
    actionByText(window.get(), QStringLiteral("Connect"))->trigger();
    const bool told = Eventually([&] { return !said.isEmpty(); }, kDeadlineMs);
    const qint64 longest = gaps.stop();
    watchdog.stop();
    EXPECT_LT(longest, kLongestGapMs) << "the windows stood still for " << longest << " ms";
    ASSERT_TRUE(told) << "no port error";

    ASSERT_GT(relay.droppedAtNs(), 0);
    ASSERT_GT(endedNs, relay.droppedAtNs());
    const double afterLossS = double(endedNs - relay.droppedAtNs()) / 1e9;
    RecordProperty("seconds_from_loss_to_end", QString::number(afterLossS, 'f', 1).toStdString());
    // The bound stated is 15 s; twice that leaves room for a loaded machine, and the fault took
    // minutes.
    EXPECT_LT(afterLossS, 30.0);
    EXPECT_EQ(window->onlineText(), QStringLiteral("OFFLINE"));
    EXPECT_TRUE(said.contains(QLatin1String("127.0.0.1"))) << said.toStdString();
}

} // namespace
