#include "link/PacedWriter.h"

#include "link/FrameCodec.h"
#include "platform/BytePort.h"
#include "platform/MonotonicClock.h"
#include "platform/ThreadPriority.h"

#include <QLoggingCategory>
#include <QSemaphore>
#include <QTimer>

#include <limits>
#include <memory>

Q_LOGGING_CATEGORY(lcWriter, "t16.link.writer", QtWarningMsg)

namespace {
// The pauses are a floor for the units. Bytes reach the far end of a serial driver (or a
// pseudo-terminal) with some tens of microseconds of jitter, so each pause is aimed a little
// above the floor to keep every gap seen on the line at or above it.
constexpr std::int64_t kPacingMarginNs = 150000;
} // namespace

// Lives on the writer thread. Every member is touched only there, except the queue (m_mutex),
// the advice (m_adviceMutex) and the atomics.
class PacedWriterWorker : public QObject {
public:
    PacedWriterWorker(LinkState& link, LineTransport* owner) : m_link(link), m_owner(owner) {}

    void init()
    {
        // Best effort: a real-time policy keeps the pauses close to 3 ms on a busy machine. Without
        // the privilege the thread simply runs at normal priority; pauses are a minimum either way.
        RaiseCurrentThreadPriority();
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        connect(m_timer, &QTimer::timeout, this, [this] { step(); });
        makePort(QString());
    }

    BytePort* port() const { return m_port; }

    // A serial device or a network connection, as the name says; a port of the other kind is
    // closed and replaced.
    void setPortName(const QString& name)
    {
        if (name == m_port->portName())
            return;
        abandonOpen();
        if (BytePort::isNetworkName(name) != BytePort::isNetworkName(m_port->portName())) {
            m_port->close();
            makePort(name);
        }
        m_port->setPortName(name);
        m_portOpen = m_port->isOpen();
        m_down = false;
    }

    void setBaudRate(qint32 baud)
    {
        m_baud = baud;
        m_port->setBaudRate(baud);
    }

    void enqueue(const QByteArray& frame)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_queue.push_back(frame);
        }
        m_inFlight.fetch_add(1);
        QMetaObject::invokeMethod(
            this, [this] { kick(); }, Qt::QueuedConnection);
    }

    int inFlight() const { return m_inFlight.load(); }

    // An open asked for by a procedure (its m_openRequests count was raised on the GUI thread): a
    // fresh attempt, which frames wait for; answered when it is decided.
    void requestOpen()
    {
        m_closedByRequest = false;
        m_down = false;
        ++m_openRequestsWaiting;
        if (m_opening) {
            m_framesWaitForOpen = true;
            return;
        }
        startOpen(true);
    }

    QString openAdvice()
    {
        QMutexLocker lock(&m_adviceMutex);
        return m_advice;
    }

    // Closes once the frame being written is complete on the line; releases `done` then.
    void closePort(std::shared_ptr<QSemaphore> done)
    {
        if (frameUnderWay()) {
            m_closeWaiters.push_back(done);
            return;
        }
        closeNow();
        done->release();
    }

    // Stops taking frames; the frame being written is finished first. Releases `done` when stopped.
    void stop(std::shared_ptr<QSemaphore> done)
    {
        {
            QMutexLocker lock(&m_mutex);
            m_inFlight.fetch_sub(int(m_queue.size()));
            m_link.PendingFrames.fetch_sub(int(m_queue.size()));
            m_queue.clear();
        }
        m_stopping = true;
        abandonOpen();
        if (frameUnderWay()) {
            m_stopWaiter = done;
            return;
        }
        finishStop(done);
    }

    std::atomic<bool> m_portOpen{false};
    // Opens asked for on the GUI thread and not yet decided.
    std::atomic<int> m_openRequests{0};
    std::atomic<bool> m_logWrites{false};
    QMutex m_logMutex;
    std::vector<std::int64_t> m_writeLog; // guarded by m_logMutex

