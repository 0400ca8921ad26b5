#pragma once
// The longest stretch for which this thread's event loop ran no timer, while it is measured: a
// 10 ms timer notes the time between its ticks (in nested loops too, as PumpWait runs them). A
// call that blocks the thread shows as a gap as long as the call. Tests only.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

class EventLoopGaps {
public:
    EventLoopGaps()
    {
        m_timer.setInterval(10);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
        m_clock.start();
        m_timer.start();
    }
    // Ends the measurement (the stretch since the last tick counts too); the longest gap in ms.
    qint64 stop()
    {
        if (m_timer.isActive()) {
            note();
            m_timer.stop();
        }
        return m_longest;
    }
    qint64 longest() const { return m_longest; }

private:
    void note()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};
