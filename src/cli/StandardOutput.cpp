#include "cli/StandardOutput.h"

#include "cli/CliExit.h"

#include <QIODevice>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace StandardOutput {

namespace {

volatile std::sig_atomic_t g_pipeBroken = 0;
bool g_reported = false;

void onBrokenPipe(int)
{
    g_pipeBroken = 1;
}

// A closed descriptor 0, 1 or 2 is opened onto /dev/null against its use: reading from it or
// writing to it fails with EBADF, and the next file opened gets another number.
void guardClosed(int fd, int againstUse)
{
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
        return;
    const int opened = ::open("/dev/null", againstUse | O_CLOEXEC);
    if (opened >= 0 && opened != fd) {
        ::dup2(opened, fd); // dup2 leaves close-on-exec off the new descriptor
        ::close(opened);
    }
}

} // namespace

void prepare()
{
    guardClosed(STDIN_FILENO, O_WRONLY);
    guardClosed(STDOUT_FILENO, O_RDONLY);
    guardClosed(STDERR_FILENO, O_RDONLY);
    struct sigaction sa = {};
    sa.sa_handler = onBrokenPipe;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &sa, nullptr);
}

bool broken(QTextStream& out)
{
    return out.status() != QTextStream::Ok;
}

void failureReported()
{
    g_reported = true;
}

int finish(QTextStream& out, QTextStream& err, int status)
{
    out.flush();
    QString why;
    if (out.status() != QTextStream::Ok)
        why = out.device() ? out.device()->errorString() : QStringLiteral("a write failed");
    errno = 0;
    if (std::fflush(stdout) != 0 && why.isEmpty())
        why = QString::fromLocal8Bit(std::strerror(errno));
    if (std::ferror(stdout) && why.isEmpty())
        why = QStringLiteral("a write failed");
    // Some file systems report a failed write only when the file is closed. The FILE stays open
    // over a closed descriptor with nothing buffered: nothing writes to it after this.
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR && why.isEmpty())
        why = QString::fromLocal8Bit(std::strerror(errno));
    if (why.isEmpty())
        return status;
    if (g_pipeBroken)
        return kExitBrokenPipe; // the reader went away: nothing to tell it
    if (!g_reported)
        CliFail(err, kExitFailure, QStringLiteral("standard output cannot be written: %1").arg(why));
    return status == kExitOk ? kExitFailure : status;
}

} // namespace StandardOutput
