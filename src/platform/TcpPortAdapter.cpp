/*
 * Drives one QTcpSocket as a BytePort through three flags: m_connecting while an attempt runs,
 * m_open once it has succeeded, and m_starting while beginOpen() is inside connectToHost(). An
 * attempt ends in connected() or connectFailed(), called from socket signals or the single-shot
 * timer; these answer through beginOpen()'s return value when m_starting is set and through
 * openFinished() otherwise. Once open, a socket error or a disconnect goes to failed(), which
 * emits portFailed. close() and setPortName() clear the flags, so late signals of an abandoned
 * attempt change nothing.
 */
#include "platform/TcpPortAdapter.h"

#include "platform/PlatformLogging.h"

#include <QTcpSocket>
#include <QTimer>

TcpPortAdapter::TcpPortAdapter(QObject* parent)
    : BytePort(parent), m_socket(new QTcpSocket(this)), m_connectTimer(new QTimer(this))
{
    // One timeout per attempt; each beginOpen() starts it again.
    m_connectTimer->setSingleShot(true);
    // A coarse timer may end the attempt up to 5 % early.
    m_connectTimer->setTimerType(Qt::PreciseTimer);
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        // The flag check makes a timeout arriving after the attempt has ended do nothing.
        if (m_connecting)
            connectFailed(true);
    });
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        if (m_connecting)
            connected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] {
        const QByteArray bytes = m_socket->readAll();
        if (!bytes.isEmpty())
            emit bytesReceived(bytes);
    });
    // During an attempt any error ends it; afterwards only an open connection reports one, so
    // errors after close() stay silent.
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_connecting)
            connectFailed(false);
        else if (m_open)
            failed(m_socket->errorString());
    });
    // failed() and close() clear m_open before abort(), so the disconnect that follows is not
    // reported again.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_open)
            failed(QStringLiteral("the connection was closed by the other end"));
    });
}

TcpPortAdapter::~TcpPortAdapter()
{
    // With both flags false, the handlers that check them ignore whatever the socket emits while
    // it is destroyed.
    m_open = false;
    m_connecting = false;
}

void TcpPortAdapter::setPortName(const QString& name)
{
    // A new name drops the connection; setting the same name again keeps it.
    if (name != m_name)
        close();
    m_name = name;
}

BytePort::OpenStart TcpPortAdapter::beginOpen()
{
    if (m_open)
        return OpenStart::Opened;
    if (m_connecting)
        return OpenStart::Pending;
    m_advice.clear();
    if (!parseNetworkName(m_name, &m_host, &m_port)) {
        m_error = QStringLiteral("%1 is not a network port (tcp://HOST:PORT)").arg(m_name);
        m_advice = QStringLiteral("Give the network port as tcp://HOST:PORT, for example tcp://192.168.1.50:4001.");
        return OpenStart::Failed;
    }
    // Whatever is left of an earlier connection is dropped before the new attempt.
    m_socket->abort();
    m_connecting = true;
    m_connectTimer->start(kConnectTimeoutMs);
    // The answer comes as connected() or errorOccurred(), or not at all: then the timer ends it.
    // A refusal may come before connectToHost() returns; it is then this call's answer.
    m_starting = true;
    m_socket->connectToHost(m_host, m_port);
    m_starting = false;
    // Still connecting: the answer comes later through openFinished(). Otherwise connected() or
    // connectFailed() already ran inside connectToHost(), and m_open holds the outcome.
    if (m_connecting)
        return OpenStart::Pending;
    return m_open ? OpenStart::Opened : OpenStart::Failed;
}

void TcpPortAdapter::connected()
{
    m_connecting = false;
    m_connectTimer->stop();
    // Every byte on its own, at once: the units need their pauses between bytes.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_open = true;
    if (!m_starting)
        emit openFinished(true);
}

void TcpPortAdapter::connectFailed(bool timedOut)
{
    m_connecting = false;
    m_connectTimer->stop();
    const auto e = m_socket->error();
    if (timedOut) {
        // With 3000 ms this reads "within 3 seconds"; integer division drops any remainder.
        m_error = QStringLiteral("%1 did not answer within %2 seconds").arg(m_host).arg(kConnectTimeoutMs / 1000);
        m_advice = QStringLiteral("%1 did not answer within %2 seconds. Check that it is switched on and "
                                  "reachable from this computer.")
                       .arg(m_host)
                       .arg(kConnectTimeoutMs / 1000);
    } else {
        m_error = m_socket->errorString();
        if (e == QAbstractSocket::HostNotFoundError)
            m_advice = QStringLiteral("The host %1 is not known. Check its name or address.").arg(m_host);
        else if (e == QAbstractSocket::ConnectionRefusedError)
            m_advice = QStringLiteral("Nothing answers on port %1 of %2. Check the port number and that the "
                                      "device server is set to raw TCP.")
                           .arg(m_port)
                           .arg(m_host);
        else
            m_advice = QStringLiteral("%1 cannot be reached (%2). Check that it is switched on and reachable "
                                      "from this computer.")
                           .arg(m_host, m_error);
    }
    qCInfo(lcPlatform) << "cannot connect to" << m_name << ":" << m_error;
    // Ends the attempt, so nothing of it can still connect.
    m_socket->abort();
    if (!m_starting)
        emit openFinished(false);
}

void TcpPortAdapter::close()
{
    m_open = false;
    // A connection under way is given up without a word: whoever closed is not waiting for it.
    m_connecting = false;
    m_connectTimer->stop();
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
    // flush() hands the byte to the system now; a false result still counts as success when
    // nothing is left to write.
    return m_socket->flush() || m_socket->bytesToWrite() == 0;
}

void TcpPortAdapter::failed(const QString& why)
{
    m_error = why;
    m_open = false;
    m_socket->abort();
    emit portFailed(why);
}
