// The Connect, COM Setup, Lock and Unlock windows against the virtual unit over a real
// pseudo-terminal, in real time.
#include "editor/MatrixEdits.h"
#include "editor/widgets/EditHistory.h"
#include "editor/widgets/EditorWindow.h"
#include "link/PortSettings.h"
#include "model/MatrixImageCodec.h"
#include "model/ValueCodes.h"
#include "programs/UnitBackup.h"
#include "shell/BannerDialog.h"
#include "shell/ComSetupDialog.h"
#include "shell/CompareWindow.h"
#include "shell/ConnectDialog.h"
#include "shell/LockDialog.h"
#include "shell/MainWindow.h"
#include "shell/OnlineLed.h"
#include "shell/UnitBackupDialog.h"
#include "shell/UnlockDialog.h"
#include "sim/PtyServer.h"
#include "sim/TcpServer.h"
#include "sim/UnitImage.h"
#include "support/Deadline.h"
#include "support/ShellTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// Every test gets its own settings sandbox, help viewer and pseudo-terminal server; the window is
// only built when a test calls start, after any changes to the server's line.
struct LinkWindows : ::testing::Test {
    SettingsSandbox settings;
    RecordingHelpViewer viewer;
    PtyServer server;
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        // One unit at address 1 with model code 3, which the later tests treat as a 4*4 unit. The
        // server has to be running before a window opens its device path.
        server.withLine([](SimLine& line) { line.addUnit(1).setModel(DeviceModel::fromCode(3)); });
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    }
    void TearDown() override
    {
        // Pending modal watchers are cancelled before the window goes, so none of them acts on a
        // dialog of a destroyed window.
        cancelModalWatchers();
        window.reset();
    }

    // Waits for the window to be exposed, so later modal dialogs and visibility checks act on a
    // mapped window.
    void start(StartupOptions options)
    {
        window = std::make_unique<MainWindow>(options, viewer);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window reaches the simulated unit through the pseudo-terminal's device path.
    void startOnUnit()
    {
        StartupOptions o;
        o.virtualUnitPath = server.devicePath();
        start(o);
    }
    // Actions are found by their visible text, so captions must match exactly, trailing spaces
    // included.
    QAction* menu(const char* text) { return actionByText(window.get(), QString::fromLatin1(text)); }

    // Tools > Connect, then the dialog's button `caption`.
    void connectWith(const char* caption, int address = 1)
    {
        // The watcher is set up before the menu is triggered, because the dialog runs modally and
        // the trigger does not return until it closes.
        whenModal([this, caption, address](QWidget* modal) {
            ASSERT_EQ(modal, window->connectDialog());
            byName<QSpinBox>(modal, QStringLiteral("Address"))->setValue(address);
            byName<QAbstractButton>(modal, QString::fromLatin1(caption))->click();
            // A dialog left open by a failed attempt is closed by the test.
            if (modal->isVisible())
                static_cast<QDialog*>(modal)->reject();
        });
        menu("Connect")->trigger();
    }
    // Counts only valid frames from the server's log with the given command and selector; the
    // disconnect checks, for example, wait for two 230/80 frames.
    int validFrames(int command, int selector)
    {
        int n = 0;
        for (const SimFrame& f : server.line().frames())
            n += f.valid && f.command == command && f.selector == selector;
        return n;
    }
};

