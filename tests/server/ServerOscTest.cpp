// OSC end to end: a UDP client socket on loopback against tolvan16d in-process, with a virtual unit
// on a TCP device server. What is taken reaches the line as the edit path's frames; what is not is
// dropped, counted and logged, and nothing of it reaches the line.
#include "ServerRig.h"
#include "server/OscMessage.h"
#include "sim/UnitImage.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <cstring>
#include <gtest/gtest.h>
#include <lo/lo.h>
#include <mutex>

using namespace servertest;

namespace {

using K = OscRequest::Kind;

void withOsc(ServerConfig& c)
{
    c.osc.enabled = true;
    c.osc.address = QHostAddress(QHostAddress::LocalHost);
    // Port 0 lets the system pick a free port, so tests read the real one back through
    // osc()->port().
    c.osc.port = 0; // any free port
    c.osc.allow = {{QHostAddress(QStringLiteral("127.0.0.1")), 32}};
    c.osc.installers = {{QHostAddress(QStringLiteral("127.0.0.3")), 32}};
}

// What the server's OSC category logs, collected.
struct LogCapture {
    // The members are static because the handler below must be a captureless lambda to convert to
    // QtMessageHandler, so it cannot reach an instance; the mutex keeps the handler's append and
    // count() from overlapping.
    static inline std::mutex lock;
    static inline QStringList lines;
    static inline QtMessageHandler previous = nullptr;
    LogCapture()
    {
        lines.clear();
        // Only messages in the "t16.server.osc" category are kept, but every message is still
        // passed on to the handler saved in previous, so normal test output is not lost.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (context.category && QByteArray(context.category) == "t16.server.osc") {
                std::lock_guard<std::mutex> guard(lock);
                lines << text;
            }
            if (previous)
                previous(type, context, text);
        });
    }
    // Puts back whatever handler was installed before this capture.
    ~LogCapture() { qInstallMessageHandler(previous); }
    // Counts the collected lines that contain part at least once, not the number of occurrences.
    int count(const QString& part)
    {
        std::lock_guard<std::mutex> guard(lock);
        int n = 0;
        for (const QString& l : lines)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
};

// One message as a control surface reads it, decoded by liblo.
struct Received {
    QByteArray path;
    char type = 0;
    double value = 0;
};

// Bound to the given source address on a free port, so the server sees that address as the sender;
// every datagram that arrives is decoded into received.
struct OscClient {
    QUdpSocket socket;
    QList<Received> received;
    quint16 serverPort = 0;
    explicit OscClient(quint16 port, const char* from = "127.0.0.1") : serverPort(port)
    {
        EXPECT_TRUE(socket.bind(QHostAddress(QString::fromLatin1(from)), 0));
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                QByteArray d = socket.receiveDatagram().data();
                int result = 0;
                lo_message m = lo_message_deserialise(d.data(), size_t(d.size()), &result);
                // A reply liblo cannot parse fails the test and ends this batch of datagrams.
                ASSERT_NE(m, nullptr) << "the server sent something that is not OSC";
                Received r;
                // Building from a char pointer stops at the first NUL, which leaves just the
                // address pattern at the start of the datagram.
                r.path = QByteArray(d.constData());
                const char* types = lo_message_get_types(m);
                EXPECT_EQ(std::strlen(types), 1u) << r.path.toStdString();
                r.type = types[0];
                lo_arg* arg = lo_message_get_argv(m)[0];
                // Any argument type other than f or i becomes NaN, which never compares equal, so
                // has() can never match such a reply.
                r.value = r.type == 'f' ? double(arg->f) : r.type == 'i' ? double(arg->i) : std::nan("");
                lo_message_free(m);
                received << r;
            }
        });
    }
    // Each datagram goes to the server's loopback port; its source is the address bound in the
    // constructor.
    void send(const QByteArray& datagram) { socket.writeDatagram(datagram, QHostAddress::LocalHost, serverPort); }
    // A gain is a float, a mute and a program an int.
    bool has(K kind, int unit, int channel, double db, int number = -1) const
    {
        const QByteArray path = OscAddress(kind, unit, channel);
        return std::any_of(received.begin(), received.end(), [&](const Received& r) {
            return r.path == path && (number < 0 ? r.type == 'f' && r.value == db : r.type == 'i' && r.value == number);
        });
    }
};

// Reads the 16-bit word at offset at in unit 1's running image, inside withLine.
int word(ServerRig& rig, int at)
{
    int w = 0;
    rig.lineServer().withLine([&](SimLine& l) { w = UnitImage::word(l.unit(1)->running(), at); });
    return w;
}

} // namespace

