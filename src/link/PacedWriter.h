#pragma once
#include "link/LineTransport.h"
#include "link/LinkState.h"

#include <QMutex>
#include <QThread>
#include <atomic>
#include <deque>
#include <vector>

class PacedWriterWorker;

// The line's one writer: a long-lived thread that owns the serial port, takes frames from a FIFO
// in hand-over order and writes preamble, frame and trailer one byte at a time with at least 3 ms
// after each byte, then keeps the line quiet for the settling time. Reads run on the same thread
// and are never delayed by pacing: every pause is a timer, never a blocking sleep.
// A port error closes the port, waits 30 ms and reopens it; the rest of that frame is lost.
// The port is a serial device, or a TCP connection to a serial device server ("tcp://HOST:PORT"),
// paced and recovered alike: a dropped connection is a hang-up, and the reopen connects again.
// After every open the line stays quiet for FrameCodec::kOpenQuietMs before the first frame.
//
// The GUI thread never waits for the network: a connection is made on the writer's thread
// (beginOpen(), opening()) while the frames handed over wait for it. A network port that could
// not connect is down: its frames are lost at their turn at once (as bytes written to a line that
// is not there) while the writer tries to connect again at most once a second, until an open
// succeeds. The only wait of the GUI thread is close(), for the frame being written to end.
class PacedWriter : public LineTransport {
    Q_OBJECT
public:
    explicit PacedWriter(LinkState& link, QObject* parent = nullptr);
    ~PacedWriter() override;

    void submit(const QByteArray& frame) override;
    void setPortName(const QString& path) override;
    QString portName() const override;
    void setBaudRate(qint32 baud) override;
    void beginOpen() override;
    bool opening() const override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    QString openAdvice() const override;

    // Frames waiting or being written (for tests and shutdown).
    int queuedFrames() const;
    // For measurements: the monotonic time (ns) at which each byte's write returned, in order.
    // Off by default; the log keeps at most 100000 entries.
    void setWriteLogEnabled(bool enabled);
    std::vector<std::int64_t> takeWriteLog();
    // Blocks (without events) until every handed-over frame is finished, at most `ms`.
    bool drain(int ms);

private:
    QThread m_thread;
    PacedWriterWorker* m_worker;
    QString m_portName;
};
