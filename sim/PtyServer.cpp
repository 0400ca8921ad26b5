/*
 * Serves the line over a pseudo-terminal. start() opens the pty, points the optional symlink at
 * its slave and starts serve() on the serving thread; stop() ends the thread and closes
 * everything. Each pass of serve() first handles stop, hang-up and reopen under m_mutex, then
 * collects due replies, writes what the master accepts and sleeps in ppoll on the wake-up eventfd,
 * the inotify descriptor and the master. inotify events on the slave count the host's opens, so
 * replies are delivered only while a host holds the device and are dropped when the last one
 * closes it.
 */
#include "sim/PtyServer.h"

#include "platform/MonotonicClock.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPty, "t16.sim.pty", QtWarningMsg)

namespace {
QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

PtyServer::PtyServer() = default;

PtyServer::PtyServer(SimLine& line) : LineServer(line) {}

PtyServer::~PtyServer()
{
    stop();
}

bool PtyServer::start(const QString& linkPath)
{
    // A second start() while running keeps the first link path and pty.
    if (running())
        return true;
    m_linkPath = linkPath;
    std::lock_guard lock(m_mutex);
    m_error.clear();
    // Made once and kept across restarts until stop(); if it cannot be made m_watchFd stays
    // negative, openPty() sets no watch, and hostPresent() then reports a host.
    if (m_watchFd < 0)
        m_watchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (!openPty(&m_error))
        return false;
    // Each failure undoes the steps before it, so a failed start leaves no pty open, and past
    // pointLink() no link either.
    if (!pointLink(&m_error)) {
        closePty();
        return false;
    }
    if (!startServing()) {
        closePty();
        removeLink();
        return false;
    }
    return true;
}

void PtyServer::stop()
{
    // Runs after the join with m_mutex held, so no other code in this class is using the
    // descriptors.
    stopServing([this] {
        closePty();
        removeLink();
        if (m_watchFd >= 0)
            ::close(m_watchFd);
        m_watchFd = -1;
    });
}

QString PtyServer::devicePath() const
{
    std::lock_guard lock(m_mutex);
    return m_linkPath.isEmpty() ? m_slavePath : m_linkPath;
}

QString PtyServer::slavePath() const
{
    std::lock_guard lock(m_mutex);
    return m_slavePath;
}

bool PtyServer::openPty(QString* error)
{
    // O_NOCTTY keeps the pty from becoming this process's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        *error = errnoText("posix_openpt");
        return false;
    }
    char name[128] = {};
    // grantpt and unlockpt must succeed before the slave can be opened; ptsname_r gives its path.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        *error = errnoText("grantpt/unlockpt/ptsname");
        ::close(master);
        return false;
    }
    // Held until closePty(), so the slave stays open between the host's closes and opens.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        *error = errnoText("open slave");
        ::close(master);
        return false;
    }
    termios tio{};
    // Raw mode at 38400 baud both ways, skipped if the attributes cannot be read; the master is
    // then made nonblocking so serve() neither stalls on a write nor on a read.
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B38400);
        ::cfsetospeed(&tio, B38400);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    m_masterFd = master;
    m_slaveFd = slave;
    m_slavePath = QString::fromLocal8Bit(name);
    // Watched only after our own descriptor is open: every open seen from now on is the host's.
    m_hostOpens = 0;
    // Watches opens and both kinds of close; with no inotify descriptor m_watch is -1, which
    // hostPresent() treats as a host being there.
    m_watch = m_watchFd >= 0 ? ::inotify_add_watch(m_watchFd, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) : -1;
    return true;
}

void PtyServer::closePty()
{
    // readWatch() skips events whose watch descriptor differs from the current m_watch.
    if (m_watch >= 0)
        ::inotify_rm_watch(m_watchFd, m_watch);
    m_watch = -1;
    // A new pty counts its host's opens from zero.
    m_hostOpens = 0;
    if (m_masterFd >= 0)
        ::close(m_masterFd);
    if (m_slaveFd >= 0)
        ::close(m_slaveFd);
    m_masterFd = -1;
    m_slaveFd = -1;
}

