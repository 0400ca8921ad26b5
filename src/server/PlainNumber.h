#pragma once
#include <QByteArray>

// A decimal number low..high written plainly, or -1: digits only, no sign, no space, no leading
// zero, at most three digits. Unit addresses, channels and programs in API paths, MQTT topics and
// OSC addresses are read with it, so that one number has one spelling everywhere.
inline int PlainNumber(const QByteArray& text, int low, int high)
{
    if (text.isEmpty() || text.size() > 3 || text.startsWith('0'))
        return -1;
    for (char c : text)
        if (c < '0' || c > '9')
            return -1;
    const int n = text.toInt();
    return n >= low && n <= high ? n : -1;
}
