#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

// Where frames go and replies come from: the paced writer on a real serial port, or a virtual
// line in tests. All calls are made on the GUI thread.
class LineTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~LineTransport() override = default;

    // Takes a laid-out frame (without preamble and trailer). Frames go out in hand-over order;
    // the transport decrements LinkState::PendingFrames once per frame, after its settling time,
    // or at once when the frame is dropped because SendEnabled was not 1 at its turn.
    virtual void submit(const QByteArray& frame) = 0;
    virtual void setPortName(const QString& path) = 0;
    virtual QString portName() const = 0;
    virtual void setBaudRate(qint32 baud) = 0;
    // Starts opening the port and returns at once: opening() is true until the open is decided,
    // and isOpen() then tells how it ended (openAdvice() why not). A network port connects on the
    // writer's thread meanwhile; frames handed over wait for it. The default opens at once.
    // Procedures wait for the result with the pump (PortSettings::reopenPort), as for a reply.
    virtual void beginOpen() { open(); }
    virtual bool opening() const { return false; }
    // An open is decided within this long (a network port's connection attempt and some margin).
    static constexpr int kOpenDecidedMs = 5000;
    // Opens the port and returns whether it opened, blocking the calling thread until then (up to
    // kOpenDecidedMs for a network port): for tests and benchmarks. The designer and
    // tolvan16ctl open through beginOpen().
    virtual bool open() = 0;
    // Closes the port once the frame being written is complete on the line.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // After open() failed: why, naming the port, and how the operator can fix it (permission,
    // host, port), or empty.
    virtual QString openAdvice() const { return {}; }
    // Frames handed over and not yet finished (waiting, being written or settling). Lets a
    // procedure tell when its request has really gone out; a transport that cannot tell says 0.
    virtual int queuedFrames() const { return 0; }

signals:
    // A chunk of received bytes, delivered on the GUI thread.
    void bytesReceived(const QByteArray& bytes);
    // The wire bytes of a frame once they are all out on the line (preamble to trailer), or as
    // many as went out before the port failed; a frame dropped because sending was off never
    // comes here. Delivered on the GUI thread, in line order with bytesReceived.
    void bytesSent(const QByteArray& wire);
};
