#pragma once
#include "link/LineTransport.h"
#include "link/LinkState.h"

#include <deque>

class LineScheduler;

// One unit's view of the shared line: the LineTransport its Session sends through. Frames wait
// here until the LineScheduler gives the unit its turn on the line; the replies of this unit's
// address come back through bytesReceived(). The port itself belongs to the scheduler: open()
// opens the shared port if it is not open, close() leaves it to the other units (the writer
// reopens a failed port by itself), and the port name and speed are the scheduler's.
//
// Frame accounting is the writer's, per unit: the session's PendingFrames drops once its frame
// has settled on the line, or at once when the frame's turn comes while its SendEnabled is not 1.
// GUI thread only.
class UnitLine : public LineTransport {
    Q_OBJECT
public:
    UnitLine(LineScheduler& scheduler, int address, QObject* parent = nullptr);

    int address() const { return m_address; }
    // The session's link state (PendingFrames, SendEnabled); set once the session exists.
    void attach(LinkState& link) { m_link = &link; }
    // The session is going away: its frames still waiting are left out at their turn.
    void detach() { m_link = nullptr; }
    LinkState* linkState() const { return m_link; }

    void submit(const QByteArray& frame) override;
    void setPortName(const QString&) override {}
    QString portName() const override;
    void setBaudRate(qint32) override {}
    bool open() override;
    void close() override {}
    bool isOpen() const override;
    QString openAdvice() const override;
    int queuedFrames() const override { return int(m_waiting.size()) + (m_onLine ? 1 : 0); }

    // Frames waiting for their turn (not yet handed to the writer).
    int waitingFrames() const { return int(m_waiting.size()); }
    // Frames other than the periodic status read, waiting or on the line.
    int editFramesQueued() const;
    // Whether a status read waits for its turn.
    bool backgroundWaiting() const;

    // The periodic status read (the quick connect's handshake, payload 100): it only keeps the
    // online and lock state current, so changes go before it for a while.
    static bool isBackground(const QByteArray& frame);

signals:
    // One of this unit's frames is finished (settled, or dropped at its turn).
    void frameFinished();

private:
    friend class LineScheduler;
    LineScheduler& m_scheduler;
    int m_address;
    LinkState* m_link = nullptr;
    struct Waiting {
        QByteArray frame;
        qint64 sinceMs = 0;
    };
    std::deque<Waiting> m_waiting;
    bool m_onLine = false;
    bool m_onLineBackground = false;
};
