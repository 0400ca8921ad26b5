/*
 * Queues this unit's frames, each with the monotonic time it was submitted, and tells the
 * LineScheduler that one waits; port name, open state and advice are read from the scheduler's
 * shared line.
 */
#include "server/UnitLine.h"

#include "platform/MonotonicClock.h"
#include "server/LineScheduler.h"

UnitLine::UnitLine(LineScheduler& scheduler, int address, QObject* parent)
    : LineTransport(parent), m_scheduler(scheduler), m_address(address)
{
}

void UnitLine::submit(const QByteArray& frame)
{
    m_waiting.push_back(Waiting{frame, MonotonicClock::nowMs()});
    m_scheduler.frameWaiting();
}

QString UnitLine::portName() const
{
    return m_scheduler.line().portName();
}

bool UnitLine::open()
{
    return m_scheduler.openLine();
}

bool UnitLine::isOpen() const
{
    return m_scheduler.line().isOpen();
}

QString UnitLine::openAdvice() const
{
    return m_scheduler.line().openAdvice();
}

bool UnitLine::isBackground(const QByteArray& frame)
{
    // The size check keeps index 5 in range; a frame of five bytes or fewer is never background.
    return frame.size() > 5 && std::uint8_t(frame[1]) == 230 && std::uint8_t(frame[2]) == 100 &&
           std::uint8_t(frame[5]) == 100;
}

int UnitLine::editFramesQueued() const
{
    // The frame on the line counts unless it is a status read: an edit on the line, with a status
    // read and an edit waiting, gives 2.
    int n = m_onLine && !m_onLineBackground ? 1 : 0;
    for (const Waiting& w : m_waiting)
        n += isBackground(w.frame) ? 0 : 1;
    return n;
}

bool UnitLine::backgroundWaiting() const
{
    for (const Waiting& w : m_waiting)
        if (isBackground(w.frame))
            return true;
    return false;
}
