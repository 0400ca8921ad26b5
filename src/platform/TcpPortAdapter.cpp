#include "platform/TcpPortAdapter.h"

#include "platform/PlatformLogging.h"

#include <QTcpSocket>

TcpPortAdapter::TcpPortAdapter(QObject* parent) : BytePort(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = m_socket->readAll();
        if (!bytes.isEmpty())
            emit bytesReceived(bytes);
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_open)
            failed(m_socket->errorString());
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_open)
            failed(QStringLiteral("the connection was closed by the other end"));
    });
}

TcpPortAdapter::~TcpPortAdapter()
{
    m_open = false;
}

void TcpPortAdapter::setPortName(const QString& name)
{
    if (name != m_name)
        close();
    m_name = name;
}

bool TcpPortAdapter::open()
{
    if (m_open)
        return true;
    m_advice.clear();
    QString host;
    quint16 port = 0;
    if (!parseNetworkName(m_name, &host, &port)) {
        m_error = QStringLiteral("%1 is not a network port (tcp://HOST:PORT)").arg(m_name);
        m_advice = QStringLiteral("Give the network port as tcp://HOST:PORT, for example tcp://192.168.1.50:4001.");
        return false;
    }
    m_socket->abort();
    m_socket->connectToHost(host, port);
    if (!m_socket->waitForConnected(kConnectTimeoutMs)) {
        m_error = m_socket->errorString();
        const auto e = m_socket->error();
        if (e == QAbstractSocket::HostNotFoundError)
            m_advice = QStringLiteral("The host %1 is not known. Check its name or address.").arg(host);
        else if (e == QAbstractSocket::ConnectionRefusedError)
            m_advice = QStringLiteral("Nothing answers on port %1 of %2. Check the port number and that the "
                                      "device server is set to raw TCP.")
                           .arg(port)
                           .arg(host);
        else
            m_advice = QStringLiteral("%1 did not answer within %2 seconds. Check that it is switched on and "
                                      "reachable from this computer.")
                           .arg(host)
                           .arg(kConnectTimeoutMs / 1000);
        qCInfo(lcPlatform) << "cannot connect to" << m_name << ":" << m_error;
        m_socket->abort();
        return false;
    }
    // Every byte on its own, at once: the units need their pauses between bytes.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_open = true;
    return true;
}

void TcpPortAdapter::close()
{
    m_open = false;
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // Bytes already written were handed to the system, which still delivers them.
        m_socket->abort();
    }
}

bool TcpPortAdapter::isOpen() const
{
    return m_open;
}

bool TcpPortAdapter::writeByte(char byte)
{
    if (!m_open)
        return false;
    if (m_socket->write(&byte, 1) != 1)
        return false;
    return m_socket->flush() || m_socket->bytesToWrite() == 0;
}

void TcpPortAdapter::failed(const QString& why)
{
    m_error = why;
    m_open = false;
    m_socket->abort();
    emit portFailed(why);
}
