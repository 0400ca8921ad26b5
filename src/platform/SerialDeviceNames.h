#pragma once
#include <QString>

// The system's device for port number `n` (1..120), as the port list numbers them: on Windows the
// device "COMn" itself; on Linux a fixed table, COM1..32 = /dev/ttyS0..31,
// COM33..64 = /dev/ttyUSB0..31, COM65..96 = /dev/ttyACM0..31; an empty text where the table has no
// device for `n`. One implementation per platform, chosen by the build.
QString SerialDeviceForPortNumber(int n);

// After an open of `path` was refused for lack of permission: how the operator gets it (on Linux,
// membership of the group that owns the device, usually dialout); empty when the refusal is not
// about permission (the device is held by another program).
QString SerialAccessAdvice(const QString& path);
