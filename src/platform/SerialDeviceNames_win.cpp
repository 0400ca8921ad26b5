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
