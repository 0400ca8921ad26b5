#pragma once
// How long a test over a real line (a pty, a process) waits for something that must happen. A
// healthy run never comes near it, so a loaded machine makes such a test slower, never red.
// Waits that show that something does NOT happen stay short: they can only fail on a real fault.
#include <QElapsedTimer>
#include <QTest>

#include <functional>

constexpr int kDeadlineMs = 30000;

// Runs the event loop until `done` holds, at most `ms`; whether it holds. Use it as
// ASSERT_TRUE(Eventually(...)): Qt's QTRY_ macros only return from the test on a time-out, which
// GoogleTest does not count as a failure.
inline bool Eventually(const std::function<bool()>& done, int ms = kDeadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return done();
        QTest::qWait(10);
    }
    return true;
}
