#pragma once
#include <QSerialPort>
#include <QString>

// The system's device for port number `n` (1..120), as the port list numbers them: on Windows the
// device "COMn" itself; on Linux a fixed table, COM1..32 = /dev/ttyS0..31,
// COM33..64 = /dev/ttyUSB0..31, COM65..96 = /dev/ttyACM0..31; an empty text where the table has no
// device for `n`. One implementation per platform, chosen by the build.
QString SerialDeviceForPortNumber(int n);

// After an open of `path` was refused for lack of permission: how the operator gets it. On Linux,
// membership of the group that owns the device (dialout on Debian and its kin) when a group other
// than root's owns it, else the administrator's help; empty when the refusal is not about
// permission (the device is held by another program).
QString SerialAccessAdvice(const QString& path);

// Why `path` could not be opened as a serial port, as one or two sentences naming it: it does not
// exist (also a link to a device that is gone), it is not a serial device (a regular file, a
// folder, a device that is no terminal), it is busy (another program holds it), or permission is
// denied (with SerialAccessAdvice). `error` and `systemText` are what the serial port reported;
// the text is said where none of these fits.
QString SerialOpenReason(const QString& path, QSerialPort::SerialPortError error, const QString& systemText);
