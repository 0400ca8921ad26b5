// Why a serial port did not open, as the adapter says it after the failed open: over real files,
// links and pseudo-terminals.
#include "platform/SerialPortAdapter.h"

#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

QString failedOpenSays(const QString& path)
{
    SerialPortAdapter port;
    port.setPortName(path);
    EXPECT_FALSE(port.open()) << path.toStdString();
    return port.openAdvice();
}

// A pseudo-terminal's device; its other end stays open while `master` is.
QString newPty(int& master)
{
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return {};
    return QString::fromLocal8Bit(::ptsname(master));
}

TEST(SerialOpenReason, SaysWhyAndNamesThePort)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("ttyUSB9"));
    const QString regular = dir.filePath(QStringLiteral("settings.txt"));
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a port");
    }
    // A pseudo-terminal whose program ended: its device is gone, a link to it dangles. The number
    // of one that was just closed may be handed out again at once to another program (a test
    // beside this one), so the path is one the kernel never hands out: pseudo-terminals are
    // numbered from 0 upwards, and there are fewer of them than kernel.pty.max.
    QFile maxFile(QStringLiteral("/proc/sys/kernel/pty/max"));
    ASSERT_TRUE(maxFile.open(QIODevice::ReadOnly));
    const int ptyMax = maxFile.readAll().trimmed().toInt();
    ASSERT_GT(ptyMax, 0);
    const QString ended = QStringLiteral("/dev/pts/%1").arg(ptyMax);
    ASSERT_FALSE(QFile::exists(ended));
    const QString link = dir.filePath(QStringLiteral("unit-line"));
    ASSERT_TRUE(QFile::link(ended, link));

    struct Case {
        QString path;
        QString says;
    };
    const Case cases[] = {
        {missing, missing + QStringLiteral(" does not exist.")},
        {regular, regular + QStringLiteral(" is not a serial device: it is a regular file.")},
        {dir.path(), dir.path() + QStringLiteral(" is not a serial device: it is a folder.")},
        {QStringLiteral("/dev/null"), QStringLiteral("/dev/null is not a serial device.")},
        {ended, ended + QStringLiteral(" does not exist.")},
        {link, link + QStringLiteral(" leads to ") + ended + QStringLiteral(", which does not exist.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failedOpenSays(c.path), c.says) << c.path.toStdString();
}

TEST(SerialOpenReason, APortAnotherProgramHoldsIsBusy)
{
    int master = -1;
    const QString pty = newPty(master);
    ASSERT_FALSE(pty.isEmpty());
    // Held as a serial port holds it: its lock taken, opened exclusively.
    QSerialPort holder;
    holder.setPortName(pty);
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();
    const QString says = failedOpenSays(pty);
    EXPECT_EQ(says, pty + QStringLiteral(" is busy: another program is using it. Close that program and try again."));
    holder.close();
    // Free again: it opens.
    SerialPortAdapter port;
    port.setPortName(pty);
    EXPECT_TRUE(port.open());
    port.close();
    ::close(master);
}

} // namespace
