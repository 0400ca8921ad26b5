#pragma once
#include <QString>

// The system's device for port number `n` (1..120), as the port list numbers them: on Windows the
// device "COMn" itself; on Linux a fixed table, COM1..32 = /dev/ttyS0..31,
// COM33..64 = /dev/ttyUSB0..31, COM65..96 = /dev/ttyACM0..31; an empty text where the table has no
// device for `n`. One implementation per platform, chosen by the build.
QString SerialDeviceForPortNumber(int n);
