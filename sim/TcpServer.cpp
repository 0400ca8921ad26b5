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
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTcp, "t16.sim.tcp", QtWarningMsg)

namespace {
constexpr std::size_t kMaxQueuedOutput = 1 << 20; // a client that never reads loses replies beyond this
constexpr std::int64_t kIdlePollNs = 1000000000;

QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

TcpServer::TcpServer() : m_ownLine(std::make_unique<SimLine>()), m_line(m_ownLine.get()) {}

TcpServer::TcpServer(SimLine& line) : m_line(&line) {}

TcpServer::~TcpServer()
{
    stop();
}

bool TcpServer::listenOn(quint16 port, QString* error)
{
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
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_listenFd = fd;
    return true;
}

bool TcpServer::start(quint16 port)
{
    if (m_running.load())
        return true;
    std::lock_guard lock(m_mutex);
    m_error.clear();
    if (!listenOn(port, &m_error))
        return false;
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        m_error = errnoText("eventfd");
        ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    m_stopRequested = false;
    m_running = true;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void TcpServer::stop()
{
    if (!m_running.load())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard lock(m_mutex);
    closeClient();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    ::close(m_wakeFd);
    m_wakeFd = -1;
    m_running = false;
    m_changed.notify_all();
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

QString TcpServer::errorString() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void TcpServer::hangUp(int downMs)
{
    std::unique_lock lock(m_mutex);
    if (!m_running.load())
        return;
    const int closedBefore = m_hangUpsClosed;
    const int openBefore = m_hangUps;
    m_hangUpRequestMs = std::max(0, downMs);
    lock.unlock();
    wake();
    lock.lock();
    m_changed.wait(lock, [&] {
        return !m_running.load() || (downMs > 0 ? m_hangUpsClosed > closedBefore : m_hangUps > openBefore);
    });
}

int TcpServer::hangUps() const
{
    std::lock_guard lock(m_mutex);
    return m_hangUps;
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

void TcpServer::withLine(const std::function<void(SimLine&)>& block)
{
    m_line->withLock([&] { block(*m_line); });
}

void TcpServer::closeClient()
{
    if (m_clientFd >= 0)
        ::close(m_clientFd);
    m_clientFd = -1;
}

void TcpServer::wake()
{
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void TcpServer::serve()
{
    sched_param sp{};
    sp.sched_priority = 10;
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &sp);

    QByteArray out;
    std::uint8_t buf[4096];
    for (;;) {
        int listenFd;
        int client;
        std::int64_t relistenAt;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopRequested)
                break;
            if (m_hangUpRequestMs >= 0) {
                closeClient();
                m_line->lineBroken();
                out.clear();
                if (m_hangUpRequestMs > 0) {
                    // Down for a while: nobody can connect until the line is back.
                    ::close(m_listenFd);
                    m_listenFd = -1;
                    m_relistenAtNs = MonotonicClock::nowNs() + std::int64_t(m_hangUpRequestMs) * 1000000;
                } else {
                    ++m_hangUps;
                }
                ++m_hangUpsClosed;
                m_hangUpRequestMs = -1;
                m_changed.notify_all();
            }
            if (m_relistenAtNs >= 0 && MonotonicClock::nowNs() >= m_relistenAtNs) {
                QString error;
                if (!listenOn(m_port, &error))
                    m_error = error;
                m_relistenAtNs = -1;
                ++m_hangUps;
                m_changed.notify_all();
            }
            listenFd = m_listenFd;
            client = m_clientFd;
            relistenAt = m_relistenAtNs;
        }

        const std::int64_t now = MonotonicClock::nowNs();
        for (auto& o : m_line->takeDue(now))
            if (client >= 0)
                out.append(o.bytes);
        if (out.size() > qsizetype(kMaxQueuedOutput))
            out.clear();
        if (client >= 0 && !out.isEmpty()) {
            const ssize_t n = ::send(client, out.constData(), std::size_t(out.size()), MSG_NOSIGNAL);
            if (n > 0)
                out.remove(0, qsizetype(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                out.clear();
        }

        std::int64_t waitNs = kIdlePollNs;
        const std::int64_t due = m_line->nextDueNs();
        if (due != SimLine::kNothingDue)
            waitNs = std::min(waitNs, std::max<std::int64_t>(0, due - now));
        if (relistenAt >= 0)
            waitNs = std::min(waitNs, std::max<std::int64_t>(0, relistenAt - now));
        pollfd fds[3] = {
            {m_wakeFd, POLLIN, 0}, {listenFd, POLLIN, 0}, {client, short(POLLIN | (out.isEmpty() ? 0 : POLLOUT)), 0}};
        const timespec ts{time_t(waitNs / 1000000000), long(waitNs % 1000000000)};
        const int ready = ::ppoll(fds, 3, &ts, nullptr); // negative descriptors are skipped
        if (ready <= 0)
            continue;
        if (fds[0].revents & POLLIN) {
            std::uint64_t v;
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
                    m_line->lineBroken();
                    out.clear();
                }
                m_clientFd = fd;
                ++m_accepted;
                qCDebug(lcTcp) << "client connected";
                continue; // the new descriptor is polled from the next round on
            }
        }
        if (client >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            const std::int64_t at = MonotonicClock::nowNs();
            if (n > 0) {
                m_line->feed(buf, std::size_t(n), at);
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                // The client went away: like a port closed on the far end.
                std::lock_guard lock(m_mutex);
                if (m_clientFd == client) {
                    closeClient();
                    m_line->lineBroken();
                    out.clear();
                }
                qCDebug(lcTcp) << "client gone";
            }
        }
    }
}
