/*
 * Holds the machinery the device servers share: the eventfd that wakes the serving thread, the
 * start and stop of that thread, and the hang-up handshake. A caller's hangUp() stores a request
 * under m_mutex, wakes the thread and waits on m_changed. serve() takes the request with
 * takeHangUpRequest(), and hangUpClosed() and lineBack() raise the counters that end that wait.
 * stopServing() likewise sets the stop flag and wakes the thread, then joins it before the device
 * is closed.
 */
#include "sim/LineServer.h"

#include <cerrno>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
constexpr std::size_t kMaxQueuedOutput = 1 << 20; // a host that never reads loses replies beyond this
constexpr std::int64_t kIdlePollNs = 1000000000;  // wake at least once a second
} // namespace

LineServer::LineServer() : m_ownLine(std::make_unique<SimLine>()), m_line(m_ownLine.get()) {}

LineServer::LineServer(SimLine& line) : m_line(&line) {}

LineServer::~LineServer() = default;

void LineServer::withLine(const std::function<void(SimLine&)>& block)
{
    m_line->withLock([&] { block(*m_line); });
}

QString LineServer::errorString() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool LineServer::startServing()
{
    // Nonblocking, so wake() never blocks even when the counter cannot take more.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        m_error = QStringLiteral("eventfd: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_stopRequested = false;
    // Set before the thread starts, so stopServing() and hangUp() see a running server at once.
    m_running = true;
    m_thread = std::thread([this] { serve(); });
    return true;
}

void LineServer::stopServing(const std::function<void()>& closeDevice)
{
    if (!m_running.load())
        return;
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex that serve() reads it with; the wake makes ppoll return so serve()
        // sees it without waiting out its timeout.
        m_stopRequested = true;
    }
    wake();
    if (m_thread.joinable())
        m_thread.join();
    // The device is closed only after the join, so serve() can no longer be using its descriptors;
    // notify_all releases any hangUp() still waiting, whose predicate now sees m_running false.
    std::lock_guard lock(m_mutex);
    closeDevice();
    ::close(m_wakeFd);
    m_wakeFd = -1;
    m_running = false;
    m_changed.notify_all();
}

void LineServer::wake()
{
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_wakeFd, &one, sizeof one);
    }
}

void LineServer::hangUp(int downMs)
{
    std::unique_lock lock(m_mutex);
    if (!m_running.load())
        return;
    // The counters are captured before asking, so the wait ends only on a hang-up completed after
    // this call: with downMs > 0 once the old line is closed, with 0 once the new one serves.
    const int closedBefore = m_hangUpsClosed;
    const int openBefore = m_hangUps;
    m_hangUpRequestMs = std::max(0, downMs);
    // The predicate is checked again after relocking, so a hang-up completed while unlocked is not
    // missed.
    lock.unlock();
    wake();
    lock.lock();
    m_changed.wait(lock, [&] {
        return !m_running.load() || (downMs > 0 ? m_hangUpsClosed > closedBefore : m_hangUps > openBefore);
    });
}

int LineServer::hangUps() const
{
    std::lock_guard lock(m_mutex);
    return m_hangUps;
}

void LineServer::raisePriority()
{
    // Byte timestamps are only as good as the wake-ups; the thread only ever blocks in ppoll, so
    // a real-time slot cannot starve the machine.
    sched_param sp{};
    sp.sched_priority = 10;
    // On failure the thread keeps its normal priority and realtime() stays false.
    m_realtime = ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &sp) == 0;
}

int LineServer::takeHangUpRequest()
{
    // Reading resets the request to -1, so each one is acted on once; a second hangUp() before
    // serve() takes the first overwrites it.
    const int ms = m_hangUpRequestMs;
    m_hangUpRequestMs = -1;
    return ms;
}

void LineServer::hangUpClosed(bool serving)
{
    // Counted as closed even when serving is false; m_hangUps then rises later, in lineBack(),
    // once the down time ends.
    m_line->lineBroken();
    ++m_hangUpsClosed;
    if (serving)
        ++m_hangUps;
    m_changed.notify_all();
}

void LineServer::lineBack()
{
    ++m_hangUps;
    m_changed.notify_all();
}

void LineServer::collectDue(std::int64_t now, bool listening, QByteArray& out)
{
    for (auto& o : m_line->takeDue(now))
        if (listening)
            out.append(o.bytes);
    // Past 1 MiB the whole backlog is dropped, not only the excess.
    if (out.size() > qsizetype(kMaxQueuedOutput))
        out.clear();
}

timespec LineServer::waitTime(std::int64_t now, std::int64_t otherDueNs) const
{
    // A reply due in 3 ms and a reopen in 200 ms give a 3 ms wait; a due time already passed gives
    // zero, so ppoll returns at once.
    std::int64_t waitNs = kIdlePollNs;
    const std::int64_t due = m_line->nextDueNs();
    if (due != SimLine::kNothingDue)
        waitNs = std::min(waitNs, std::max<std::int64_t>(0, due - now));
    if (otherDueNs >= 0)
        waitNs = std::min(waitNs, std::max<std::int64_t>(0, otherDueNs - now));
    return timespec{time_t(waitNs / 1000000000), long(waitNs % 1000000000)};
}
