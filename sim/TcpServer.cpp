/*
 * Serves a SimLine to one TCP client on the loopback address from a single serving thread. start()
 * opens the listener and starts serve(); each round of serve() first handles stop and hang-up
 * requests under m_mutex and copies the descriptors, then sends due reply bytes and waits in
 * ppoll() on the wake, listen and client descriptors. Bytes from the client go to SimLine::feed()
 * stamped with the monotonic clock, and a disconnect, takeover or hang-up calls
 * SimLine::lineBroken() and drops unsent output.
 */
#include "sim/TcpServer.h"

#include "platform/MonotonicClock.h"

#include <QLoggingCategory>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTcp, "t16.sim.tcp", QtWarningMsg)

namespace {
QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

TcpServer::TcpServer() = default;

TcpServer::TcpServer(SimLine& line) : LineServer(line) {}

TcpServer::~TcpServer()
{
    stop();
}

bool TcpServer::listenOn(quint16 port, QString* error)
{
    // Nonblocking so accept and recv in serve() never stall the loop; close-on-exec keeps the
    // descriptor out of child processes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = errnoText("socket");
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        *error = errnoText("bind/listen");
        ::close(fd);
        return false;
    }
    // With port 0 the system picks the port; reading it back lets port() and re-listening use the
    // real one.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_listenFd = fd;
    return true;
}

bool TcpServer::start(quint16 port)
{
    if (running())
        return true;
    std::lock_guard lock(m_mutex);
    m_error.clear();
    if (!listenOn(port, &m_error))
        return false;
    // The listener is closed again if the thread cannot start, so a later start() can bind the
    // port.
    if (!startServing()) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    return true;
}

void TcpServer::stop()
{
    stopServing([this] {
        closeClient();
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
    });
}

quint16 TcpServer::port() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

QString TcpServer::devicePath() const
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port());
}

int TcpServer::accepted() const
{
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

bool TcpServer::hostPresent() const
{
    std::lock_guard lock(m_mutex);
    return m_clientFd >= 0;
}

void TcpServer::closeClient()
{
    if (m_clientFd >= 0)
        ::close(m_clientFd);
    m_clientFd = -1;
}

void TcpServer::serve()
{
    raisePriority();

    QByteArray out;
    std::uint8_t buf[4096];
    for (;;) {
        int listenFd;
        int client;
        std::int64_t relistenAt;
        {
            std::lock_guard lock(m_mutex);
            if (stopRequested())
                break;
            // -1 means no request; 0 drops only the client, a positive value also closes the
            // listener until m_relistenAtNs.
            if (const int downMs = takeHangUpRequest(); downMs >= 0) {
                closeClient();
                out.clear();
                if (downMs > 0) {
                    // Down for a while: nobody can connect until the line is back.
                    ::close(m_listenFd);
                    m_listenFd = -1;
                    m_relistenAtNs = MonotonicClock::nowNs() + std::int64_t(downMs) * 1000000;
                }
                hangUpClosed(downMs == 0);
            }
            // Re-listening reuses the saved port, so clients reconnect to the same address; a
            // failure is kept as the error and lineBack() is still called.
            if (m_relistenAtNs >= 0 && MonotonicClock::nowNs() >= m_relistenAtNs) {
                QString error;
                if (!listenOn(m_port, &error))
                    m_error = error;
                m_relistenAtNs = -1;
                lineBack();
            }
            // Copies taken so the blocking ppoll() runs without the lock.
            listenFd = m_listenFd;
            client = m_clientFd;
            relistenAt = m_relistenAtNs;
        }

        const std::int64_t now = MonotonicClock::nowNs();
        collectDue(now, client >= 0, out);
        if (client >= 0 && !out.isEmpty()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. A
            // short write keeps the rest for the next round, when POLLOUT is asked for; a hard
            // error drops the output and leaves the disconnect to the read path.
            const ssize_t n = ::send(client, out.constData(), std::size_t(out.size()), MSG_NOSIGNAL);
            if (n > 0)
                out.remove(0, qsizetype(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                out.clear();
        }

        const timespec ts = waitTime(now, relistenAt);
        pollfd fds[3] = {
            {m_wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}, {client, short(POLLIN | (out.isEmpty() ? 0 : POLLOUT)), 0}};
        const int ready = ::ppoll(fds, 3, &ts, nullptr); // negative descriptors are skipped
        // A timeout or an interrupting signal; the next round recomputes everything.
        if (ready <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
            // Reading the 8-byte value clears the wake-up, so the next ppoll() can block again.
            [[maybe_unused]] auto r = ::read(m_wakeFd, &v, sizeof v);
        }
        if (listenFd >= 0 && (fds[1].revents & POLLIN)) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::lock_guard lock(m_mutex);
                if (m_clientFd >= 0) {
                    // A newer client takes the line over; what the old one started is cut.
                    closeClient();
                    line().lineBroken();
                    out.clear();
                }
                m_clientFd = fd;
                ++m_accepted;
                qCDebug(lcTcp) << "client connected";
                // `client` still holds the old value this round, so the new one is read from only
                // after the next ppoll().
                continue; // the new descriptor is polled from the next round on
            }
        }
        // POLLHUP and POLLERR also lead to recv(), which then reports the close or error.
        if (client >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            // Stamped right after recv() so the line measures byte gaps by arrival here.
            const std::int64_t at = MonotonicClock::nowNs();
            if (n > 0) {
                line().feed(buf, std::size_t(n), at);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The client went away: like a port closed on the far end.
                std::lock_guard lock(m_mutex);
                // Only tears down if no takeover or hang-up has already replaced this descriptor.
                if (m_clientFd == client) {
                    closeClient();
                    line().lineBroken();
                    out.clear();
                }
                qCDebug(lcTcp) << "client gone";
            }
        }
    }
}
