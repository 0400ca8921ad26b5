/*
 * Wraps a QSerialPort as a BytePort for one device. open() opens it read-write and only then
 * applies the line settings, taking the baud rate from m_baud, so setBaudRate() may come before or
 * after the open. Incoming bytes pass from readyRead through onReadyRead() to bytesReceived; read,
 * write and resource errors close the port and emit portFailed. A failed open leaves operator
 * advice from SerialOpenReason for openAdvice(). isPresent() and availablePorts() work through
 * their own QSerialPort or the system's port list, never through the adapter's port.
 */
#include "platform/SerialPortAdapter.h"

#include "platform/PlatformLogging.h"
#include "platform/SerialDeviceNames.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

SerialPortAdapter::SerialPortAdapter(QObject* parent) : BytePort(parent), m_port(new QSerialPort(this))
{
    // Caps Qt's own read buffer at 4096 bytes.
    m_port->setReadBufferSize(4096);
    connect(m_port, &QSerialPort::readyRead, this, &SerialPortAdapter::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        switch (e) {
        case QSerialPort::ReadError:
        case QSerialPort::ResourceError:
        case QSerialPort::WriteError:
            // A closed far end repeats ReadError in a tight loop unless the port is closed.
            if (m_port->isOpen())
                m_port->close();
            emit portFailed(m_port->errorString());
            break;
        default: break;
        }
    });
}

SerialPortAdapter::~SerialPortAdapter() = default;

void SerialPortAdapter::setPortName(const QString& path)
{
    m_path = path;
    m_port->setPortName(path);
}

QString SerialPortAdapter::portName() const
{
    return m_path;
}

void SerialPortAdapter::setBaudRate(qint32 baud)
{
    m_baud = baud;
    if (m_port->isOpen())
        m_port->setBaudRate(baud);
}

bool SerialPortAdapter::open()
{
    // An already open port reports success without its settings being applied again.
    if (m_port->isOpen())
        return true;
    // Cleared on every attempt, so the advice always belongs to the latest failure and is empty
    // after a success.
    m_advice.clear();
    if (!m_port->open(QIODevice::ReadWrite)) {
        qCInfo(lcPlatform) << "cannot open" << m_port->portName() << ":" << m_port->errorString();
        m_advice = SerialOpenReason(m_path, m_port->error(), m_port->errorString());
        return false;
    }
    m_port->setBaudRate(m_baud);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    // Pseudo-terminals refuse modem lines (UnsupportedOperationError): harmless, so ignored.
    m_port->setDataTerminalReady(true);
    m_port->setRequestToSend(false);
    // Drops an error the modem-line calls above may have left, so error() reads NoError once the
    // open has succeeded.
    m_port->clearError();
    return true;
}

void SerialPortAdapter::close()
{
    if (m_port->isOpen())
        m_port->close();
}

bool SerialPortAdapter::isOpen() const
{
    return m_port->isOpen();
}

bool SerialPortAdapter::writeByte(char byte)
{
    if (!m_port->isOpen())
        return false;
    if (m_port->write(&byte, 1) != 1)
        return false;
    // Without flush the byte would sit in Qt's buffer until the event loop runs again.
    return m_port->flush() || m_port->bytesToWrite() == 0;
}

QString SerialPortAdapter::errorString() const
{
    return m_port->errorString();
}

bool SerialPortAdapter::isPresent(const QString& path)
{
    // A probe object of its own, so the adapter's port is left as it is.
    QSerialPort probe;
    probe.setPortName(path);
    if (probe.open(QIODevice::ReadWrite)) {
        probe.close();
        return true;
    }
    // Held by another program: the device exists but the open is refused.
    return probe.error() == QSerialPort::PermissionError && QFileInfo::exists(path);
}

QList<SerialPortAdapter::Description> SerialPortAdapter::availablePorts()
{
    QList<Description> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        out.append({info.systemLocation(), info.portName(), info.description(), info.manufacturer()});
    return out;
}

void SerialPortAdapter::onReadyRead()
{
    // readAll() takes everything buffered, so one signal may carry several bytes.
    const QByteArray bytes = m_port->readAll();
    if (!bytes.isEmpty())
        emit bytesReceived(bytes);
}
