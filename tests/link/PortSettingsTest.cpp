// Port number storage, the COM -> device table, overrides and presence.
#include "link/PortSettings.h"
#include "support/IdlePty.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points both settings scopes at a fresh folder for each test.
class PortSettingsTest : public ::testing::Test {
protected:
    // Both INI scopes point into this test's own temporary folder, so values written by one test
    // never reach another test or a real installation.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath("user"));
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_dir.filePath("system"));
    }
    // Both helpers open the same "TOLVAN16" settings, so a test can seed and inspect exactly what
    // PortSettings reads and writes.
    QSettings user() const { return QSettings(QSettings::IniFormat, QSettings::UserScope, "TOLVAN16"); }
    QSettings system() const { return QSettings(QSettings::IniFormat, QSettings::SystemScope, "TOLVAN16"); }

    QTemporaryDir m_dir;
};

TEST_F(PortSettingsTest, FirstRunWithoutAnyValueUsesPortOne)
{
    PortSettings p;
    // load replaces the number set in memory, and with nothing stored in either scope it yields
    // port 1.
    p.setPortNumber(9);
    p.load();
    EXPECT_EQ(p.portNumber(), 1);
}

TEST_F(PortSettingsTest, LoadReadsTheLowByteAndFallsBackToOneOnGarbage)
{
    struct Case {
        QVariant stored;
        int expected;
    };
    // Only the low byte of the stored integer is kept: 263 is 256 + 7 and gives 7, and 256 gives
    // 0. A non-numeric value falls back to 1.
    const Case cases[] = {{7, 7}, {120, 120}, {263, 7}, {256, 0}, {QStringLiteral("abc"), 1}};
    for (const Case& c : cases) {
        user().setValue("PATH/RS232", c.stored);
        PortSettings p;
        p.load();
        EXPECT_EQ(p.portNumber(), c.expected) << c.stored.toString().toStdString();
    }
}

TEST_F(PortSettingsTest, MachineWideValueIsTheFallbackForReads)
{
    // Without a user value the system scope supplies the port. Once the user scope holds one, it
    // wins on the next load.
    system().setValue("PATH/RS232", 5);
    PortSettings p;
    p.load();
    EXPECT_EQ(p.portNumber(), 5);

    user().setValue("PATH/RS232", 8);
    p.load();
    EXPECT_EQ(p.portNumber(), 8);
}

TEST_F(PortSettingsTest, SaveWritesTheNumberToTheUserFileAndSurvivesARestart)
{
    PortSettings p;
    p.setPortNumber(12);
    p.save();
    EXPECT_EQ(user().value("PATH/RS232").toInt(), 12);
    // save writes to the user scope only and adds nothing to the system scope.
    EXPECT_FALSE(system().contains("PATH/RS232"));

    PortSettings next;
    next.load();
    EXPECT_EQ(next.portNumber(), 12);
}

TEST_F(PortSettingsTest, LinuxTableInItsDocumentedOrder)
{
    PortSettings p;
    // The table maps 1..32 to ttyS0..31, 33..64 to ttyUSB0..31 and 65..96 to ttyACM0..31. Numbers
    // 97..120, and any number outside 1..120, map to an empty path.
    EXPECT_EQ(p.devicePath(1), "/dev/ttyS0");
    EXPECT_EQ(p.devicePath(32), "/dev/ttyS31");
    EXPECT_EQ(p.devicePath(33), "/dev/ttyUSB0");
    EXPECT_EQ(p.devicePath(64), "/dev/ttyUSB31");
    EXPECT_EQ(p.devicePath(65), "/dev/ttyACM0");
    EXPECT_EQ(p.devicePath(96), "/dev/ttyACM31");
    EXPECT_TRUE(p.devicePath(97).isEmpty());
    EXPECT_TRUE(p.devicePath(120).isEmpty());
    EXPECT_TRUE(p.devicePath(0).isEmpty());
    EXPECT_TRUE(p.devicePath(121).isEmpty());
}

TEST_F(PortSettingsTest, StoredOverrideAndVirtualPortTakePrecedence)
{
    {
        PortSettings p;
        // setStoredOverride persists at once without a save, since a fresh object sees both
        // overrides after load. The override at 110 supplies a path the table leaves empty.
        p.setStoredOverride(3, "/tmp/some-line");
        p.setStoredOverride(110, "/tmp/far-line");
    }
    PortSettings p;
    p.load();
    EXPECT_EQ(p.devicePath(3), "/tmp/some-line");
    EXPECT_EQ(p.devicePath(110), "/tmp/far-line");

    // A registered virtual port outranks the stored override, and registering an empty path
    // removes it again.
    p.registerVirtualPort(3, "/tmp/virtual");
    EXPECT_EQ(p.devicePath(3), "/tmp/virtual");
    p.registerVirtualPort(3, QString());
    EXPECT_EQ(p.devicePath(3), "/tmp/some-line");

    // An empty override also clears the stored entry, so both this object and a reloaded one fall
    // back to the table's /dev/ttyS2.
    p.setStoredOverride(3, QString());
    EXPECT_EQ(p.devicePath(3), "/dev/ttyS2");
    PortSettings reloaded;
    reloaded.load();
    EXPECT_EQ(reloaded.devicePath(3), "/dev/ttyS2");
}

TEST_F(PortSettingsTest, OneRunPathReplacesTheCurrentPortsPathOnly)
{
    PortSettings p;
    p.setPortNumber(2);
    EXPECT_EQ(p.currentDevicePath(), "/dev/ttyS1");
    // The one-run path changes only currentDevicePath; the table lookup and the stored port number
    // stay as they were.
    p.setOneRunPath("/tmp/line");
    EXPECT_EQ(p.currentDevicePath(), "/tmp/line");
    EXPECT_EQ(p.devicePath(2), "/dev/ttyS1");
    EXPECT_EQ(p.portNumber(), 2);
}

TEST_F(PortSettingsTest, PresenceTriesToOpenTheMappedDevice)
{
    IdlePty pty;
    ASSERT_FALSE(pty.path().isEmpty());
    PortSettings p;
    p.registerVirtualPort(100, pty.path());
    p.registerVirtualPort(101, m_dir.filePath("no-such-device"));
    // Presence is decided by opening the mapped device. The idle pseudo-terminal opens and a
    // missing file does not, and a number with no mapping is never present.
    EXPECT_TRUE(p.isPresent(100));
    EXPECT_FALSE(p.isPresent(101));
    EXPECT_FALSE(p.isPresent(110)); // maps to nothing
    EXPECT_FALSE(p.isPresent(0));
}

TEST(PortSettingsTexts, OpenErrorBox)
{
    // The message separates its lines with two carriage returns.
    EXPECT_EQ(PortSettings::openErrorText(3), "COM3 connection failed.\r\rPlease select another COM port.");
    EXPECT_EQ(PortSettings::openErrorTitle(), "Open COM error");
}

} // namespace