private:
    // Quiet: a frame waits out the quiet time after the port opened before its first byte.
    enum class Phase { Idle, Quiet, Bytes, Settling, Recovery };

    bool frameUnderWay() const { return m_phase == Phase::Quiet || m_phase == Phase::Bytes; }

    void makePort(const QString& name)
    {
        delete m_port;
        m_port = BytePort::create(name, this);
        m_port->setBaudRate(m_baud);
        m_portOpen = false;
        connect(m_port, &BytePort::bytesReceived, m_owner, &LineTransport::bytesReceived, Qt::QueuedConnection);
        connect(m_port, &BytePort::openFinished, this, [this](bool opened) {
            if (m_opening)
                openDecided(opened, true);
        });
        connect(m_port, &BytePort::portFailed, this, [this](const QString& why) {
            qCDebug(lcWriter) << "port failed:" << why;
            m_portOpen = false;
            if (frameUnderWay())
                beginRecovery();
            // Otherwise the port is closed now, and the next frame's turn opens it again.
        });
    }

    // Starts an open of the port. A network port connects in the background: `framesWait` says
    // whether frames wait for the result meanwhile or, when it retries a port that is down, are
    // lost as before.
    void startOpen(bool framesWait)
    {
        if (m_port->isOpen()) {
            openDecided(true, false);
            return;
        }
        switch (m_port->beginOpen()) {
        case BytePort::OpenStart::Opened: openDecided(true, false); break;
        case BytePort::OpenStart::Failed: openDecided(false, false); break;
        case BytePort::OpenStart::Pending:
            m_opening = true;
            m_framesWaitForOpen = framesWait;
            break;
        }
    }

    // The open ended; `connectedLater`: it was left under way (a network connection). A network
    // port that could not connect is down: until an open succeeds, frames are lost at their turn
    // at once, rather than each waiting for a connection attempt of its own.
    void openDecided(bool opened, bool connectedLater)
    {
        const bool waited = m_opening && m_framesWaitForOpen;
        m_opening = false;
        if (opened) {
            if (!m_portOpen)
                m_openedNs = MonotonicClock::nowNs();
            m_portOpen = true;
            m_down = false;
        } else {
            m_portOpen = false;
            if (connectedLater) {
                m_down = true;
                m_downSinceNs = MonotonicClock::nowNs();
            }
        }
        answerOpenRequests(opened ? QString() : m_port->openAdvice());
        if (waited)
            kick();
    }

    // An open under way is given up (the port is closed or replaced): whoever asked for it hears
    // that it did not open.
    void abandonOpen()
    {
        if (!m_opening)
            return;
        m_opening = false;
        m_port->close();
        m_portOpen = false;
        answerOpenRequests(QString());
        QMetaObject::invokeMethod(
            this, [this] { kick(); }, Qt::QueuedConnection);
    }

    void answerOpenRequests(const QString& advice)
    {
        if (m_openRequestsWaiting == 0)
            return;
        {
            QMutexLocker lock(&m_adviceMutex);
            m_advice = advice;
        }
        m_openRequests.fetch_sub(m_openRequestsWaiting);
        m_openRequestsWaiting = 0;
    }

    void closeNow()
    {
        abandonOpen();
        m_port->close();
        m_portOpen = false;
        m_closedByRequest = true;
        m_down = false;
    }

    void finishStop(std::shared_ptr<QSemaphore> done)
    {
        m_timer->stop();
        m_port->close();
        m_portOpen = false;
        m_phase = Phase::Idle;
        done->release();
    }

    void kick()
    {
        if (m_phase != Phase::Idle || m_stopping)
            return;
        if (m_opening && m_framesWaitForOpen)
            return; // the next frame goes once the port is open, or is lost if it cannot be
        {
            QMutexLocker lock(&m_mutex);
            if (m_queue.empty())
                return;
        }
        const bool sending = m_link.SendEnabled.load() == 1;
        if (sending && !m_port->isOpen() && !m_down && !m_opening) {
            // The port opens itself on first use. A network port connects meanwhile and the frame
            // waits; a serial device that cannot be opened makes the first write fail below.
            m_closedByRequest = false;
            startOpen(true);
            if (m_opening)
                return;
        }
        QByteArray frame;
        {
            QMutexLocker lock(&m_mutex);
            if (m_queue.empty())
                return;
            frame = m_queue.front();
            m_queue.pop_front();
        }
        if (!sending || (!m_port->isOpen() && (m_down || m_opening))) {
            // Dropped: nothing reaches the line and there is no settling time. While a network port
            // is down, its frames are lost like bytes written to a line that is not there, and now
            // and then the writer tries to connect again.
            if (sending && !m_opening && MonotonicClock::nowNs() - m_downSinceNs >= kRetryDownPortNs)
                startOpen(false);
            finishFrame();
            QMetaObject::invokeMethod(
                this, [this] { kick(); }, Qt::QueuedConnection);
            return;
        }
        m_wire = FrameCodec::wire(frame);
        m_settleMs = FrameCodec::settlingMs(std::uint8_t(frame.size() > 3 ? frame[3] : 0));
        m_index = 0;
        const std::int64_t quietNs = std::int64_t(FrameCodec::kOpenQuietMs) * 1000000 + kPacingMarginNs;
        if (m_port->isOpen() && MonotonicClock::nowNs() < m_openedNs + quietNs) {
            m_phase = Phase::Quiet;
            m_lastWriteNs = m_openedNs;
            m_waitNs = quietNs;
            armTimer();
            return;
        }
        m_phase = Phase::Bytes;
        writeNext();
    }

    void writeNext()
    {
        if (!m_port->writeByte(m_wire[m_index])) {
            beginRecovery();
            return;
        }
        m_lastWriteNs = MonotonicClock::nowNs();
        if (m_logWrites.load()) {
            QMutexLocker lock(&m_logMutex);
            if (m_writeLog.size() < 100000)
                m_writeLog.push_back(m_lastWriteNs);
        }
        ++m_index;
        const bool last = m_index >= m_wire.size();
        if (last) {
            announceSent(m_wire);
            // The frame is complete on the line: a waiting close or stop may go ahead now.
            m_phase = Phase::Settling;
            m_waitNs = std::int64_t(FrameCodec::kByteGapMs + m_settleMs) * 1000000 + kPacingMarginNs;
            releaseCloseWaiters();
            if (m_stopWaiter) {
                auto w = std::move(m_stopWaiter);
                finishStop(w);
                finishFrame();
                return;
            }
        } else {
            m_waitNs = std::int64_t(FrameCodec::kByteGapMs) * 1000000 + kPacingMarginNs;
        }
        armTimer();
    }

    void armTimer()
    {
        // Qt timers count whole milliseconds: wake at the last whole millisecond before the due
        // time and wait out the rest in step(), so a 3.15 ms pause is not stretched to 4 ms.
        const std::int64_t left = m_lastWriteNs + m_waitNs - MonotonicClock::nowNs();
        m_timer->start(left <= 0 ? 0 : int(left / 1000000));
    }

    void step()
    {
        // Pauses are measured from the moment the previous write returned; a timer that fires
        // a little early waits out the rest, so no gap is ever shorter than asked for.
        const std::int64_t now = MonotonicClock::nowNs();
        const std::int64_t due = m_lastWriteNs + m_waitNs;
        if (now < due) {
            if (due - now > 200000) {
                armTimer();
                return;
            }
            while (MonotonicClock::nowNs() < due) {
            }
        }
        switch (m_phase) {
        case Phase::Quiet:
            m_phase = Phase::Bytes;
            writeNext();
            break;
        case Phase::Bytes: writeNext(); break;
        case Phase::Settling:
            m_phase = Phase::Idle;
            finishFrame();
            kick();
            break;
        case Phase::Recovery:
            m_phase = Phase::Idle;
            finishFrame();
            // A network port connects again in the background; the frames behind wait for it.
            if (!m_closedByRequest && !m_port->isOpen() && !m_opening)
                startOpen(true);
            kick();
            break;
        case Phase::Idle: break;
        }
    }

    // Tells the GUI thread what went out on the line, behind what was received before it.
    void announceSent(const QByteArray& wire)
    {
        LineTransport* owner = m_owner;
        QMetaObject::invokeMethod(
            owner, [owner, wire] { emit owner->bytesSent(wire); }, Qt::QueuedConnection);
    }

    void beginRecovery()
    {
        // Close, wait 30 ms, reopen; the rest of this frame is lost.
        if (m_phase == Phase::Bytes && m_index > 0)
            announceSent(m_wire.left(m_index));
        m_port->close();
        m_portOpen = false;
        releaseCloseWaiters();
        m_phase = Phase::Recovery;
        m_lastWriteNs = MonotonicClock::nowNs();
        m_waitNs = 30 * 1000000LL;
        if (m_stopWaiter) {
            auto w = std::move(m_stopWaiter);
            finishStop(w);
            finishFrame();
            return;
        }
        armTimer();
    }

    void releaseCloseWaiters()
    {
        for (auto& s : m_closeWaiters) {
            closeNow();
            s->release();
        }
        m_closeWaiters.clear();
    }

    void finishFrame()
    {
        m_link.PendingFrames.fetch_sub(1);
        m_inFlight.fetch_sub(1);
    }

    // While a network port is down, a frame's turn tries to connect again at most this often.
    static constexpr std::int64_t kRetryDownPortNs = 1000LL * 1000000;

    LinkState& m_link;
    LineTransport* m_owner;
    BytePort* m_port = nullptr;
    qint32 m_baud = 38400;
    QTimer* m_timer = nullptr;
    QMutex m_mutex;
    std::deque<QByteArray> m_queue;
    std::atomic<int> m_inFlight{0};
    Phase m_phase = Phase::Idle;
    QByteArray m_wire;
    int m_index = 0;
    int m_settleMs = 0;
    std::int64_t m_lastWriteNs = 0;
    std::int64_t m_waitNs = 0;
    bool m_stopping = false;
    bool m_closedByRequest = false;
    // The port's open: under way (and whether frames wait for it), down after a failed network
    // connection, and when it last opened.
    bool m_opening = false;
    bool m_framesWaitForOpen = true;
    bool m_down = false;
    std::int64_t m_downSinceNs = 0;
    std::int64_t m_openedNs = std::numeric_limits<std::int64_t>::min() / 2;
    int m_openRequestsWaiting = 0;
    QMutex m_adviceMutex;
    QString m_advice; // guarded by m_adviceMutex
    std::vector<std::shared_ptr<QSemaphore>> m_closeWaiters;
    std::shared_ptr<QSemaphore> m_stopWaiter;
};

