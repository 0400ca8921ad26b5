#pragma once
#include "platform/BytePort.h"

class QTcpSocket;
class QTimer;

// A raw TCP connection to a serial device server (or ser2net), named "tcp://HOST:PORT". Each byte
// is its own segment: Nagle's algorithm is off and every write is flushed at once, so the pauses
// the writer keeps between bytes reach the far end's serial line as they were made.
// beginOpen() starts the connection and returns at once; openFinished() tells how it ended, at
// the latest kConnectTimeoutMs later. A dropped connection reports portFailed, as a serial port's
// hang-up does; beginOpen() connects again.
class TcpPortAdapter : public BytePort {
    Q_OBJECT
public:
    // How long a connection may take before the open gives up.
    static constexpr int kConnectTimeoutMs = 3000;

    explicit TcpPortAdapter(QObject* parent = nullptr);
    ~TcpPortAdapter() override;

    void setPortName(const QString& name) override;
    QString portName() const override { return m_name; }
    void setBaudRate(qint32) override {}
    OpenStart beginOpen() override;
    void close() override;
    bool isOpen() const override;
    bool writeByte(char byte) override;
    QString errorString() const override { return m_error; }
    QString openAdvice() const override { return m_advice; }

private:
    void connected();
    // The connection under way failed (`timedOut`: nothing answered in time).
    void connectFailed(bool timedOut);
    void failed(const QString& why);

    QTcpSocket* m_socket;
    QTimer* m_connectTimer;
    QString m_name;
    QString m_host;
    quint16 m_port = 0;
    QString m_error;
    QString m_advice;
    bool m_connecting = false;
    bool m_starting = false; // inside beginOpen(): an answer is returned, not signalled
    bool m_open = false;
};
