// The COM Setup dialog's rules: the list of present ports, the choice and its fallbacks.
#include "shell/ComSetupChoice.h"
#include "link/PortSettings.h"
#include "support/IdlePty.h"
#include "support/ShellTestSupport.h"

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

} // namespace
