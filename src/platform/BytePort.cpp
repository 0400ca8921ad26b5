#include "platform/BytePort.h"

#include "platform/SerialPortAdapter.h"
#include "platform/TcpPortAdapter.h"

#include <QUrl>

bool BytePort::isNetworkName(const QString& name)
{
    return name.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

bool BytePort::parseNetworkName(const QString& name, QString* host, quint16* port)
{
    if (!isNetworkName(name))
        return false;
    const QUrl url(name, QUrl::StrictMode);
    const int p = url.port(-1);
    if (!url.isValid() || url.host().isEmpty() || p < 1 || p > 65535 || !url.userInfo().isEmpty() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment())
        return false;
    *host = url.host();
    *port = quint16(p);
    return true;
}

QString BytePort::networkName(const QString& host, quint16 port)
{
    // An IPv6 address goes in brackets, as in any URL.
    const QString h = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
    return QStringLiteral("tcp://%1:%2").arg(h).arg(port);
}

BytePort* BytePort::create(const QString& name, QObject* parent)
{
    BytePort* port = nullptr;
    if (isNetworkName(name))
        port = new TcpPortAdapter(parent);
    else
        port = new SerialPortAdapter(parent);
    port->setPortName(name);
    return port;
}