PacedWriter::PacedWriter(LinkState& link, QObject* parent)
    : LineTransport(parent), m_worker(new PacedWriterWorker(link, this))
{
    m_thread.setObjectName(QStringLiteral("t16-writer"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->init(); }, Qt::BlockingQueuedConnection);
}

PacedWriter::~PacedWriter()
{
    // Let handed-over frames (the disconnect frames on close) reach the line, within a bound;
    // then finish the frame being written and stop. Never terminate().
    drain(2000);
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        m_worker, [this, done] { m_worker->stop(done); }, Qt::QueuedConnection);
    done->tryAcquire(1, 2000);
    QMetaObject::invokeMethod(
        m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait(2000);
}

void PacedWriter::submit(const QByteArray& frame)
{
    m_worker->enqueue(frame);
}

void PacedWriter::setPortName(const QString& path)
{
    m_portName = path;
    QMetaObject::invokeMethod(
        m_worker, [this, path] { m_worker->setPortName(path); }, Qt::BlockingQueuedConnection);
}

QString PacedWriter::portName() const
{
    return m_portName;
}

void PacedWriter::setBaudRate(qint32 baud)
{
    QMetaObject::invokeMethod(
        m_worker, [this, baud] { m_worker->setBaudRate(baud); }, Qt::BlockingQueuedConnection);
}

