/*
 * Windows names for serial ports and the operator text for a failed open: a port number becomes a
 * COM name, and the error kind picks the message, with the system's own text as the last resort.
 */
#include "platform/SerialDeviceNames.h"

QString SerialDeviceForPortNumber(int n)
{
    return QStringLiteral("COM%1").arg(n);
}

QString SerialAccessAdvice(const QString& path)
{
    // Windows refuses a port only while another program holds it.
    return QStringLiteral("%1 is in use by another program. Close that program and try again.").arg(path);
}

QString SerialOpenReason(const QString& path, QSerialPort::SerialPortError error, const QString& systemText)
{
    switch (error) {
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("%1 does not exist.").arg(path);
    case QSerialPort::PermissionError: return SerialAccessAdvice(path);
    default: break;
    }
    return QStringLiteral("%1 cannot be opened: %2.").arg(path, systemText);
}