TEST_F(LinkWindows, ConnectEndsOnlineWithTheFullPieAndDisconnectReturnsOffline)
{
    startOnUnit();
    connectWith("Connect");
    EXPECT_FALSE(window->connectDialog()->isVisible());
    EXPECT_EQ(window->onlineText(), QStringLiteral("ONLINE"));
    EXPECT_EQ(window->onlineLed()->value(), 100);
    // Beyond the displayed text and lamp, the session's own link state must also record the
    // connection.
    EXPECT_EQ(window->session().link.LinkConnected, kSet);
    EXPECT_EQ(window->progress(), 0);
    // The whole 4*4 image was read: chunks 1..28.
    EXPECT_EQ(window->session().reply.KeyedReplies[28].Count, 16);
    // The activity text is changed by the link status timer, so the check polls until it arrives.
    ASSERT_TRUE(Eventually([&] { return window->activityText() == QStringLiteral("  1:Finish..."); }))
        << window->activityText().toStdString();

    // The displayed state goes offline right away, while the frames reach the server later, which
    // is why only they are polled for.
    menu("Disconnect")->trigger();
    EXPECT_EQ(window->onlineText(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(window->onlineLed()->value(), 0);
    EXPECT_EQ(window->session().link.LinkConnected, 0);
    ASSERT_TRUE(Eventually([&] { return validFrames(230, 80) == 2; })) << validFrames(230, 80);
}

TEST_F(LinkWindows, LockedUnitShowsTheLockPictureAndDisablesTheLayoutPanel)
{
    // The lock state is put on the unit before the window starts, so the connect reads it.
    server.withLine([](SimLine& line) { line.unit(1)->lockState = 129; });
    startOnUnit();
    // The status timer runs at 50 ms from startup, before any connect, and the picture stays
    // hidden until one of its ticks sees the lock.
    EXPECT_EQ(window->linkStatusTimer().interval(), 50);
    EXPECT_TRUE(window->linkStatusTimer().isActive());
    EXPECT_FALSE(window->lockPicture()->isVisible());
    connectWith("Quick Connect");
    EXPECT_EQ(window->onlineText(), QStringLiteral("ONLINE"));
    EXPECT_EQ(window->session().link.LockState, 129);
    // The link status timer shows it on its next tick.
    ASSERT_TRUE(Eventually([&] { return window->lockPicture()->isVisible(); }));
    EXPECT_FALSE(window->layoutPanel()->isEnabled());
    EXPECT_FALSE(menu("Lock")->isEnabled());
    EXPECT_TRUE(menu("UnLock")->isEnabled());
}

TEST_F(LinkWindows, LockAndUnlockShowTheirMessagesAndSwapTheMenus)
{
    // The setting is stored before start, so the window picks it up when it is built.
    SettingsSandbox::setValue("FORM_COUNT/FORM_COUNT", 11);
    startOnUnit();
    connectWith("Quick Connect");
    ASSERT_EQ(window->session().link.LinkConnected, kSet);

    SeenMessage lockMessage;
    // The inner watcher is tied to the lock dialog, so it catches the message box opened by the
    // Lock click rather than the dialog itself.
    whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, window->lockDialog());
        byName<QRadioButton>(modal, QStringLiteral("Change+Mute"))->setChecked(true);
        byName<QLineEdit>(modal, QStringLiteral("Password"))->setText(QStringLiteral("ab"));
        whenModal([&](QWidget* box) { lockMessage = takeMessage(box); }, modal);
        byName<QAbstractButton>(modal, QStringLiteral("Lock"))->click();
    });
    menu("Lock")->trigger();
    EXPECT_EQ(lockMessage.title, QStringLiteral("LOCK"));
    EXPECT_EQ(lockMessage.text, QStringLiteral("Lock is succeed..."));
    EXPECT_FALSE(window->lockDialog()->isVisible());
    // Change+Mute with a password leaves lock state 132, both in the session and on the simulated
    // unit.
    EXPECT_EQ(window->session().link.LockState, 132);
    EXPECT_FALSE(menu("Lock")->isEnabled());
    EXPECT_TRUE(menu("UnLock")->isEnabled());
    std::uint8_t unitLock = 0;
    // The unit's state is read inside withLine, the same way the tests set it up.
    server.withLine([&](SimLine& line) { unitLock = line.unit(1)->lockState; });
    EXPECT_EQ(unitLock, 132);

    // A wrong password: no message, the dialog stays open; then the right one.
    bool openAfterWrongPassword = false;
    bool messageForWrongPassword = false;
    bool wrongPhase = true;
    SeenMessage unlockMessage;
    whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, window->unlockDialog());
        auto* password = byName<QLineEdit>(modal, QStringLiteral("Password"));
        auto* unlock = byName<QAbstractButton>(modal, QStringLiteral("Unlock"));
        // This watcher only counts a box that opens while the wrong password is in play, and it
        // waits up to 3000 ms for one.
        whenModal([&](QWidget*) { messageForWrongPassword = messageForWrongPassword || wrongPhase; }, modal, 3000);
        password->setText(QStringLiteral("zz"));
        unlock->click();
        // Lets the unit's reply to the wrong password be handled before checking that the dialog
        // is still open and still the active modal.
        QApplication::processEvents();
        openAfterWrongPassword = modal->isVisible() && QApplication::activeModalWidget() == modal;
        wrongPhase = false;
        // A new watcher for the success message after the right password; the earlier one no
        // longer counts anything because the phase flag is now false.
        whenModal([&](QWidget* box) { unlockMessage = takeMessage(box); }, modal);
        password->setText(QStringLiteral("ab"));
        unlock->click();
    });
    menu("UnLock")->trigger();
    EXPECT_TRUE(openAfterWrongPassword);
    EXPECT_FALSE(messageForWrongPassword);
    EXPECT_EQ(unlockMessage.title, QStringLiteral("Unlock"));
    EXPECT_EQ(unlockMessage.text, QStringLiteral("Unlock is succeed..."));
    // The unlock clears the lock state to 0, and the menus swap back.
    EXPECT_EQ(window->session().link.LockState, 0);
    EXPECT_TRUE(menu("Lock")->isEnabled());
    EXPECT_FALSE(menu("UnLock")->isEnabled());
}

