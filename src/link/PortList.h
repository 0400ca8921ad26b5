#pragma once
#include <QList>
#include <QString>

class PortSettings;

// The serial ports COM Setup offers, in its order, for the dialog and for `tolvan16ctl ports`:
// every present COM number 1..120 in ascending order, with what the system says of its device
// where the system lists it; then the present ports the system lists that no COM number stands
// for, by device path. A port is present when it can be opened or is only held by another program.
struct ListedPort {
    int number = 0; // 0: no COM number stands for the device
    QString path;   // the device ("/dev/ttyUSB0", "COM3")
    // What the system says of the device: its name and description ("ttyUSB0 · FTDI USB Serial");
    // empty for a COM number whose device the system does not list.
    QString details;
    QString description;
    QString manufacturer;

    // COM Setup's item: "COM33 · ttyUSB0 · FTDI USB Serial", "COM1", "/dev/ttyXR0 · ttyXR0 · Exar".
    QString text() const;
    // The name --port takes: "COM33", or the device path.
    QString name() const;

    static constexpr const char* kSeparator = " \u00b7 ";
};

QList<ListedPort> ListPresentPorts(const PortSettings& ports);
