/*
 * Lays frames handed to submit() onto the SimLine in virtual time and hands the units' replies
 * back as signals. submit() queues a frame with its hand-over time and runs advance() without
 * delivery, while the pump's tick handler runs it with delivery. advance() takes queued frames one
 * at a time, feeds each wire byte at its own scheduled time, and holds the line busy until the
 * frame's end, settling time included. Only then does PendingFrames drop and the next frame start,
 * never before m_freeAtNs, the end of the one before.
 */
#include "sim/InProcessLine.h"

#include "link/FrameCodec.h"
#include "sim/SimLine.h"
#include "sim/VirtualClockPump.h"

#include <algorithm>

namespace {
constexpr std::int64_t kMs = 1000000;
}

InProcessLine::InProcessLine(LinkState& link, SimLine& line, VirtualClockPump& pump, QObject* parent)
    : LineTransport(parent), m_link(link), m_line(line), m_pump(pump)
{
    // The destructor removes the handler by this id, so the pump is not left holding a handler
    // that captures this.
    m_tickId = m_pump.addTickHandler([this](std::int64_t now) { advance(now, true); });
}

InProcessLine::~InProcessLine()
{
    m_pump.removeTickHandler(m_tickId);
}

bool InProcessLine::open()
{
    m_closeAfterFrame = false;
    // The open time is recorded only on a change from closed to open, so calling open() on an open
    // port does not restart the quiet time.
    if (!m_open && m_available)
        m_openedNs = m_pump.nowNs();
    m_open = m_available;
    return m_open;
}

void InProcessLine::close()
{
    // With a frame partly fed the port stays open until its last byte is out, and advance() then
    // closes it; a frame already fully fed and only settling does not delay the close.
    if (m_current && m_current->fed < m_current->wire.size())
        m_closeAfterFrame = true;
    else
        m_open = false;
}

void InProcessLine::submit(const QByteArray& frame)
{
    m_queue.push_back(Queued{frame, m_pump.nowNs()});
    // An idle line takes the frame at once, as the writer thread would; replies wait for the
    // next clock step, so nothing is parsed inside SendCommand.
    advance(m_pump.nowNs(), false);
}

void InProcessLine::advance(std::int64_t now, bool deliver)
{
    for (;;) {
        if (!m_current) {
            if (m_queue.empty())
                break;
            // A frame's turn is the later of the line becoming free and its own hand-over time:
            // freed at 50 ms and handed over at 40 ms, it starts at 50 ms.
            const std::int64_t turn = std::max(m_freeAtNs, m_queue.front().submittedNs);
            if (turn > now)
                break;
            const QByteArray frame = m_queue.front().frame;
            m_queue.pop_front();
            if (m_link.SendEnabled.load() != 1) {
                // Dropped at its turn: nothing on the line, no settling time.
                m_link.PendingFrames.fetch_sub(1);
                // Later frames still wait at least until this turn.
                m_freeAtNs = turn;
                continue;
            }
            // Sending a frame opens a closed, available port with the turn as its open time, so
            // the quiet period below counts from then.
            if (!m_open && m_available) {
                m_open = true;
                m_openedNs = turn;
            }
            OnLine f;
            f.wire = FrameCodec::wire(frame);
            // Like the writer: the line stays quiet for a while after the port opened.
            f.startNs = m_open ? std::max(turn, m_openedNs + FrameCodec::kOpenQuietMs * kMs) : turn;
            // Byte index 3 picks the settling time; frames of three bytes or fewer use code 0.
            const int settle = FrameCodec::settlingMs(std::uint8_t(frame.size() > 3 ? frame[3] : 0));
            // With N wire bytes, a byte gap G and settling S, the line stays busy for N·G + S ms
            // after the start.
            f.endNs = f.startNs + (std::int64_t(f.wire.size()) * FrameCodec::kByteGapMs + settle) * kMs;
            m_current = f;
        }
        OnLine& f = *m_current;
        while (f.fed < f.wire.size()) {
            // Byte k is due at start + k gaps; bytes whose time has not come wait for a later
            // call.
            const std::int64_t at = f.startNs + std::int64_t(f.fed) * FrameCodec::kByteGapMs * kMs;
            if (at > now)
                break;
            const std::uint8_t b = std::uint8_t(f.wire[f.fed]);
            // While the port is closed the bytes still pass in time but never reach the SimLine.
            if (m_open)
                m_line.feed(&b, 1, at);
            ++f.fed;
            if (f.fed == f.wire.size() && m_open)
                emit bytesSent(f.wire);
            if (f.fed == f.wire.size() && m_closeAfterFrame) {
                m_closeAfterFrame = false;
                m_open = false;
            }
        }
        if (now < f.endNs)
            break;
        m_freeAtNs = f.endNs;
        m_current.reset();
        m_link.PendingFrames.fetch_sub(1);
    }
    if (!deliver)
        return;
    // Due replies are taken even while the port is closed and then discarded, so they do not pile
    // up for a later open.
    for (auto& out : m_line.takeDue(now))
        if (m_open)
            emit bytesReceived(out.bytes);
}