TEST_F(LinkWindows, ThePortChosenInComSetupIsUsedEvenWhenStartedWithAPortPath)
{
    StartupOptions o;
    // The path given for this run does not exist, so only the COM Setup choice can lead to the
    // unit.
    o.portPath = settings.dir.filePath(QStringLiteral("no-such-tty"));
    start(o);
    // COM12 is mapped to the pseudo-terminal, so choosing it in COM Setup leads to the simulated
    // unit.
    window->ports().registerVirtualPort(12, server.devicePath());
    whenModal([&](QWidget* modal) {
        auto* list = byName<QComboBox>(modal, QStringLiteral("COM port"));
        ASSERT_NE(list, nullptr);
        const int i12 = list->findText(QStringLiteral("COM12"));
        ASSERT_GE(i12, 0);
        list->setCurrentIndex(i12);
        // setCurrentIndex does not emit activated, so the signal is sent by hand, the way a user's
        // choice would send it.
        emit list->activated(i12);
        byName<QAbstractButton>(modal, QStringLiteral("OK"))->click();
    });
    menu("COM Setup...")->trigger();
    ASSERT_EQ(window->ports().portNumber(), 12);

    // Connect opens COM12, the unit's line: the Connect dialog comes up, not the port error.
    QString shown;
    // Records whichever modal comes up first; "Form14" is expected, the Connect dialog, rather
    // than a port error box.
    whenModal([&](QWidget* modal) {
        shown = modal->objectName();
        if (modal == window->connectDialog())
            byName<QAbstractButton>(modal, QStringLiteral("Quick Connect"))->click();
        // Anything still open is rejected so that the menu trigger returns.
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();
    });
    menu("Connect")->trigger();
    EXPECT_EQ(shown, QStringLiteral("Form14"));
    EXPECT_EQ(window->session().link.LinkConnected, kSet);
}

