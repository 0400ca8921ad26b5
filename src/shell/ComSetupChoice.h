#pragma once
#include <QString>
#include <QStringList>

class PortSettings;

// What the COM Setup dialog does with the port settings, without the widgets.
class ComSetupChoice {
public:
    explicit ComSetupChoice(PortSettings& ports) : m_ports(ports) {}

    // On show: a port number of 0 becomes 1; returns the items "COM<n>" of every present port in
    // ascending order. The list's text is then PortSettings::portName(portNumber()) even when
    // that port is absent.
    QStringList show();
    // On selection of an item text: digits from the fourth character on; a present port is taken,
    // anything else selects port 1. Returns the new number. A one-run path is dropped: the port
    // chosen here is the one used from now on.
    int select(const QString& itemText);
    // "COM Select:" + the current port's name.
    QString label() const;
    // However the dialog closes: the port number is saved.
    void closed();

private:
    PortSettings& m_ports;
};
