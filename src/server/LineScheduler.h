#pragma once
#include "link/LineTransport.h"
#include "link/LinkState.h"
#include "server/ReplyRouter.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class UnitLine;

// The one owner of a line with several units on it. It holds the line's writer (a PacedWriter,
// or an in-process line in tests) and one UnitLine per unit; each unit's Session sends through
// its UnitLine as if it had the line to itself. The scheduler hands the writer one frame at a
// time, taking the units in turn (round robin), so that the frames of several units interleave
// frame by frame and a frame waits behind at most one frame of every other unit. A frame that
// has not been handed over yet can still be left out: its unit's SendEnabled is read at its turn,
// as the writer reads it.
//
// Replies are routed by the address they carry (ReplyRouter) to the UnitLine of that address;
// replies from an address that is not served go nowhere.
//
// The periodic status reads step back for other frames, for at most kBackgroundDelayMs: a change
// then waits behind the frame on the wire only.
//
// A frame is finished when the writer has no frame left (written and settled); the scheduler
// waits out the frame's known duration on a precise timer and then looks every millisecond.
// GUI thread only.
class LineScheduler : public QObject {
    Q_OBJECT
public:
    using LineFactory = std::function<std::unique_ptr<LineTransport>(LinkState&)>;
    static constexpr qint64 kBackgroundDelayMs = 250;

    explicit LineScheduler(const LineFactory& makeLine, QObject* parent = nullptr);
    ~LineScheduler() override;

    LineTransport& line() { return *m_line; }
    // The port of the line (a device path or tcp://HOST:PORT).
    void setPortName(const QString& name);
    bool openLine();

    // The unit's line; made on the first call for an address and kept. The line of address 0
    // belongs to no unit: it hears every reply, for a search of the line.
    UnitLine& unitLine(int address);

    // Frames waiting over all units (not yet handed to the writer), and the most seen at once
    // since the last reset: what a client's stream of changes has piled up in front of the line.
    int waitingFrames() const;
    int maxWaitingFrames() const { return m_maxWaiting; }
    void resetMaxWaitingFrames() { m_maxWaiting = waitingFrames(); }
    // Frames handed to the writer so far.
    qint64 framesSent() const { return m_framesSent; }

    // Called by a UnitLine when a frame was added.
    void frameWaiting();

signals:
    // The wire bytes of a frame of `address` went out (as LineTransport::bytesSent).
    void frameOnWire(int address, const QByteArray& wire);

private:
    void handOver();
    void checkFinished();
    void finishFrame(UnitLine* unit);
    void onBytesReceived(const QByteArray& bytes);

    LinkState m_lineState; // the writer's own accounting; sending is always on at this level
    std::unique_ptr<LineTransport> m_line;
    std::map<int, UnitLine*> m_units; // owned (children)
    std::vector<UnitLine*> m_order;   // round-robin order
    std::size_t m_next = 0;
    UnitLine* m_onLine = nullptr;
    qint64 m_onLineSince = 0;
    QTimer m_finishTimer;
    ReplyRouter m_router;
    int m_maxWaiting = 0;
    qint64 m_framesSent = 0;
};
