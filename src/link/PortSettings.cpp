/*
 * Loads and saves the line choice through m_store: a COM number, a device path or a network host
 * and port, plus stored COM-to-path overrides in the PORTMAP group. It resolves what to open: a
 * one-run path wins over everything, then the chosen line. A COM number's device is looked up in
 * registered virtual ports first, then stored overrides, then the platform's default. reopenPort()
 * closes the line, waits, sets the resolved name and pumps events until the open is decided.
 */
#include "link/PortSettings.h"

#include "link/Session.h"
#include "platform/BytePort.h"
#include "platform/SerialDeviceNames.h"
#include "platform/SerialPortAdapter.h"

namespace {
const QString kPathGroup = QStringLiteral("PATH");
const QString kRs232Key = QStringLiteral("RS232");
const QString kPortMapGroup = QStringLiteral("PORTMAP");
const QString kLineKey = QStringLiteral("Line");
const QString kDeviceKey = QStringLiteral("Device");
const QString kNetworkGroup = QStringLiteral("NETWORK");
const QString kHostKey = QStringLiteral("Host");
const QString kNetworkPortKey = QStringLiteral("Port");
} // namespace

void PortSettings::load()
{
    // A missing value gives COM1, and the mask keeps only the low byte, so a stored 257 reads back
    // as 1.
    m_port = m_store.readInt(kPathGroup, kRs232Key).value_or(1) & 0xFF;
    m_device = m_store.readString(kPathGroup, kDeviceKey).value_or(QString());
    m_host = m_store.readString(kNetworkGroup, kHostKey).value_or(QString());
    const int networkPort = m_store.readInt(kNetworkGroup, kNetworkPortKey).value_or(0);
    // A port number outside 1..65535 leaves m_networkPort at its previous value.
    if (networkPort >= 1 && networkPort <= 65535)
        m_networkPort = quint16(networkPort);
    // A stored choice that lacks what it needs falls back to the COM number.
    const QString line = m_store.readString(kPathGroup, kLineKey).value_or(QString());
    if (line == QLatin1String("DEVICE") && !m_device.isEmpty())
        m_line = Line::DevicePath;
    else if (line == QLatin1String("NETWORK") && !m_host.isEmpty())
        m_line = Line::Network;
    else
        m_line = Line::ComNumber;

    m_overrides.clear();
    // Keys such as "COM12" or "com12" map 12 to their path. A key whose suffix is not a number, or
    // whose path is empty, is skipped.
    for (const QString& key : m_store.keys(kPortMapGroup)) {
        if (!key.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
            continue;
        bool numOk = false;
        const int n = key.mid(3).toInt(&numOk);
        const QString path = m_store.readString(kPortMapGroup, key).value_or(QString());
        if (numOk && !path.isEmpty())
            m_overrides.insert(n, path);
    }
}

void PortSettings::save()
{
    m_store.writeInt(kPathGroup, kRs232Key, m_port & 0xFF);
    const char* line = m_line == Line::Network ? "NETWORK" : m_line == Line::DevicePath ? "DEVICE" : "COM";
    m_store.writeString(kPathGroup, kLineKey, QLatin1String(line));
    // An empty device path or host is not written, so a value stored earlier stays in the store.
    if (!m_device.isEmpty())
        m_store.writeString(kPathGroup, kDeviceKey, m_device);
    if (!m_host.isEmpty()) {
        m_store.writeString(kNetworkGroup, kHostKey, m_host);
        m_store.writeInt(kNetworkGroup, kNetworkPortKey, m_networkPort);
    }
}

void PortSettings::setDevicePath(const QString& path)
{
    m_device = path;
    m_line = Line::DevicePath;
}

void PortSettings::setNetwork(const QString& host, quint16 port)
{
    m_host = host;
    m_networkPort = port;
    m_line = Line::Network;
}

QString PortSettings::currentName() const
{
    // A one-run path replaces the stored choice for every name and path lookup without changing
    // it.
    if (!m_oneRunPath.isEmpty())
        return m_oneRunPath;
    switch (m_line) {
    case Line::DevicePath: return m_device;
    case Line::Network: return BytePort::networkName(m_host, m_networkPort);
    case Line::ComNumber: break;
    }
    return portName(m_port);
}

QList<PortSettings::SystemPort> PortSettings::systemPorts() const
{
    QList<SystemPort> out;
    for (const SerialPortAdapter::Description& d : SerialPortAdapter::availablePorts()) {
        SystemPort p{0, d.path, d.name, d.description, d.manufacturer};
        // The first COM number whose resolved path equals the system's path is taken, and the loop
        // stops once one is found.
        for (int n = kFirstPort; n <= kLastPort && p.number == 0; ++n)
            if (devicePath(n) == d.path)
                p.number = n;
        out.append(p);
    }
    return out;
}

QString PortSettings::currentOpenErrorText() const
{
    const QString name = currentName();
    if (BytePort::isNetworkName(name))
        return QStringLiteral("Network port %1 connection failed.\r\rPlease check the host and port.").arg(name.mid(6));
    // The device-path text applies only to a stored device choice; everything else gets the
    // COM-number text for m_port.
    if (m_oneRunPath.isEmpty() && m_line == Line::DevicePath)
        return name + QStringLiteral(" connection failed.\r\rPlease select another COM port.");
    return openErrorText(m_port);
}

QString PortSettings::devicePath(int n) const
{
    if (n < kFirstPort || n > kLastPort)
        return {};
    if (auto it = m_virtualPorts.find(n); it != m_virtualPorts.end())
        return it.value();
    if (auto it = m_overrides.find(n); it != m_overrides.end())
        return it.value();
    return SerialDeviceForPortNumber(n);
}

QString PortSettings::currentDevicePath() const
{
    if (!m_oneRunPath.isEmpty())
        return m_oneRunPath;
    if (m_line != Line::ComNumber)
        return currentName();
    return devicePath(m_port);
}

void PortSettings::registerVirtualPort(int n, const QString& path)
{
    // An empty path unregisters the virtual port, so the override or default applies again.
    if (path.isEmpty())
        m_virtualPorts.remove(n);
    else
        m_virtualPorts.insert(n, path);
}

void PortSettings::setStoredOverride(int n, const QString& path)
{
    const QString key = portName(n);
    // Unlike save(), this writes to the store at once, and removes the key for an empty path.
    if (path.isEmpty()) {
        m_store.remove(kPortMapGroup, key);
        m_overrides.remove(n);
    } else {
        m_store.writeString(kPortMapGroup, key, path);
        m_overrides.insert(n, path);
    }
}

bool PortSettings::isPresent(int n) const
{
    const QString path = devicePath(n);
    // A COM number that resolves to no path is never present.
    return !path.isEmpty() && SerialPortAdapter::isPresent(path);
}

bool PortSettings::reopenPort(Session& session, int waitMs) const
{
    LineTransport& line = session.line();
    // close() waits for the frame being written, and the pause then lets the device settle before
    // reopening.
    line.close();
    session.pump().wait(waitMs);
    line.setPortName(currentDevicePath());
    // A network port connects on the writer's thread; the windows go on meanwhile.
    line.beginOpen();
    // Each pass pumps events for 1 ms, so the wait ends after about kOpenDecidedMs ms at most.
    for (int w = 0; line.opening() && w < LineTransport::kOpenDecidedMs; ++w)
        session.pump().wait(1);
    return !line.opening() && line.isOpen();
}

QString PortSettings::portName(int n)
{
    // 33 gives "COM33", the same form load() parses from PORTMAP keys.
    return QStringLiteral("COM") + QString::number(n);
}

QString PortSettings::openErrorText(int n)
{
    return portName(n) + QStringLiteral(" connection failed.\r\rPlease select another COM port.");
}