TEST_F(LinkWindows, TextsTheUnitCannotReceiveAreRefusedInTheBoxesAndNeverSent)
{
    SettingsSandbox::setValue("FORM_COUNT/FORM_COUNT", 11);
    startOnUnit();
    connectWith("Quick Connect");
    ASSERT_EQ(window->session().link.LinkConnected, kSet);
    // The log is cleared after connecting, so only frames sent by the steps below are checked.
    server.withLine([](SimLine& line) { line.clearLog(); });
    // Sends a key press and release that carry the text, so it passes through the box's input
    // filter as typing would; setText skips that filter.
    auto typeText = [](QLineEdit* box, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(box, &release);
    };

    // Typed or pasted, such a character does not get into a box; the operator is told why. A text
    // that got in all the same is refused when it would be sent.
    BannerDialog* banner = window->bannerDialog();
    SeenMessage bannerRefusal;
    whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, banner);
        auto* line1 = byName<QLineEdit>(banner, QStringLiteral("Banner line 1"));
        ASSERT_NE(line1, nullptr);
        line1->setText(QStringLiteral("Hello"));
        // The euro sign is kept out of the box, and a tooltip names ASCII as the reason.
        typeText(line1, QString(QChar(0x20AC)));
        EXPECT_EQ(line1->text(), QStringLiteral("Hello"));
        EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("ASCII"))) << QToolTip::text().toStdString();
        // An insert containing one non-ASCII character is dropped whole, so not even "Caf" gets
        // in.
        line1->insert(QStringLiteral("Caf") + QChar(0xE9));
        EXPECT_EQ(line1->text(), QStringLiteral("Hello"));
        typeText(line1, QStringLiteral("!"));
        EXPECT_EQ(line1->text(), QStringLiteral("Hello!"));

        // setText gets past the filter, so the SEND click must refuse the text with a warning that
        // names the field.
        line1->setText(QStringLiteral("Caf") + QChar(0xE9));
        whenModal([&](QWidget* box) { bannerRefusal = takeMessage(box); }, banner);
        byName<QAbstractButton>(banner, QStringLiteral("SEND"))->click();
        // Rejecting the banner dialog ends the exec below.
        banner->reject();
    });
    // The banner dialog is run with exec directly rather than from a menu.
    banner->exec();
    EXPECT_EQ(bannerRefusal.icon, QMessageBox::Warning);
    EXPECT_TRUE(bannerRefusal.text.contains(QStringLiteral("Banner line 1"))) << bannerRefusal.text.toStdString();

    SeenMessage lockRefusal;
    whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, window->lockDialog());
        auto* password = byName<QLineEdit>(modal, QStringLiteral("Password"));
        typeText(password, QString(QChar(0xE9)));
        EXPECT_EQ(password->text(), QString());
        password->setText(QString(QChar(0xE9))); // one such character passes the box's own filter
        whenModal([&](QWidget* box) { lockRefusal = takeMessage(box); }, modal);
        byName<QAbstractButton>(modal, QStringLiteral("Lock"))->click();
        static_cast<QDialog*>(modal)->reject();
    });
    menu("Lock")->trigger();
    EXPECT_EQ(lockRefusal.icon, QMessageBox::Warning);
    EXPECT_TRUE(lockRefusal.text.contains(QStringLiteral("ASCII"))) << lockRefusal.text.toStdString();
    // The refused password leaves the unit unlocked.
    EXPECT_EQ(window->session().link.LockState, 0);

    // The 300 ms wait lets any frame that did go out arrive before the log is checked for 70/0
    // frames and for command 235.
    QTest::qWait(300);
    EXPECT_EQ(validFrames(70, 0), 0);
    for (const SimFrame& f : server.line().frames())
        EXPECT_NE(f.command, 235);
}

