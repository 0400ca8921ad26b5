#pragma once
// Network hosts that misbehave, on the loopback address only: one that never answers a connection,
// and a relay to a served line that drops the designer and then answers no more. Header only;
// tests only. POSIX sockets on a thread of their own, so that nothing here waits for the thread
// under test (a stalled GUI thread stalls neither the relay nor its clock).
#include "platform/MonotonicClock.h"

#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace netfault {

inline sockaddr_in loopback(std::uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A listening socket on 127.0.0.1 with room for no waiting connection; -1 on failure.
inline int listenWithoutBacklog(std::uint16_t* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 0) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// Fills the backlog of a listener that accepts nothing: connections that the system completed
// wait in it, and once it is full the system ignores every new attempt, which then waits for an
// answer that never comes (as with a host that went away). Returns the sockets to close later.
inline std::vector<int> fillBacklog(std::uint16_t port)
{
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            continue;
        const sockaddr_in a = loopback(port);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        fds.push_back(fd);
    }
    // The first ones complete at once on the loopback; give them a moment to be queued.
    pollfd p{fds.empty() ? -1 : fds.front(), POLLOUT, 0};
    ::poll(&p, 1, 200);
    return fds;
}

inline QString devicePath(std::uint16_t port)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port);
}

// A host on the network that never answers a connection: tcp://127.0.0.1:port() is listened on,
// and every connection attempt waits in vain.
class SilentHost {
public:
    SilentHost()
    {
        m_fd = listenWithoutBacklog(&m_port);
        if (m_fd >= 0)
            m_fillers = fillBacklog(m_port);
    }
    ~SilentHost()
    {
        for (int fd : m_fillers)
            ::close(fd);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    bool valid() const { return m_fd >= 0; }
    QString devicePath() const { return netfault::devicePath(m_port); }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::vector<int> m_fillers;
};

// A relay between the designer and a line served on the loopback address (TcpServer), as the
// network to a serial device server: bytes pass both ways, one client at a time. The fault: the
// relay stops accepting (its backlog full, so new connections are never answered) and drops the
// designer, dropAfter(ms) after the designer's first connection was accepted, or at dropNow();
// resume() makes it accept again.
class DroppingRelay {
public:
    explicit DroppingRelay(std::uint16_t targetPort) : m_target(targetPort)
    {
        m_listenFd = listenWithoutBacklog(&m_port);
        if (m_listenFd < 0 || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_thread = std::thread([this] { serve(); });
    }
    ~DroppingRelay()
    {
        m_stop = true;
        if (m_wake[1] >= 0)
            (void)!::write(m_wake[1], "x", 1);
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_client, m_upstream, m_listenFd, m_wake[0], m_wake[1]})
            if (fd >= 0)
                ::close(fd);
        for (int fd : m_fillers)
            ::close(fd);
    }
    DroppingRelay(const DroppingRelay&) = delete;
    DroppingRelay& operator=(const DroppingRelay&) = delete;

    bool valid() const { return m_thread.joinable(); }
    QString devicePath() const { return netfault::devicePath(m_port); }
    void dropAfter(int ms) { m_dropAfterNs = std::int64_t(ms) * 1000000; }
    void dropNow() { m_dropNow = true; }
    void resume() { m_resume = true; }
    // When the designer was dropped (monotonic ns), 0 before.
    std::int64_t droppedAtNs() const { return m_droppedAtNs.load(); }
    int accepted() const { return m_accepted.load(); }

private:
    void closeFd(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // Everything readable on `from` goes to `to`; false when `from` ended.
    static bool pass(int from, int to)
    {
        char buf[4096];
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n <= 0)
            return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buf + done, std::size_t(n - done));
            if (w <= 0)
                return false;
            done += w;
        }
        return true;
    }
    void serve()
    {
        std::int64_t firstAcceptNs = 0;
        while (!m_stop) {
            std::vector<pollfd> fds{{m_wake[0], POLLIN, 0}};
            if (m_accepting)
                fds.push_back({m_listenFd, POLLIN, 0});
            if (m_client >= 0)
                fds.push_back({m_client, POLLIN, 0});
            if (m_upstream >= 0)
                fds.push_back({m_upstream, POLLIN, 0});
            int timeoutMs = 50;
            ::poll(fds.data(), nfds_t(fds.size()), timeoutMs);
            const std::int64_t now = MonotonicClock::nowNs();
            if (m_resume.exchange(false) && !m_accepting) {
                // The fillers go; whatever waits in the backlog now is accepted in turn.
                for (int fd : m_fillers)
                    ::close(fd);
                m_fillers.clear();
                m_accepting = true;
                continue;
            }
            const bool due = firstAcceptNs > 0 && m_dropAfterNs > 0 && now - firstAcceptNs >= m_dropAfterNs;
            if (m_accepting && (m_dropNow.exchange(false) || (due && m_droppedAtNs.load() == 0))) {
                // Accept no more, with the backlog full, before the designer learns of the drop.
                m_accepting = false;
                m_fillers = fillBacklog(m_port);
                closeFd(m_client);
                closeFd(m_upstream);
                m_droppedAtNs = now;
                continue;
            }
            for (const pollfd& p : fds) {
                if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                if (p.fd == m_listenFd && m_accepting) {
                    const int c = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (c < 0)
                        continue;
                    closeFd(m_client);
                    closeFd(m_upstream);
                    const int u = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    const sockaddr_in a = loopback(m_target);
                    if (u < 0 || ::connect(u, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
                        if (u >= 0)
                            ::close(u);
                        ::close(c);
                        continue;
                    }
                    m_client = c;
                    m_upstream = u;
                    ++m_accepted;
                    if (firstAcceptNs == 0)
                        firstAcceptNs = MonotonicClock::nowNs();
                } else if (p.fd == m_client && m_client >= 0) {
                    if (!pass(m_client, m_upstream)) {
                        closeFd(m_client);
                        closeFd(m_upstream);
                    }
                } else if (p.fd == m_upstream && m_upstream >= 0) {
                    if (!pass(m_upstream, m_client)) {
                        closeFd(m_client);
                        closeFd(m_upstream);
                    }
                }
            }
        }
    }

    std::uint16_t m_target;
    std::uint16_t m_port = 0;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    int m_client = -1;
    int m_upstream = -1;
    bool m_accepting = true;
    std::vector<int> m_fillers;
    std::atomic<std::int64_t> m_dropAfterNs{0};
    std::atomic<std::int64_t> m_droppedAtNs{0};
    std::atomic<int> m_accepted{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_dropNow{false};
    std::atomic<bool> m_resume{false};
    std::thread m_thread;
};

} // namespace netfault
