#include "server/UnitLine.h"

#include "server/LineScheduler.h"

UnitLine::UnitLine(LineScheduler& scheduler, int address, QObject* parent)
    : LineTransport(parent), m_scheduler(scheduler), m_address(address)
{
}

void UnitLine::submit(const QByteArray& frame)
{
    m_waiting.push_back(frame);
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
