/*
 * Turns the COM Setup dialog's choices into PortSettings changes: a list item or typed text is cut
 * at the separator and read as a network name, a device path or a COM number. Each successful
 * choice clears the one-run path, and closed() saves the result.
 */
#include "shell/ComSetupChoice.h"

#include "link/PortList.h"
#include "link/PortSettings.h"
#include "platform/BytePort.h"
#include "platform/SerialPortAdapter.h"

QStringList ComSetupChoice::show()
{
    if (m_ports.portNumber() == 0 && m_ports.line() == PortSettings::Line::ComNumber)
        m_ports.setPortNumber(1);
    QStringList items;
    for (const ListedPort& p : ListPresentPorts(m_ports))
        items << p.text();
    return items;
}

int ComSetupChoice::select(const QString& itemText)
{
    // "COM33 · ttyUSB0 · FTDI USB Serial" gives "COM33"; a typed text without the separator is
    // taken whole, trimmed.
    const QString text = itemText.section(QString::fromUtf8(kSeparator), 0, 0).trimmed();
    QString host;
    quint16 port = 0;
    if (BytePort::isNetworkName(text)) {
        // Typed as tcp://HOST:PORT; a malformed one is no device path either.
        if (!BytePort::parseNetworkName(text, &host, &port))
            return -1;
        // Success returns the unchanged port number rather than a sign of the network choice.
        return selectNetwork(host, port) ? m_ports.portNumber() : -1;
    }
    // A device path is any text with a slash that does not begin with COM; texts without a slash,
    // even empty ones, fall through to the COM branch.
    if (!text.startsWith(QLatin1String("COM"), Qt::CaseSensitive) && !text.isEmpty() &&
        text.contains(QLatin1Char('/'))) {
        if (!SerialPortAdapter::isPresent(text))
            return -1;
        m_ports.setOneRunPath(QString());
        m_ports.setDevicePath(text);
        return m_ports.portNumber();
    }
    // The operator's choice wins over a path given for this run (--port PATH) from now on.
    m_ports.setOneRunPath(QString());
    bool ok = false;
    // "COM7" gives 7, taken if present; "ttyUSB0" or an empty text fails the number and selects
    // port 1.
    const int n = text.mid(3).toInt(&ok);
    m_ports.setPortNumber((ok && m_ports.isPresent(n)) ? n : 1);
    return m_ports.portNumber();
}

QString ComSetupChoice::refusalText(const QString& typed)
{
    const QString text = typed.section(QString::fromUtf8(kSeparator), 0, 0).trimmed();
    if (BytePort::isNetworkName(text))
        return QStringLiteral("%1 is not a network port (%2).").arg(text, BytePort::networkNameForm());
    return QStringLiteral("There is no serial port at %1.").arg(text);
}

bool ComSetupChoice::selectNetwork(const QString& host, int port)
{
    const QString h = host.trimmed();
    if (h.isEmpty() || port < 1 || port > 65535)
        return false;
    m_ports.setOneRunPath(QString());
    m_ports.setNetwork(h, quint16(port));
    return true;
}

QString ComSetupChoice::label() const
{
    return QStringLiteral("COM Select:") + m_ports.currentName();
}

QString ComSetupChoice::currentSerialName() const
{
    // A network line also gives the COM name of the stored number.
    return m_ports.line() == PortSettings::Line::DevicePath ? m_ports.chosenDevicePath()
                                                            : PortSettings::portName(m_ports.portNumber());
}

void ComSetupChoice::closed()
{
    m_ports.save();
}
