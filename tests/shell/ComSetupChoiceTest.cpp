// The COM Setup dialog's rules: the list of present ports, the choice and its fallbacks.
#include "shell/ComSetupChoice.h"
#include "link/PortSettings.h"
#include "shell/ComSetupDialog.h"
#include "support/IdlePty.h"
#include "support/ShellTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct ComSetupChoiceTest : ::testing::Test {
    SettingsSandbox settings;
};

TEST_F(ComSetupChoiceTest, ListsPresentPortsButShowsAnAbsentStoredOne)
{
    IdlePty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    settings.setValue("PATH/RS232", 107);
    PortSettings p;
    ComSetupChoice choice(p);
    p.load();
    p.registerVirtualPort(112, pty.path());

    const QStringList items = choice.show();
    EXPECT_TRUE(items.contains("COM112"));
    EXPECT_FALSE(items.contains("COM107"));
    EXPECT_EQ(p.portNumber(), 107);
    EXPECT_EQ(choice.label(), "COM Select:COM107");
    // Ascending order.
    QStringList sorted = items;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.mid(3).toInt() < b.mid(3).toInt(); });
    EXPECT_EQ(items, sorted);
}

TEST_F(ComSetupChoiceTest, SelectionReadsTheWholeNumberAndFallsBackToOne)
{
    IdlePty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    PortSettings p;
    ComSetupChoice choice(p);
    p.registerVirtualPort(12, pty.path());
    EXPECT_EQ(choice.select("COM12"), 12);
    EXPECT_EQ(choice.label(), "COM Select:COM12");
    EXPECT_EQ(choice.select("COM119"), 1); // absent
    EXPECT_EQ(choice.select("COMx"), 1);
}

TEST_F(ComSetupChoiceTest, AChoiceWinsOverTheOneRunPath)
{
    IdlePty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    PortSettings p;
    ComSetupChoice choice(p);
    p.registerVirtualPort(12, pty.path());
    p.setPortNumber(12);
    p.setOneRunPath("/tmp/line");
    choice.show();
    choice.closed();
    EXPECT_EQ(p.currentDevicePath(), "/tmp/line"); // opening and closing the dialog chooses nothing
    EXPECT_EQ(choice.select("COM12"), 12);         // the port already shown, chosen all the same
    EXPECT_EQ(p.currentDevicePath(), pty.path());
    EXPECT_TRUE(p.oneRunPath().isEmpty());
    EXPECT_EQ(choice.select("COM119"), 1); // an absent choice falls back to port 1, not to the path
    EXPECT_EQ(p.currentDevicePath(), "/dev/ttyS0");
}

TEST_F(ComSetupChoiceTest, ShowTurnsPortZeroIntoOne)
{
    PortSettings p;
    ComSetupChoice choice(p);
    p.setPortNumber(0);
    choice.show();
    EXPECT_EQ(p.portNumber(), 1);
}

TEST_F(ComSetupChoiceTest, ClosingSavesThePortChosen)
{
    IdlePty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    PortSettings p;
    ComSetupChoice choice(p);
    p.registerVirtualPort(12, pty.path());
    choice.show();
    choice.select("COM12");
    EXPECT_FALSE(settings.value("PATH/RS232").isValid()); // chosen, not yet saved
    choice.closed();
    EXPECT_EQ(settings.value("PATH/RS232").toInt(), 12);
}