TEST(ServerOsc, AnAllowedClientSetsAsksAndHearsEveryChange)
{
    ServerRig rig(Transport::Tcp, {1}, 3, withOsc);
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1}));
    ASSERT_NE(rig.server->osc(), nullptr);
    OscClient client(rig.server->osc()->port());

    // A gain and a mute, set: the unit follows through the edit path.
    rig.line.clearLog();
    client.send(OscFloatMessage(OscAddress(K::OutputGain, 1, 2), -12.5f));
    client.send(OscIntMessage(OscAddress(K::InputMute, 1, 3), 1));
    const int out2 = UnitImage::outputBlock(2) + UnitImage::kOutputGain;
    // The mask drops the top bit, which the mute check on the next line reads as 0x8000, so only
    // the gain part is compared.
    EXPECT_TRUE(waitFor([&] { return (word(rig, out2) & 0x7FFF) == 475; }));
    EXPECT_TRUE(waitFor([&] { return (word(rig, UnitImage::inputGain(3)) & 0x8000) != 0; }));
    EXPECT_FALSE(rig.frames(22, 1).empty());

    // The same address without an argument is answered with the current value.
    client.send(OscEmptyMessage(OscAddress(K::OutputGain, 1, 2)));
    client.send(OscEmptyMessage(OscAddress(K::InputMute, 1, 3)));
    client.send(OscEmptyMessage(OscAddress(K::Recall, 1)));
    EXPECT_TRUE(waitFor([&] { return client.has(K::OutputGain, 1, 2, -12.5); }));
    EXPECT_TRUE(waitFor([&] { return client.has(K::InputMute, 1, 3, 0, 1); }));
    // Asked before any program is recalled, the recall address answers with an int 0.
    EXPECT_TRUE(waitFor([&] { return client.has(K::Recall, 1, 0, 0, 0); })) << "no program recalled yet: 0";

    // A subscriber hears every value at once, then each change made anywhere.
    OscClient surface(rig.server->osc()->port());
    surface.send(OscEmptyMessage("/tolvan16/subscribe"));
    // A 4x4 unit has 4 inputs and 4 outputs, each with a gain and a mute: 4 * 2 * 2 = 16 values
    // sent at once on subscribe.
    EXPECT_TRUE(waitFor([&] { return surface.received.size() >= 4 * 2 * 2; }));
    EXPECT_TRUE(surface.has(K::OutputGain, 1, 2, -12.5));
    EXPECT_TRUE(surface.has(K::InputMute, 1, 3, 0, 1));
    rig.patch("/api/v1/units/1",
              QJsonObject{{"outputs", QJsonArray{QJsonObject{{"output", 4}, {"gain", QJsonObject{{"db", -6.0}}}}}}});
    EXPECT_TRUE(waitFor([&] { return surface.has(K::OutputGain, 1, 4, -6.0); }));
    client.send(OscFloatMessage(OscAddress(K::InputGain, 1, 1), 3.5f));
    EXPECT_TRUE(waitFor([&] { return surface.has(K::InputGain, 1, 1, 3.5); }));
    // Only surface subscribed; client just set and asked, so it does not count.
    EXPECT_EQ(rig.server->osc()->stats().subscribers, 1);
    // Unsubscribed, it hears nothing more.
    surface.send(OscEmptyMessage("/tolvan16/unsubscribe"));
    EXPECT_TRUE(waitFor([&] { return rig.server->osc()->stats().subscribers == 0; }));
    surface.received.clear();
    client.send(OscFloatMessage(OscAddress(K::InputGain, 1, 1), 2.5f));
    // The unit's word changing shows the edit went through before the surface is checked for
    // silence.
    EXPECT_TRUE(waitFor([&] { return (word(rig, UnitImage::inputGain(1)) & 0x7FFF) == 625; }));
    // Delivers any datagram already waiting, so a late notification to surface would show up in
    // the check below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(surface.received.isEmpty());
    // Every message in this test was taken, queries included.
    EXPECT_EQ(rig.server->osc()->stats().dropped, 0);
}