// The same unopenable-port checks run once for each menu caption given as the parameter.
class UnopenablePort : public LinkWindows, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnopenablePort, ShowsTheOpenComErrorBoxAndNothingElse)
{
    StartupOptions o;
    o.portPath = settings.dir.filePath(QStringLiteral("no-such-tty"));
    start(o);
    const LinkState& link = window->session().link;
    // Kept so the test can show a failed open leaves SendEnabled as it was.
    const int sendEnabledBefore = link.SendEnabled.load();
    bool firstModalIsTheBox = false;
    SeenMessage seen;
    whenModal([&](QWidget* modal) {
        // The error box must be the first modal, which means the Connect dialog was never opened.
        firstModalIsTheBox = qobject_cast<QMessageBox*>(modal) != nullptr;
        seen = takeMessage(modal);
    });
    menu(GetParam())->trigger();
    EXPECT_TRUE(firstModalIsTheBox);
    EXPECT_EQ(seen.title, QStringLiteral("Open COM error"));
    // The main text names COM1, while the informative text below it starts with the path actually
    // given for the run.
    EXPECT_EQ(seen.text, QStringLiteral("COM1 connection failed.\n\nPlease select another COM port."));
    // Beneath it: the port given for this run, why it did not open, and where to choose another.
    EXPECT_TRUE(seen.informative.startsWith(o.portPath + QStringLiteral(" does not exist.")))
        << seen.informative.toStdString();
    EXPECT_TRUE(seen.informative.contains(QStringLiteral("COM Setup"))) << seen.informative.toStdString();
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // After a short wait, no modal is left, the link is down, and the unit has received no frame
    // at all.
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(window->connectDialog()->isVisible());
    EXPECT_EQ(window->onlineText(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(link.LinkConnected, 0);
    EXPECT_EQ(link.SendEnabled.load(), sendEnabledBefore);
    EXPECT_EQ(server.line().frameCount(), 0u);
}

// The second caption ends in a space because that is the action's text.
INSTANTIATE_TEST_SUITE_P(Menus, UnopenablePort, ::testing::Values("Connect", "Search... "));

TEST_F(LinkWindows, ComSetupShowsAnAbsentStoredPortReadsTwoDigitsAndSavesOnClose)
{
    // The stored port 7 points at a path that does not exist, and the window starts with default
    // options.
    SettingsSandbox::setValue("PATH/RS232", 7);
    SettingsSandbox::setValue("PORTMAP/COM7", settings.dir.filePath(QStringLiteral("absent-tty")));
    start({});
    window->ports().registerVirtualPort(12, server.devicePath());
    ASSERT_EQ(window->ports().portNumber(), 7);

    QString labelAtShow, textAtShow, labelAfter, textAfter;
    QStringList items;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<ComSetupDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("COM Setup"));
        auto* list = byName<QComboBox>(dialog, QStringLiteral("COM port"));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        labelAtShow = dialog->labelText();
        textAtShow = dialog->listText();
        const int i12 = list->findText(QStringLiteral("COM12"));
        ASSERT_GE(i12, 0);
        list->setCurrentIndex(i12);
        emit list->activated(i12);
        labelAfter = dialog->labelText();
        textAfter = dialog->listText();
        // Closing with the window's close button still saves the choice, as the settings check
        // after the dialog shows.
        dialog->close(); // the window's close button
    });
    menu("COM Setup...")->trigger();
    // COM7 is not in the list, yet the label and the box text still show it when the dialog opens.
    EXPECT_FALSE(items.contains(QStringLiteral("COM7")));
    EXPECT_TRUE(items.contains(QStringLiteral("COM12")));
    EXPECT_EQ(labelAtShow, QStringLiteral("COM Select:COM7"));
    EXPECT_EQ(textAtShow, QStringLiteral("COM7"));
    EXPECT_EQ(labelAfter, QStringLiteral("COM Select:COM12"));
    EXPECT_EQ(textAfter, QStringLiteral("COM12"));
    EXPECT_EQ(window->ports().portNumber(), 12);
    EXPECT_EQ(SettingsSandbox::value("PATH/RS232").toInt(), 12);
}

TEST_F(LinkWindows, ComSetupsNetworkChoiceConnectsToADeviceServerAndIsRemembered)
{
    // The TCP server serves the same simulated line, so the unit connected to is the same one.
    TcpServer deviceServer(server.line()); // the same unit, reached over the network
    ASSERT_TRUE(deviceServer.start()) << deviceServer.errorString().toStdString();
    start({});

    QString label, noteWithoutHost;
    bool listDisabled = false;
    whenModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<ComSetupDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* host = byName<QLineEdit>(dialog, QStringLiteral("Network host"));
        auto* port = byName<QSpinBox>(dialog, QStringLiteral("Network port"));
        auto* network = byName<QRadioButton>(dialog, QStringLiteral("Network"));
        ASSERT_TRUE(host && port && network);
        // With the host cleared first, picking Network leaves a note asking for a host.
        host->clear();
        network->click(); // no host yet: the dialog asks for one
        noteWithoutHost = dialog->noteText();
        host->setText(QStringLiteral("127.0.0.1"));
        port->setValue(deviceServer.port());
        // Emitted by hand so the dialog takes the host as if focus had left the field.
        emit host->editingFinished();
        label = dialog->labelText();
        listDisabled = !byName<QComboBox>(dialog, QStringLiteral("COM port"))->isEnabled();
        byName<QAbstractButton>(dialog, QStringLiteral("OK"))->click();
    });
    menu("COM Setup...")->trigger();
    EXPECT_FALSE(noteWithoutHost.isEmpty());
    // The label shows the network address, the COM list is disabled, and both the line choice and
    // the host are saved to settings.
    EXPECT_EQ(label, QStringLiteral("COM Select:tcp://127.0.0.1:%1").arg(deviceServer.port()));
    EXPECT_TRUE(listDisabled);
    EXPECT_EQ(SettingsSandbox::value("PATH/Line").toString(), QStringLiteral("NETWORK"));
    EXPECT_EQ(SettingsSandbox::value("NETWORK/Host").toString(), QStringLiteral("127.0.0.1"));

    connectWith("Quick Connect");
    EXPECT_EQ(window->onlineText(), QStringLiteral("ONLINE"));
    EXPECT_GE(deviceServer.accepted(), 1);
    menu("Disconnect")->trigger();
    ASSERT_TRUE(Eventually([&] { return validFrames(230, 80) == 2; })) << validFrames(230, 80);
    // The window is destroyed before the device server stops.
    window.reset();
    deviceServer.stop();
}

} // namespace

