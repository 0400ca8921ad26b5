#include "platform/SerialDeviceNames.h"

#include <QFile>

#include <cerrno>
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
    // The group that owns the device is the one to join; dialout on Debian and its kin.
    QString groupName = QStringLiteral("dialout");
    struct stat st {};
    if (::stat(native.constData(), &st) == 0)
        if (const struct group* g = ::getgrgid(st.st_gid); g && g->gr_name && g->gr_gid != 0)
            groupName = QString::fromLocal8Bit(g->gr_name);
    return QStringLiteral("You are not permitted to use %1. Add your user to the %2 group "
                          "(sudo usermod -aG %2 $USER), then log out and in again.")
        .arg(path, groupName);
}
