#include "platform/SerialDeviceNames.h"

QString SerialDeviceForPortNumber(int n)
{
    return QStringLiteral("COM%1").arg(n);
}