TEST(ServerOsc, WhatIsNotTakenIsDroppedCountedAndLoggedAndNeverReachesTheLine)
{
    // Installed before the server starts, so every OSC log line from this test is collected.
    LogCapture log;
    ServerRig rig(Transport::Tcp, {1}, 3, withOsc);
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1}));
    OscAdapter& osc = *rig.server->osc();
    OscClient client(osc.port());
    OscClient stranger(osc.port(), "127.0.0.2");
    struct Case {
        const char* what;
        OscClient& from;
        QByteArray datagram;
        const char* logged;
    };
    // Each case must add exactly one drop and log a line containing its fragment.
    const Case cases[] = {
        {"a client not allowed", stranger, OscFloatMessage(OscAddress(K::OutputGain, 1, 1), -10),
         "not in [osc] allow="},
        {"a gain below the range", client, OscFloatMessage(OscAddress(K::OutputGain, 1, 1), -50),
         "must be from -40 to 6"},
        {"a gain above the range", client, OscFloatMessage(OscAddress(K::InputGain, 1, 1), 6.5f),
         "must be from -40 to 6"},
        {"a channel the unit does not have", client, OscFloatMessage(OscAddress(K::OutputGain, 1, 5), -10),
         "this unit has 4 outputs"},
        {"a unit not served", client, OscFloatMessage(OscAddress(K::OutputGain, 9, 1), -10), "no unit 9"},
        {"a mute of 2", client, OscIntMessage(OscAddress(K::OutputMute, 1, 1), 2), "0 or 1"},
        {"a gain as an int", client, OscIntMessage(OscAddress(K::OutputGain, 1, 1), -10), "takes a float"},
        {"garbage", client, "\x01\x02garbage", "not an OSC message"},
        {"a recall of program 0", client, OscIntMessage(OscAddress(K::Recall, 1), 0), "program 1..16"},
    };
    // Waits until the startup edits have left, so the cleared log and the image snapshot below
    // start from a settled unit.
    ASSERT_TRUE(
        waitFor([&] { return rig.unit(1).line().editFramesQueued() == 0 && !rig.unit(1).deferred().stepsPending(); }));
    rig.line.clearLog();
    MatrixImage held{};
    rig.lineServer().withLine([&](SimLine& l) { held = l.unit(1)->running(); });
    int dropped = osc.stats().dropped;
    for (const Case& c : cases) {
        c.from.send(c.datagram);
        // The count is rebased after each case, so a case that drops nothing or drops twice fails
        // at that case.
        EXPECT_TRUE(waitFor([&] { return osc.stats().dropped == dropped + 1; }, 5000)) << c.what;
        dropped = osc.stats().dropped;
        EXPECT_TRUE(waitFor([&] { return log.count(QLatin1String(c.logged)) > 0; }, 5000)) << c.what;
    }
    // Nothing was clamped into range and sent: the line saw no edit, the unit is as it was.
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.frames(0, 1).empty());
    MatrixImage after{};
    rig.lineServer().withLine([&](SimLine& l) { after = l.unit(1)->running(); });
    // Running image unchanged from the snapshot: no case was clamped into range and applied.
    EXPECT_EQ(after, held);
    EXPECT_TRUE(stranger.received.isEmpty()) << "a client not allowed was answered";

    // A flood is counted one by one, but logged a few lines a second.
    const int linesBefore = log.count(QStringLiteral("dropped a message"));
    const qint64 start = MonotonicClock::nowMs();
    for (int i = 0; i < 200; ++i)
        stranger.send(OscFloatMessage(OscAddress(K::OutputGain, 1, 1), -10));
    EXPECT_TRUE(waitFor([&] { return osc.stats().dropped == dropped + 200; }));
    // However slowly the flood was taken: at most a few lines for every second it lasted.
    const qint64 windows = (MonotonicClock::nowMs() - start) / 1000 + 2;
    EXPECT_LE(log.count(QStringLiteral("dropped a message")) - linesBefore, DropLog::kLinesPerSecond * windows);
    // The drops beyond the per-second limit are summed into a single line rather than lost without
    // trace.
    EXPECT_TRUE(waitFor([&] { return log.count(QStringLiteral("more messages within a second")) > 0; }, 5000));
}

TEST(ServerOsc, ClientsAreKnownByTheirAddressAndRole)
{
    // No users are given; roles come only from addresses.
    AccessControl access(std::vector<AccessControl::User>{});
    access.setAddressRoles({{QHostAddress(QStringLiteral("192.168.1.0")), 24}},
                           {{QHostAddress(QStringLiteral("192.168.1.20")), 32}, {QHostAddress("10.0.0.5"), 32}});
    struct Case {
        const char* address;
        Role role; // None: refused
    };
    const Case cases[] = {
        {"192.168.1.7", Role::Operator},
        {"::ffff:192.168.1.7", Role::Operator}, // as a dual-stack socket reports it
        {"192.168.1.20", Role::Installer},
        {"10.0.0.5", Role::Installer}, // an installer is allowed too
        {"192.168.2.7", Role::None},
        {"10.0.0.6", Role::None},
        {"::1", Role::None},
    };
    for (const Case& c : cases) {
        const auto grant = access.grantForAddress(QHostAddress(QString::fromLatin1(c.address)));
        // No grant means the address is refused, compared as Role::None.
        EXPECT_EQ(grant ? grant->role : Role::None, c.role) << c.address;
    }
}
