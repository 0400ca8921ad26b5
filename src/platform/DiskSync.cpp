/*
 * Flushes an open file to disk with _commit on Windows or fsync elsewhere, and turns a write past
 * the file size limit into an error instead of a signal.
 */
#include "platform/DiskSync.h"

#include <QFileDevice>

#include <cerrno>
#include <csignal>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

bool DiskSync::toDisk(QFileDevice& file, QString* error)
{
    const int fd = file.handle();
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("the file is not open");
        return false;
    }
#ifdef Q_OS_WIN
    const bool synced = ::_commit(fd) == 0;
#else
    int result;
    // A signal that interrupts fsync (EINTR) retries it rather than failing the save.
    do
        result = ::fsync(fd);
    while (result != 0 && errno == EINTR);
    const bool synced = result == 0;
#endif
    if (!synced && error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return synced;
}

void DiskSync::reportFileSizeLimitAsWriteError()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
