// The virtual unit on a TCP port of the loopback address, with a plain socket as the host: one
// client at a time, replies, a newer client taking over, and a hang-up that keeps the port down.
#include "sim/TcpServer.h"
#include "support/Deadline.h"
#include "support/SimTestSupport.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QByteArray kConnect1 = QByteArray::fromHex("41526301e6640001004ca8b9c3");

bool eventually(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kDeadlineMs)
            return done();
        QThread::msleep(5);
    }
    return true;
}

// Sends the frame one byte at a time, 3 ms apart, as the designer's writer does.
void sendPaced(QTcpSocket& s, const QByteArray& wire)
{
    for (char b : wire) {
        s.write(&b, 1);
        s.flush();
        QThread::msleep(3);
    }
}

QByteArray readAtLeast(QTcpSocket& s, int n)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < n && clock.elapsed() < kDeadlineMs) {
        s.waitForReadyRead(100);
        got += s.readAll();
    }
    return got;
}

TEST(TcpServer, AnswersTheClientAndANewerClientTakesTheLineOver)
{
    TcpServer server;
    server.line().addUnit(1);
    ASSERT_TRUE(server.start()) << server.errorString().toStdString();
    EXPECT_EQ(server.devicePath(), QStringLiteral("tcp://127.0.0.1:%1").arg(server.port()));

    QTcpSocket first;
    first.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(first.waitForConnected(kDeadlineMs));
    ASSERT_TRUE(eventually([&] { return server.hostPresent(); }));
    sendPaced(first, kConnect1);
    const QByteArray reply = readAtLeast(first, 26);
    ASSERT_EQ(reply.size(), 26);
    EXPECT_EQ(simtest::parse(reply).address, 1);
    ASSERT_EQ(server.line().frameCount(), 1u);
    EXPECT_TRUE(server.line().frames()[0].valid);

    QTcpSocket second;
    second.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(second.waitForConnected(kDeadlineMs));
    ASSERT_TRUE(eventually([&] { return server.accepted() == 2; }));
    // The older connection is closed by the server.
    EXPECT_TRUE(first.state() == QAbstractSocket::UnconnectedState || first.waitForDisconnected(kDeadlineMs));
    sendPaced(second, kConnect1);
    EXPECT_EQ(readAtLeast(second, 26).size(), 26);
}

TEST(TcpServer, AHangUpDropsTheClientAndKeepsThePortDownForItsTime)
{
    TcpServer server;
    server.line().addUnit(1);
    ASSERT_TRUE(server.start());
    QTcpSocket client;
    client.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_TRUE(client.waitForConnected(kDeadlineMs));
    ASSERT_TRUE(eventually([&] { return server.hostPresent(); }));

    server.hangUp(60000); // returns once the client is dropped; the port stays down meanwhile
    EXPECT_FALSE(server.hostPresent());
    EXPECT_TRUE(client.state() == QAbstractSocket::UnconnectedState || client.waitForDisconnected(kDeadlineMs));
    QTcpSocket refused;
    refused.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    EXPECT_FALSE(refused.waitForConnected(kDeadlineMs));
    EXPECT_EQ(refused.error(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_EQ(server.hangUps(), 0);
    server.stop();

    // A short hang-up: the port listens again afterwards, on the same number.
    TcpServer back;
    ASSERT_TRUE(back.start());
    back.hangUp(200);
    ASSERT_TRUE(eventually([&] { return back.hangUps() == 1; }));
    QTcpSocket again;
    again.connectToHost(QStringLiteral("127.0.0.1"), back.port());
    EXPECT_TRUE(again.waitForConnected(kDeadlineMs));
}

} // namespace
