#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

// One end of the line that the writer thread owns: a serial port of this machine, or a raw TCP
// connection to a serial device server on the network. Moves bytes only; knows nothing of frames.
// Thread: lives on, and is used from, the one thread that owns it (the writer thread).
class BytePort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BytePort() override = default;

    virtual void setPortName(const QString& name) = 0;
    virtual QString portName() const = 0;
    // Serial ports only; a network port carries whatever the device server's line is set to.
    virtual void setBaudRate(qint32 baud) = 0;

    // How an open began: decided at once (a serial device), or under way (a network connection
    // being made), in which case openFinished() follows. Never waits for the network: the thread
    // that owns the port goes on serving its events meanwhile.
    enum class OpenStart { Opened, Failed, Pending };
    virtual OpenStart beginOpen() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Writes one byte and pushes it out at once. False on any failure.
    virtual bool writeByte(char byte) = 0;
    virtual QString errorString() const = 0;
    // After a failed open: why it failed, naming the port, and where there is something to say,
    // how the operator can fix it (permission, host, port); empty when nothing is known.
    virtual QString openAdvice() const { return {}; }

    // "tcp://HOST:PORT" names a network port; anything else is a serial device.
    static bool isNetworkName(const QString& name);
    // Splits a network name; false when it is not "tcp://HOST:PORT" with a port of 1..65535.
    static bool parseNetworkName(const QString& name, QString* host, quint16* port);
    // How a network name is written, for messages about one that is not: "tcp://HOST:PORT, PORT
    // 1..65535".
    static QString networkNameForm() { return QStringLiteral("tcp://HOST:PORT, PORT 1..65535"); }
    static QString networkName(const QString& host, quint16 port);
    // The port for `name`, of the kind the name says.
    static BytePort* create(const QString& name, QObject* parent);

signals:
    // The open that beginOpen() left under way has ended: the port is open, or it could not be
    // (errorString() and openAdvice() say why). Not emitted for an open cut short by close().
    void openFinished(bool opened);
    void bytesReceived(const QByteArray& bytes);
    // A hard error (read error, device removed, connection dropped): the port must be reopened.
    void portFailed(const QString& why);
};
