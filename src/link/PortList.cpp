/*
 * Builds COM Setup's port list from what the system reports. System ports that a COM number maps
 * to are keyed by that number, and the others are kept only if present. COM numbers are then
 * walked from first to last, and each present one takes the system's details where the system
 * lists it. The unnumbered ports follow, in the system's order.
 */
#include "link/PortList.h"

#include "link/PortSettings.h"
#include "platform/SerialPortAdapter.h"

#include <QMap>

namespace {
// "ttyUSB0 · FTDI USB Serial": the system's name and what it knows of the device.
QString systemDetails(const PortSettings::SystemPort& p)
{
    QStringList parts{p.name};
    const QString what = p.description.isEmpty() ? p.manufacturer : p.description;
    // A missing description falls back to the manufacturer. The literal "n/a" adds nothing, so
    // only the name remains, e.g. "ttyS0".
    if (!what.isEmpty() && what != QLatin1String("n/a"))
        parts << what;
    return parts.join(QString::fromUtf8(ListedPort::kSeparator));
}
} // namespace

QString ListedPort::text() const
{
    // A numbered port leads with its COM name, so "COM33 · ttyUSB0 · FTDI"; an unnumbered one
    // leads with its path.
    const QString first = number > 0 ? PortSettings::portName(number) : path;
    return details.isEmpty() ? first : first + QString::fromUtf8(kSeparator) + details;
}

QString ListedPort::name() const
{
    return number > 0 ? PortSettings::portName(number) : path;
}

QList<ListedPort> ListPresentPorts(const PortSettings& ports)
{
    QMap<int, PortSettings::SystemPort> listed;
    QList<ListedPort> unnumbered;
    for (const PortSettings::SystemPort& p : ports.systemPorts()) {
        if (p.number > 0)
            listed.insert(p.number, p);
        else if (SerialPortAdapter::isPresent(p.path))
            unnumbered << ListedPort{0, p.path, systemDetails(p), p.description, p.manufacturer};
    }
    QList<ListedPort> out;
    for (int n = PortSettings::kFirstPort; n <= PortSettings::kLastPort; ++n) {
        if (!ports.isPresent(n))
            continue;
        ListedPort port{n, ports.devicePath(n), {}, {}, {}};
        // A present COM number the system does not list keeps empty details, and its text is then
        // just "COM5".
        if (const auto it = listed.constFind(n); it != listed.constEnd()) {
            port.details = systemDetails(*it);
            port.description = it->description;
            port.manufacturer = it->manufacturer;
        }
        out << port;
    }
    return out + unnumbered;
}
