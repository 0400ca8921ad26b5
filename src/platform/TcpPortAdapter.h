#pragma once
#include "platform/BytePort.h"

class QTcpSocket;

// A raw TCP connection to a serial device server (or ser2net), named "tcp://HOST:PORT". Each byte
// is its own segment: Nagle's algorithm is off and every write is flushed at once, so the pauses
// the writer keeps between bytes reach the far end's serial line as they were made.
// A dropped connection reports portFailed, as a serial port's hang-up does; open() connects again.
class TcpPortAdapter : public BytePort {
    Q_OBJECT
public:
    // How long open() waits for the connection before it gives up.
    static constexpr int kConnectTimeoutMs = 3000;

    explicit TcpPortAdapter(QObject* parent = nullptr);
    ~TcpPortAdapter() override;

    void setPortName(const QString& name) override;
    QString portName() const override { return m_name; }
    void setBaudRate(qint32) override {}
    bool open() override;
    void close() override;
    bool isOpen() const override;
    bool writeByte(char byte) override;
    QString errorString() const override { return m_error; }
    QString openAdvice() const override { return m_advice; }

private:
    void failed(const QString& why);

    QTcpSocket* m_socket;
    QString m_name;
    QString m_error;
    QString m_advice;
    bool m_open = false;
};