void PacedWriter::beginOpen()
{
    // Counted here, so that opening() is true from this moment on.
    m_worker->m_openRequests.fetch_add(1);
    QMetaObject::invokeMethod(
        m_worker, [this] { m_worker->requestOpen(); }, Qt::QueuedConnection);
}

bool PacedWriter::opening() const
{
    return m_worker->m_openRequests.load() > 0;
}

bool PacedWriter::open()
{
    beginOpen();
    const std::int64_t end = MonotonicClock::nowMs() + kOpenDecidedMs;
    while (opening() && MonotonicClock::nowMs() < end)
        QThread::msleep(1);
    return !opening() && isOpen();
}

void PacedWriter::close()
{
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        m_worker, [this, done] { m_worker->closePort(done); }, Qt::QueuedConnection);
    // At most one frame's bytes (36 + 6 bytes at 3 ms) stand between the request and the close.
    done->tryAcquire(1, 1000);
}

QString PacedWriter::openAdvice() const
{
    return m_worker->openAdvice();
}

bool PacedWriter::isOpen() const
{
    return m_worker->m_portOpen.load();
}

int PacedWriter::queuedFrames() const
{
    return m_worker->inFlight();
}

void PacedWriter::setWriteLogEnabled(bool enabled)
{
    m_worker->m_logWrites = enabled;
}

std::vector<std::int64_t> PacedWriter::takeWriteLog()
{
    QMutexLocker lock(&m_worker->m_logMutex);
    std::vector<std::int64_t> log;
    log.swap(m_worker->m_writeLog);
    return log;
}

bool PacedWriter::drain(int ms)
{
    const std::int64_t end = MonotonicClock::nowMs() + ms;
    while (m_worker->inFlight() > 0) {
        if (MonotonicClock::nowMs() >= end)
            return false;
        QThread::msleep(2);
    }
    return true;
}