TEST_F(LinkWindows, ConnectStartsANewHistoryAndVerifyWithUnitSaysWhetherTheUnitAgrees)
{
    startOnUnit();
    EditorWindow* editor = window->ensureEditor();
    // An edit to output 2's delay gives the Undo action something to undo.
    editor->edits().delay(2, 100);
    EXPECT_EQ(window->undoAction()->text(), QStringLiteral("Undo Output 2 delay"));
    EXPECT_TRUE(window->undoAction()->isEnabled());

    connectWith("Connect");
    ASSERT_EQ(window->session().link.LinkConnected, kSet);
    // Connecting clears the edit history, so Undo is disabled and shows no step.
    EXPECT_EQ(editor->history().stack().count(), 0) << "a connect is not undone";
    EXPECT_FALSE(window->undoAction()->isEnabled());
    EXPECT_EQ(window->undoAction()->text(), QStringLiteral("Undo"));

    // On agreement the label says so, progress returns to 0, and the compare window stays hidden.
    EXPECT_TRUE(window->verifyWithUnit());
    EXPECT_TRUE(window->unitCheckLabel()->isVisible());
    EXPECT_EQ(window->unitCheckLabel()->text(), QStringLiteral("Unit agrees"));
    EXPECT_EQ(window->progress(), 0);
    EXPECT_FALSE(window->compareWindow()->isVisible());

    // Someone changes output 2's delay at the unit itself.
    server.withLine(
        [](SimLine& line) { line.unit(1)->running()[std::size_t(ImageBlockOffset(2) + kBlockDelay + 1)] ^= 0x05; });
    EXPECT_TRUE(window->verifyWithUnit());
    EXPECT_EQ(window->unitCheckLabel()->text(), QStringLiteral("Unit disagrees: 1 difference"));
    ASSERT_TRUE(window->compareWindow()->isVisible());
    const ParameterComparison& c = window->compareWindow()->comparison();
    ASSERT_EQ(c.differences.size(), 1u);
    EXPECT_EQ(c.differences[0].id, (ParameterId{ParameterKind::Delay, 2, 0}));

    // Taking the unit's value is an edit: the verdict is old news.
    window->compareWindow()->tickAllShown(true);
    EXPECT_EQ(window->compareWindow()->takeSelected(), 1);
    EXPECT_FALSE(window->unitCheckLabel()->isVisible());
    EXPECT_EQ(window->undoAction()->text(),
              QStringLiteral("Undo Take Output 2 delay from the unit's running settings"));
    window->compareWindow()->close();
}

