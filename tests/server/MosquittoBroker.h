#pragma once
// Debian's mosquitto for tests and benchmarks: a broker started on a free loopback port with a
// configuration of its own, and mosquitto_sub kept running for what the broker's other clients
// see. Header only.
#include "ServerRig.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <memory>

namespace servertest {

// A broker of the test's own, without persistence: what it holds after a restart is only what its
// clients published again.
class Broker {
public:
    Broker()
    {
        for (int attempt = 0; attempt < 5 && !running(); ++attempt) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
            probe.close();
            start();
        }
    }
    ~Broker() { stop(); }

    bool start()
    {
        QFile conf(m_dir.filePath("mosquitto.conf"));
        conf.open(QIODevice::WriteOnly | QIODevice::Truncate);
        conf.write(
            QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n").arg(port).toLatin1());
        conf.close();
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        if (!m_process->waitForStarted(kDeadlineMs))
            return false;
        return waitFor(
                   [&] {
                       if (m_process->state() == QProcess::NotRunning)
                           return true;
                       QTcpSocket s;
                       s.connectToHost(QHostAddress::LocalHost, port);
                       return s.waitForConnected(200);
                   },
                   10000) &&
               running();
    }
    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000))
                m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    bool running() const { return m_process && m_process->state() == QProcess::Running; }
    QString output() const { return m_process ? QString::fromUtf8(m_process->readAll()) : QString(); }

    quint16 port = 0;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
};

// mosquitto_sub, kept running: every message of its topics as topic and payload, retained ones
// first.
class Subscriber {
public:
    Subscriber(quint16 port, const QStringList& topics)
    {
        QStringList args{"-h", "127.0.0.1", "-p", QString::number(port), "-v"};
        for (const QString& t : topics)
            args << "-t" << t;
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            m_buffer += m_process.readAllStandardOutput();
            qsizetype nl;
            while ((nl = m_buffer.indexOf('\n')) >= 0) {
                const QByteArray line = m_buffer.left(nl);
                m_buffer.remove(0, nl + 1);
                const qsizetype space = line.indexOf(' ');
                messages.append({space < 0 ? line : line.left(space), space < 0 ? QByteArray() : line.mid(space + 1)});
            }
        });
        m_process.start(QStringLiteral("mosquitto_sub"), args);
        m_process.waitForStarted(kDeadlineMs);
    }
    ~Subscriber()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // The last payload of `topic`, or a null array.
    QByteArray last(const QByteArray& topic) const
    {
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->first == topic)
                return it->second.isNull() ? QByteArray("") : it->second;
        return {};
    }
    QList<QPair<QByteArray, QByteArray>> messages;

private:
    QProcess m_process;
    QByteArray m_buffer;
};

} // namespace servertest
