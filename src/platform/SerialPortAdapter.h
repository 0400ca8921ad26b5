#pragma once
#include "platform/BytePort.h"

#include <QList>

class QSerialPort;

// Thin adapter over QSerialPort with the line settings of the units: 38400 8N1, no flow control,
// DTR on, RTS off, 4096-byte buffers. Moves bytes only; knows nothing of frames.
// Thread: lives on, and is used from, the one thread that owns it (the writer thread).
class SerialPortAdapter : public BytePort {
    Q_OBJECT
public:
    explicit SerialPortAdapter(QObject* parent = nullptr);
    ~SerialPortAdapter() override;

    void setPortName(const QString& path) override;
    QString portName() const override;
    void setBaudRate(qint32 baud) override;
    // A serial device opens at once, or not at all.
    OpenStart beginOpen() override { return open() ? OpenStart::Opened : OpenStart::Failed; }
    bool open();
    void close() override;
    bool isOpen() const override;
    bool writeByte(char byte) override;
    QString errorString() const override;
    QString openAdvice() const override { return m_advice; }

    // True when `path` can be opened for reading and writing, or is only held by someone else.
    static bool isPresent(const QString& path);

    // A serial port the system reports, with what it knows of it.
    struct Description {
        QString path;         // "/dev/ttyUSB0", "COM3"
        QString name;         // "ttyUSB0", "COM3"
        QString description;  // "FT232R USB UART", often empty for on-board ports
        QString manufacturer; // "FTDI"
    };
    // Every serial port the system lists, in the system's order.
    static QList<Description> availablePorts();

private:
    void onReadyRead();
    QSerialPort* m_port;
    qint32 m_baud = 38400;
    QString m_path;
    QString m_advice;
};
