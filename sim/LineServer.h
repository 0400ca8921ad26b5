#pragma once
#include "sim/SimLine.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// What the pty server and the TCP server share: the line they serve, the serving thread and its
// wake-up, and the hang-up handshake with the test that asks for one. A derived server opens its
// own kind of device, implements serve() and calls stopServing() from its destructor.
//
// All public calls may be made from any thread.
class LineServer {
public:
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // The line being served. Its own calls are thread-safe; use withLine() to change a unit's
    // memory or faults while serving.
    SimLine& line() { return *m_line; }
    void withLine(const std::function<void(SimLine&)>& block);
    QString errorString() const;

    // Breaks the line: the frame in progress ends as "cut", queued replies are lost, and the host
    // must open the device again (the derived server says how). With downMs > 0 it cannot for that
    // long. Returns once the old line is closed (and, with downMs = 0, the new one serves).
    void hangUp(int downMs = 0);
    // How many hang-ups were completed (the line serves again).
    int hangUps() const;

    // Whether the serving thread runs with a real-time priority (it tries; byte timestamps are
    // then taken promptly even on a busy machine).
    bool realtime() const { return m_realtime.load(); }

protected:
    LineServer();
    explicit LineServer(SimLine& line);
    virtual ~LineServer();

    // With m_mutex held: creates the wake-up descriptor and starts serve() on the thread. False
    // with m_error set.
    bool startServing();
    // Ends serve() and joins the thread; then, with m_mutex held, `closeDevice` runs. Nothing
    // happens when the server is not running.
    void stopServing(const std::function<void()>& closeDevice);
    bool running() const { return m_running.load(); }
    void wake();

    // In serve(): takes the real-time slot if it can.
    void raisePriority();
    // In serve(), with m_mutex held: -1, or the down time of a hang-up asked for (taken).
    int takeHangUpRequest();
    // In serve(), with m_mutex held: the old line is closed; `serving` when the new one serves.
    void hangUpClosed(bool serving);
    // In serve(), with m_mutex held: the line serves again after its down time.
    void lineBack();
    bool stopRequested() const { return m_stopRequested; }
    // In serve(): the replies due by `now` go to `out` while someone listens (else they are lost,
    // as bytes sent to a closed port); `out` is bounded.
    void collectDue(std::int64_t now, bool listening, QByteArray& out);
    // In serve(): how long to sleep: until the next reply is due, `otherDueNs` (-1: none), or at
    // most a second.
    timespec waitTime(std::int64_t now, std::int64_t otherDueNs) const;

    mutable std::mutex m_mutex; // guards the server's state; derived servers use it for theirs
    std::condition_variable m_changed;
    QString m_error;
    int m_wakeFd = -1;

private:
    virtual void serve() = 0;

    std::unique_ptr<SimLine> m_ownLine;
    SimLine* m_line;
    int m_hangUpRequestMs = -1; // >= 0: a hang-up was asked for
    int m_hangUpsClosed = 0;    // hang-ups whose old line is closed
    int m_hangUps = 0;          // hang-ups whose new line serves
    bool m_stopRequested = false;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_realtime{false};
};