TEST_F(LinkWindows, AUnitOfAnotherConfigurationIsSaidAndSwitchingReadsItsSettingsAtItsSize)
{
    // The unit is 4*4; the designer is set to 16*16.
    MatrixImage running = UnitImage::plainDefault(DeviceModel::fromCode(3));
    running[std::size_t(UnitImage::crosspoint(4, 3))] = 0x01;
    server.withLine([&](SimLine& line) { line.unit(1)->running() = running; });
    startOnUnit();
    // The designer is set to a different configuration before connecting, which the label reports
    // as 16*16.
    window->selectConfiguration(11);
    connectWith("Connect");
    ASSERT_EQ(window->onlineText(), QStringLiteral("ONLINE"));
    EXPECT_EQ(window->unitCheckLabel()->text(), QStringLiteral("Unit is 4*4; designer set to 16*16"));
    // The offer is opened after the connect returns, so the test polls for it.
    ASSERT_TRUE(Eventually([&] { return window->configurationOffer() && window->configurationOffer()->isVisible(); }));
    QMessageBox* offer = window->configurationOffer();
    EXPECT_TRUE(offer->text().contains(QStringLiteral("is a 4*4 unit; the designer is set to 16*16")))
        << offer->text().toStdString();
    QAbstractButton* change = nullptr;
    // The offer's buttons are found by their text.
    for (QAbstractButton* b : offer->buttons())
        if (b->text() == QStringLiteral("Switch to 4*4"))
            change = b;
    ASSERT_NE(change, nullptr);
    change->click();
    // Switching selects model code 3 and checks its configuration action.
    EXPECT_EQ(window->session().store.model.code, 3);
    EXPECT_TRUE(window->configurationAction(3)->isChecked());
    const MatrixImage shown = BuildMatrixImage(window->session().store.params, window->session().store.model);
    // Only bytes 20 through 447 of the two images are compared.
    EXPECT_TRUE(std::equal(running.begin() + 20, running.begin() + 448, shown.begin() + 20))
        << "the editor shows the unit's settings, read at its size";
}

TEST_F(LinkWindows, AUnitOfTheDesignersConfigurationIsConnectedWithoutAQuestion)
{
    startOnUnit();
    connectWith("Connect");
    ASSERT_EQ(window->onlineText(), QStringLiteral("ONLINE"));
    // Queued events are processed first, so an offer that was about to open would be seen.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->configurationOffer(), nullptr);
    EXPECT_FALSE(window->unitCheckLabel()->isVisible());
}

TEST_F(LinkWindows, AfterARestoreOfTheRunningSettingsTheEditorShowsWhatTheUnitRunsAndUndoStartsThere)
{
    startOnUnit();
    connectWith("Connect");
    ASSERT_EQ(window->onlineText(), QStringLiteral("ONLINE"));
    // An edit in the editor: there is something to undo.
    EditorWindow* editor = window->ensureEditor();
    // This edit makes Undo enabled before the restore.
    editor->edits().inputGain(2, MakeLevelWord(300, false));
    ASSERT_TRUE(window->undoAction()->isEnabled());

    // A backup whose running settings differ from what the editor shows.
    const DeviceModel model = DeviceModel::fromCode(3);
    UnitBackup b;
    b.model = model;
    b.runningRead = true;
    b.running = UnitImage::plainDefault(model);
    // The backup's running image differs from the defaults by one crosspoint and one input gain.
    b.running[std::size_t(UnitImage::crosspoint(3, 2))] = 0x01;
    b.running[std::size_t(UnitImage::inputGain(4))] = 0x02;
    // Slots 1 to 16 are marked Empty; slot 0 is not touched.
    for (int p = 1; p <= 16; ++p)
        b.programSlots[std::size_t(p)].state = UnitBackup::SlotState::Empty;
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("hall.t16b"));
    QString error;
    ASSERT_TRUE(BackupArchive::write(path, b, &error)) << error.toStdString();

    window->restoreUnitFrom(path);
    UnitBackupDialog* dialog = window->unitBackupDialog();
    // If the Restore button is disabled, the failure message gives the dialog's reason.
    ASSERT_TRUE(dialog->restoreButton()->isEnabled()) << dialog->restoreBlockedReason().toStdString();
    // Only the running settings box is checked before the restore.
    dialog->runningBox()->setChecked(true);
    dialog->restoreButton()->click();
    EXPECT_EQ(dialog->message(), QStringLiteral("Every slot was restored and reads back as backed up."));
    dialog->close();

    const MatrixImage shown = BuildMatrixImage(window->session().store.params, window->session().store.model);
    // After the restore the editor holds the backup's running settings over the same byte range,
    // and the history starts empty.
    EXPECT_TRUE(std::equal(b.running.begin() + 20, b.running.begin() + 448, shown.begin() + 20))
        << "the editor shows the restored running settings";
    EXPECT_FALSE(window->undoAction()->isEnabled()) << "the history ends at the restore";
}
