#include "platform/SerialDeviceNames.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct TableRange {
    int firstPort;
    int count;
    const char* prefix;
};

constexpr TableRange kTable[] = {
    {1, 32, "/dev/ttyS"},
    {33, 32, "/dev/ttyUSB"},
    {65, 32, "/dev/ttyACM"},
};
} // namespace

QString SerialDeviceForPortNumber(int n)
{
    for (const auto& r : kTable) {
        if (n >= r.firstPort && n < r.firstPort + r.count)
            return QString::fromLatin1(r.prefix) + QString::number(n - r.firstPort);
    }
    return {};
}

QString SerialAccessAdvice(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::access(native.constData(), R_OK | W_OK) == 0 || errno != EACCES)
        return {};
    // The group that owns the device is the one to join (dialout on Debian and its kin); a device
    // of root's own group is not meant for ordinary users at all.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0 && st.st_gid != 0) {
        if (const struct group* g = ::getgrgid(st.st_gid); g && g->gr_name) {
            return QStringLiteral("You are not permitted to use %1. Add your user to the %2 group "
                                  "(sudo usermod -aG %2 $USER), then log out and in again.")
                .arg(path, QString::fromLocal8Bit(g->gr_name));
        }
    }
    return QStringLiteral("You are not permitted to use %1, which is root's alone. Ask the administrator of this "
                          "computer for access to it.")
        .arg(path);
}

namespace {
QString fileKind(mode_t mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISBLK(mode))
        return QStringLiteral("a disk");
    return QStringLiteral("not a character device");
}
} // namespace

QString SerialOpenReason(const QString& path, QSerialPort::SerialPortError error, const QString& systemText)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        const int why = errno;
        if (why == ENOENT || why == ENOTDIR) {
            // A link that outlived its device: a pseudo-terminal whose program has ended, an adapter
            // unplugged from a by-id name.
            struct stat link {};
            if (::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
                return QStringLiteral("%1 leads to %2, which does not exist.").arg(path, QFile::symLinkTarget(path));
            return QStringLiteral("%1 does not exist.").arg(path);
        }
        if (why == EACCES)
            return QStringLiteral("You are not permitted to reach %1 (a folder on the way is closed to you).")
                .arg(path);
        return QStringLiteral("%1 cannot be used: %2.").arg(path, QString::fromLocal8Bit(std::strerror(why)));
    }
    if (!S_ISCHR(st.st_mode))
        return QStringLiteral("%1 is not a serial device: it is %2.").arg(path, fileKind(st.st_mode));
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("%1 does not exist.").arg(path);
    case QSerialPort::PermissionError:
        // Refused for lack of permission, or because another program holds the port (its lock file,
        // or the device opened exclusively).
        if (const QString advice = SerialAccessAdvice(path); !advice.isEmpty())
            return QStringLiteral("Permission denied. ") + advice;
        return QStringLiteral("%1 is busy: another program is using it. Close that program and try again.").arg(path);
    case QSerialPort::UnsupportedOperationError:
        // The device refused the terminal settings (ENOTTY): /dev/null, a sound card, a disk.
        return QStringLiteral("%1 is not a serial device.").arg(path);
    default: break;
    }
    return QStringLiteral("%1 cannot be opened: %2.").arg(path, systemText);
}