bool PtyServer::pointLink(QString* error)
{
    if (m_linkPath.isEmpty())
        return true;
    const QFileInfo info(m_linkPath);
    // A regular file or directory at the path is refused; a missing path or any symlink, even a
    // dangling one, is replaced.
    if (info.exists() && !info.isSymLink()) {
        *error = QStringLiteral("%1 exists and is not a symlink").arg(m_linkPath);
        return false;
    }
    // A fresh link under a temporary name, renamed over the old one: the path never dangles
    // into another process's pty.
    const QByteArray target = m_slavePath.toLocal8Bit();
    // A link named dev uses dev.new; a leftover of that name is removed first, since symlink()
    // fails on an existing name.
    const QByteArray temp = (m_linkPath + QStringLiteral(".new")).toLocal8Bit();
    ::unlink(temp.constData());
    // rename() swaps the new link over the old one in one step.
    if (::symlink(target.constData(), temp.constData()) != 0 ||
        ::rename(temp.constData(), m_linkPath.toLocal8Bit().constData()) != 0) {
        *error = errnoText("symlink");
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

void PtyServer::removeLink()
{
    if (m_linkPath.isEmpty())
        return;
    const QFileInfo info(m_linkPath);
    // Only a link to this server's slave, or one that now dangles, is removed; a link to another
    // live pty is left alone.
    if (info.isSymLink() && info.symLinkTarget() == m_slavePath)
        ::unlink(m_linkPath.toLocal8Bit().constData());
    else if (info.isSymLink() && !info.exists())
        ::unlink(m_linkPath.toLocal8Bit().constData()); // dangling: it pointed at our closed pty
}

bool PtyServer::hostPresent() const
{
    std::lock_guard lock(m_mutex);
    // Without a watch (inotify unavailable) the host is taken to be there.
    return m_watch < 0 || m_hostOpens > 0;
}

void PtyServer::readWatch(QByteArray& out)
{
    // Aligned so each event can be read in place; the loop walks a read's events by header size
    // plus name length.
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_watchFd, buf, sizeof buf);
        // The descriptor is nonblocking, so the loop ends when no events are left or on error.
        if (n <= 0)
            return;
        // m_watch and m_hostOpens are guarded, and hostPresent() reads the count from other
        // threads.
        std::lock_guard lock(m_mutex);
        for (ssize_t i = 0; i < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
            i += ssize_t(sizeof(inotify_event) + e->len);
            if (e->wd != m_watch)
                continue; // a pty closed by a hang-up
            if (e->mask & IN_OPEN) {
                ++m_hostOpens;
            } else if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                // Clamped, so an unmatched close cannot drive the count negative.
                m_hostOpens = std::max(0, m_hostOpens - 1);
                if (m_hostOpens == 0 && m_slaveFd >= 0) {
                    // Nobody listens: what the host did not read is gone, as on a real port.
                    ::tcflush(m_slaveFd, TCIFLUSH);
                    out.clear();
                }
            }
        }
    }
}

void PtyServer::serve()
{
    // Called on the serving thread, so this is the thread whose priority changes.
    raisePriority();

    QByteArray out;
    std::uint8_t buf[4096];
    for (;;) {
        int master;
        std::int64_t reopenAt;
        {
            std::lock_guard lock(m_mutex);
            if (stopRequested())
                break;
            // A hang-up closes the pty and drops unsent replies; with no down time a new pty and
            // link come up at once, otherwise the link is removed and a reopen time is set.
            if (const int downMs = takeHangUpRequest(); downMs >= 0) {
                closePty();
                out.clear();
                if (downMs == 0) {
                    QString error;
                    // A failure is only recorded in m_error; if openPty() failed, the master stays
                    // -1 and the pass serves no device.
                    if (!openPty(&error) || !pointLink(&error))
                        m_error = error;
                } else {
                    removeLink();
                    // downMs 250 puts the reopen 250 000 000 ns ahead, and waitTime() wakes the
                    // thread by then.
                    m_reopenAtNs = MonotonicClock::nowNs() + std::int64_t(downMs) * 1000000;
                }
                hangUpClosed(downMs == 0);
                qCDebug(lcPty) << "hung up; now" << m_slavePath;
            }
            if (m_reopenAtNs >= 0 && MonotonicClock::nowNs() >= m_reopenAtNs) {
                QString error;
                if (!openPty(&error) || !pointLink(&error))
                    m_error = error;
                m_reopenAtNs = -1;
                lineBack();
            }
            // A snapshot for the rest of the pass; a hang-up asked for meanwhile wakes ppoll and
            // is handled on the next pass.
            master = m_masterFd;
            reopenAt = m_reopenAtNs;
        }

        const std::int64_t now = MonotonicClock::nowNs();
        // With no master (during down time) or no host, due replies are still taken from the line
        // and dropped.
        collectDue(now, master >= 0 && hostPresent(), out);
        if (master >= 0 && !out.isEmpty()) {
            // On a partial write the rest stays in `out`, and the ppoll below then also waits for
            // POLLOUT.
            const ssize_t n = ::write(master, out.constData(), std::size_t(out.size()));
            if (n > 0)
                out.remove(0, qsizetype(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                out.clear();
        }

        const timespec ts = waitTime(now, reopenAt);
        // A negative m_watchFd is ignored by ppoll; while the master is closed only the first two
        // entries are passed.
        pollfd fds[3] = {
            {m_wakeFd, POLLIN, 0}, {m_watchFd, POLLIN, 0}, {master, short(POLLIN | (out.isEmpty() ? 0 : POLLOUT)), 0}};
        // A timeout or an interrupted wait restarts the loop, which checks due replies again.
        const int ready = ::ppoll(fds, master >= 0 ? 3 : 2, &ts, nullptr);
        if (ready <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            // Reading resets the eventfd counter, so the next ppoll can block again.
            [[maybe_unused]] auto r = ::read(m_wakeFd, &v, sizeof v);
        }
        // Opens and closes first: a host that opens and writes at once gets its reply.
        if (fds[1].revents & POLLIN)
            readWatch(out);
        // One timestamp, taken right after the read, covers all n bytes of the batch; a read error
        // or a hang-up on the master sleeps 1 ms so the loop does not spin while it lasts.
        if (master >= 0 && (fds[2].revents & POLLIN)) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            const std::int64_t at = MonotonicClock::nowNs();
            if (n > 0)
                line().feed(buf, std::size_t(n), at);
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                ::usleep(1000); // never spin on a broken master
        } else if (master >= 0 && (fds[2].revents & (POLLHUP | POLLERR))) {
            ::usleep(1000);
        }
    }
}
