#pragma once
#include "link/PortList.h"

#include <QString>
#include <QStringList>

class PortSettings;

// What the COM Setup dialog does with the port settings, without the widgets.
class ComSetupChoice {
public:
    explicit ComSetupChoice(PortSettings& ports) : m_ports(ports) {}

    // On show: a port number of 0 becomes 1; returns one item per present port (ListPresentPorts):
    // "COM<n>" for every present port n in ascending order, followed by what the system says of it
    // where it lists the device ("COM33 · ttyUSB0 · FTDI USB Serial"); then the ports the system
    // lists that no COM number stands for, by device path ("/dev/ttyXR0 · ttyXR0 · Exar USB UART").
    // The list's text is then the current port's name even when that port is absent.
    QStringList show();
    // On selection of an item text, or of a device path typed in. "COM" + digits: a present port
    // is taken, anything else selects port 1; returns the new number. A device path (up to " · ")
    // that is present is taken as the line; an absent one changes nothing and returns -1; a
    // network port typed as tcp://HOST:PORT is taken as the Network choice; a malformed one
    // ("tcp://host:0") changes nothing and returns -1.
    // A one-run path is dropped: the port chosen here is the one used from now on.
    int select(const QString& itemText);
    // Why a text typed into the list selected nothing (select() returned -1): a network port that
    // is not one says how one is written, anything else that there is no serial port there.
    static QString refusalText(const QString& typed);
    // The network port HOST:PORT becomes the line. False (nothing changed) for an empty host or a
    // port outside 1..65535.
    bool selectNetwork(const QString& host, int port);
    // "COM Select:" + the current port's name (COM<n>, a device path or tcp://HOST:PORT).
    QString label() const;
    // The name the list shows for the current port: "COM<n>" or the device path.
    QString currentSerialName() const;
    // However the dialog closes: the port choice is saved.
    void closed();

    static constexpr const char* kSeparator = ListedPort::kSeparator;

private:
    PortSettings& m_ports;
};
