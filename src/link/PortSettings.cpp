#include "link/PortSettings.h"

#include "link/Session.h"
#include "platform/SerialDeviceNames.h"
#include "platform/SerialPortAdapter.h"

namespace {
const QString kPathGroup = QStringLiteral("PATH");
const QString kRs232Key = QStringLiteral("RS232");
const QString kPortMapGroup = QStringLiteral("PORTMAP");
} // namespace

void PortSettings::load()
{
    m_port = m_store.readInt(kPathGroup, kRs232Key).value_or(1) & 0xFF;

    m_overrides.clear();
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
    return m_oneRunPath.isEmpty() ? devicePath(m_port) : m_oneRunPath;
}

void PortSettings::registerVirtualPort(int n, const QString& path)
{
    if (path.isEmpty())
        m_virtualPorts.remove(n);
    else
        m_virtualPorts.insert(n, path);
}

void PortSettings::setStoredOverride(int n, const QString& path)
{
    const QString key = portName(n);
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
    return !path.isEmpty() && SerialPortAdapter::isPresent(path);
}

bool PortSettings::reopenPort(Session& session, int waitMs) const
{
    LineTransport& line = session.line();
    line.close();
    session.pump().wait(waitMs);
    line.setPortName(currentDevicePath());
    return line.open();
}

QString PortSettings::portName(int n)
{
    return QStringLiteral("COM") + QString::number(n);
}

QString PortSettings::openErrorText(int n)
{
    return portName(n) + QStringLiteral(" connection failed.\r\rPlease select another COM port.");
}
