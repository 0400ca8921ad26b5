#include "shell/ComSetupChoice.h"

#include "link/PortSettings.h"

QStringList ComSetupChoice::show()
{
    if (m_ports.portNumber() == 0)
        m_ports.setPortNumber(1);
    QStringList items;
    for (int n = PortSettings::kFirstPort; n <= PortSettings::kLastPort; ++n) {
        if (m_ports.isPresent(n))
            items << PortSettings::portName(n);
    }
    return items;
}

int ComSetupChoice::select(const QString& itemText)
{
    // The operator's choice wins over a path given for this run (--port PATH) from now on.
    m_ports.setOneRunPath(QString());
    bool ok = false;
    const int n = itemText.mid(3).toInt(&ok);
    m_ports.setPortNumber((ok && m_ports.isPresent(n)) ? n : 1);
    return m_ports.portNumber();
}

QString ComSetupChoice::label() const
{
    return QStringLiteral("COM Select:") + PortSettings::portName(m_ports.portNumber());
}

void ComSetupChoice::closed()
{
    m_ports.save();
}
