#include "server/LineScheduler.h"

#include "link/FrameCodec.h"
#include "platform/MonotonicClock.h"
#include "server/ServerLogging.h"
#include "server/UnitLine.h"

namespace {
// A frame the writer has not finished after this long is taken as finished: a stuck port must
// not stop every unit on the line.
constexpr qint64 kGiveUpMs = 5000;

} // namespace

LineScheduler::LineScheduler(const LineFactory& makeLine, QObject* parent) : QObject(parent)
{
    m_lineState.SendEnabled = 1;
    m_line = makeLine(m_lineState);
    connect(m_line.get(), &LineTransport::bytesReceived, this, &LineScheduler::onBytesReceived);
    connect(m_line.get(), &LineTransport::bytesSent, this, [this](const QByteArray& wire) {
        if (wire.size() < 4)
            return;
        const int address = std::uint8_t(wire[3]);
        const auto it = m_units.find(address);
        if (it != m_units.end())
            emit it->second->bytesSent(wire);
        emit frameOnWire(address, wire);
    });
    m_finishTimer.setSingleShot(true);
    m_finishTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_finishTimer, &QTimer::timeout, this, &LineScheduler::checkFinished);
}

LineScheduler::~LineScheduler()
{
    m_finishTimer.stop();
    // The writer drains what it was handed (the disconnect frames) in its own destructor.
    m_line.reset();
}

void LineScheduler::setPortName(const QString& name)
{
    m_line->setPortName(name);
}

bool LineScheduler::openLine()
{
    if (m_line->isOpen())
        return true;
    m_router.reset();
    return m_line->open();
}

UnitLine& LineScheduler::unitLine(int address)
{
    auto it = m_units.find(address);
    if (it != m_units.end())
        return *it->second;
    auto* unit = new UnitLine(*this, address, this);
    m_units.emplace(address, unit);
    m_order.push_back(unit);
    return *unit;
}

int LineScheduler::waitingFrames() const
{
    int n = 0;
    for (const UnitLine* u : m_order)
        n += u->waitingFrames();
    return n;
}

void LineScheduler::frameWaiting()
{
    m_maxWaiting = std::max(m_maxWaiting, waitingFrames());
    handOver();
}

void LineScheduler::handOver()
{
    while (!m_onLine && !m_order.empty()) {
        // Round robin; a status read steps back for the changes of any unit (its own included),
        // at most kBackgroundDelayMs.
        const qint64 now = MonotonicClock::nowMs();
        UnitLine* unit = nullptr;
        std::size_t index = 0;
        for (int pass = 0; pass < 2 && !unit; ++pass) {
            for (std::size_t i = 0; i < m_order.size() && !unit; ++i) {
                UnitLine* u = m_order[(m_next + i) % m_order.size()];
                for (std::size_t k = 0; k < u->m_waiting.size(); ++k) {
                    const UnitLine::Waiting& w = u->m_waiting[k];
                    const bool holdBack = UnitLine::isBackground(w.frame) && now - w.sinceMs < kBackgroundDelayMs;
                    if (pass == 1 || !holdBack) {
                        unit = u;
                        index = k;
                        m_next = (m_next + i + 1) % m_order.size();
                        break;
                    }
                    if (!holdBack)
                        break;
                }
            }
        }
        if (!unit)
            return;
        const QByteArray frame = unit->m_waiting[index].frame;
        unit->m_waiting.erase(unit->m_waiting.begin() + std::ptrdiff_t(index));
        unit->m_onLineBackground = UnitLine::isBackground(frame);
        if (!unit->m_link || unit->m_link->SendEnabled.load() != 1) {
            // Left out at its turn, as the writer leaves out a frame while sending is off.
            finishFrame(unit);
            continue;
        }
        unit->m_onLine = true;
        m_onLine = unit;
        m_onLineSince = MonotonicClock::nowMs();
        ++m_framesSent;
        m_line->submit(frame);
        const int settle = FrameCodec::settlingMs(std::uint8_t(frame.size() > 3 ? frame[3] : 0));
        // The writer keeps each pause a little above its floor (a fraction of a millisecond per
        // byte): the first look comes when it is usually done.
        const int expectedMs = int(FrameCodec::wire(frame).size()) * FrameCodec::kByteGapMs + settle + 3;
        m_finishTimer.start(expectedMs);
    }
}

void LineScheduler::checkFinished()
{
    if (!m_onLine)
        return;
    const bool done = m_line->queuedFrames() <= 0;
    if (!done && MonotonicClock::nowMs() - m_onLineSince < kGiveUpMs) {
        m_finishTimer.start(1);
        return;
    }
    if (!done)
        qCWarning(lcServer) << "the line did not finish a frame for unit" << m_onLine->address() << "in" << kGiveUpMs
                            << "ms; going on";
    UnitLine* unit = m_onLine;
    m_onLine = nullptr;
    unit->m_onLine = false;
    finishFrame(unit);
    handOver();
}

void LineScheduler::finishFrame(UnitLine* unit)
{
    if (unit->m_link)
        unit->m_link->PendingFrames.fetch_sub(1);
    emit unit->frameFinished();
}

void LineScheduler::onBytesReceived(const QByteArray& bytes)
{
    // Address 0 is no unit's: its line hears every reply (the search for units).
    const auto all = m_units.find(0);
    if (all != m_units.end())
        emit all->second->bytesReceived(bytes);
    const QMap<int, QByteArray> routed = m_router.feed(bytes);
    for (auto it = routed.begin(); it != routed.end(); ++it) {
        const auto unit = m_units.find(it.key());
        if (unit != m_units.end() && it.key() != 0)
            emit unit->second->bytesReceived(it.value());
    }
}