TEST_F(ComSetupChoiceTest, ANetworkPortIsChosenSavedAndLoadedAndItsHostOutlivesASerialChoice)
{
    IdlePty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    {
        PortSettings p;
        ComSetupChoice choice(p);
        p.registerVirtualPort(12, pty.path());
        p.setOneRunPath("/tmp/line");
        EXPECT_FALSE(choice.selectNetwork("  ", 4001)); // no host: nothing changes
        EXPECT_FALSE(choice.selectNetwork("server", 0));
        EXPECT_EQ(p.currentDevicePath(), "/tmp/line");
        EXPECT_TRUE(choice.selectNetwork(" 192.168.1.50 ", 4001));
        EXPECT_EQ(p.currentDevicePath(), "tcp://192.168.1.50:4001");
        EXPECT_EQ(choice.label(), "COM Select:tcp://192.168.1.50:4001");
        choice.closed();
    }
    PortSettings loaded;
    loaded.load();
    EXPECT_EQ(loaded.line(), PortSettings::Line::Network);
    EXPECT_EQ(loaded.currentDevicePath(), "tcp://192.168.1.50:4001");

    // Back to a COM port: the host and port stay remembered for the next time.
    ComSetupChoice choice(loaded);
    loaded.registerVirtualPort(12, pty.path());
    EXPECT_EQ(choice.select("COM12"), 12);
    choice.closed();
    PortSettings again;
    again.load();
    EXPECT_EQ(again.line(), PortSettings::Line::ComNumber);
    EXPECT_EQ(again.portNumber(), 12);
    EXPECT_EQ(again.networkHost(), "192.168.1.50");
    EXPECT_EQ(again.networkPort(), 4001);
}

// A network port typed into the list that is not one says what is wrong with it, in the words
// the command-line tool uses, and changes nothing.
TEST_F(ComSetupChoiceTest, AMalformedNetworkPortTypedInSaysWhatIsWrongWithIt)
{
    PortSettings p;
    p.load();
    const QString before = p.currentName();
    ComSetupDialog dialog(p);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* list = byName<QComboBox>(&dialog, QStringLiteral("COM port"));
    ASSERT_NE(list, nullptr);
    for (const char* typed : {"tcp://127.0.0.1:0", "tcp://127.0.0.1:70000", "tcp://127.0.0.1", "tcp://:4001"}) {
        list->lineEdit()->setText(QString::fromLatin1(typed));
        QTest::keyClick(list->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(dialog.isVisible()) << typed << ": Enter on a refused text closed the dialog";
        const QString note = dialog.noteText();
        EXPECT_TRUE(note.contains(QString::fromLatin1(typed))) << note.toStdString();
        EXPECT_TRUE(note.contains(QStringLiteral("tcp://HOST:PORT, PORT 1..65535"))) << note.toStdString();
        EXPECT_FALSE(note.contains(QStringLiteral("serial port"))) << note.toStdString();
        EXPECT_EQ(p.currentName(), before) << typed;
    }
    dialog.reject();
}

TEST_F(ComSetupChoiceTest, ADevicePathIsTakenWhenPresentAndItemsCarryTheSystemsNames)
{
    IdlePty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    PortSettings p;
    ComSetupChoice choice(p);
    p.setPortNumber(3);
    EXPECT_EQ(choice.select("/dev/no-such-tty"), -1); // absent: nothing changes
    EXPECT_EQ(p.line(), PortSettings::Line::ComNumber);
    EXPECT_EQ(p.portNumber(), 3);
    EXPECT_GE(choice.select(pty.path() + " \u00b7 pts \u00b7 something"), 0);
    EXPECT_EQ(p.line(), PortSettings::Line::DevicePath);
    EXPECT_EQ(p.currentDevicePath(), pty.path());
    EXPECT_EQ(choice.currentSerialName(), pty.path());
    EXPECT_EQ(choice.label(), "COM Select:" + pty.path());
    choice.closed();
    PortSettings loaded;
    loaded.load();
    EXPECT_EQ(loaded.currentDevicePath(), pty.path());
    // A number item with what the system says of it is read up to the separator.
    p.registerVirtualPort(33, pty.path());
    EXPECT_EQ(choice.select("COM33 \u00b7 ttyUSB0 \u00b7 FTDI USB Serial"), 33);
    EXPECT_EQ(p.line(), PortSettings::Line::ComNumber);
    // A network port typed into the list is the network choice.
    EXPECT_GE(choice.select("tcp://10.0.0.9:4002"), 0);
    EXPECT_EQ(p.line(), PortSettings::Line::Network);
    EXPECT_EQ(p.networkPort(), 4002);
}

} // namespace
