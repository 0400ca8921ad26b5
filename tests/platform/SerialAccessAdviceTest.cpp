// What the operator is told when a serial device exists but may not be opened by them.
#include "platform/SerialDeviceNames.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kChildPath = "T16_ADVICE_OF";

// Run as another user (below): prints the advice for the device named in the environment.
// Run as part of the suite: a device that may be opened needs no advice.
TEST(SerialAccessAdvice, ReportForAnotherUser)
{
    const QByteArray asked = qgetenv(kChildPath);
    if (!asked.isEmpty()) {
        std::printf("advice<%s>\n", SerialAccessAdvice(QString::fromLocal8Bit(asked)).toLocal8Bit().constData());
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ttyOPEN"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(SerialAccessAdvice(path), QString());
    // Not there at all is not a matter of permission either.
    EXPECT_EQ(SerialAccessAdvice(dir.filePath(QStringLiteral("ttyNONE"))), QString());
}

// The advice for `path` (mode 0660, or 0 when not root) as an ordinary user would get it.
QString adviceForAnotherUser(QTemporaryDir& dir, const QString& path)
{
    QString advice;
    if (::geteuid() == 0) {
        // Root may open anything: ask as an ordinary user (nobody), as the designer would run. The
        // build folder may be closed to that user: a copy of this program runs from the open folder.
        const QString self = dir.filePath(QStringLiteral("advice-test"));
        if (!QFile::exists(self)) {
            EXPECT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), self));
            EXPECT_EQ(::chmod(QFile::encodeName(self).constData(), 0755), 0);
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildPath), path);
        child.setProcessEnvironment(env);
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                     self, QStringLiteral("--gtest_filter=SerialAccessAdvice.ReportForAnotherUser")});
        EXPECT_TRUE(child.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        const int from = out.indexOf(QLatin1String("advice<"));
        EXPECT_GE(from, 0) << out.toStdString() << child.readAllStandardError().toStdString();
        advice = out.mid(from + 7, out.indexOf(QLatin1Char('>'), from) - from - 7);
    } else {
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
        advice = SerialAccessAdvice(path);
    }
    return advice;
}

// The group to join is named only when a group other than root's owns the device: dialout for a
// device of dialout, no group at all for one of root's own.
TEST(SerialAccessAdvice, ADeviceOfRootsOwnGroupNamesNoGroupToJoin)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another group";
    const struct group* dialout = ::getgrnam("dialout");
    if (!dialout)
        GTEST_SKIP() << "this system has no dialout group";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    struct Case {
        const char* name;
        gid_t group;
        bool namesDialout;
    };
    for (const Case& c : {Case{"ttyDIALOUT", dialout->gr_gid, true}, Case{"ttyROOT", 0, false}}) {
        const QString path = dir.filePath(QLatin1String(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, c.group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0660), 0);
        const QString advice = adviceForAnotherUser(dir, path);
        EXPECT_TRUE(advice.contains(path)) << advice.toStdString();
        EXPECT_EQ(advice.contains(QLatin1String("dialout")), c.namesDialout) << c.name << ": " << advice.toStdString();
        EXPECT_EQ(advice.contains(QLatin1String("usermod -aG dialout")), c.namesDialout) << advice.toStdString();
        if (!c.namesDialout) {
            EXPECT_TRUE(advice.contains(QLatin1String("administrator"))) << advice.toStdString();
        }
    }
}

TEST(SerialAccessAdvice, ADeviceTheUserMayNotOpenSaysWhichGroupToJoin)
{
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString path = dir.filePath(QStringLiteral("ttyLOCKED"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0660), 0);
    if (::geteuid() == 0) { // a group of its own that is not root's
        const struct group* dialout = ::getgrnam("dialout");
        if (!dialout)
            GTEST_SKIP() << "this system has no dialout group";
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, dialout->gr_gid), 0);
    }

    const QString advice = adviceForAnotherUser(dir, path);
    EXPECT_TRUE(advice.contains(path)) << advice.toStdString();
    EXPECT_TRUE(advice.contains(QLatin1String("usermod -aG "))) << advice.toStdString();
}

} // namespace
