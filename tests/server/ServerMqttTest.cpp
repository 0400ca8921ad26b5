// MQTT end to end: Debian's mosquitto started by the test on a free loopback port with a
// configuration of its own, its client tools for what a broker's other clients see and send, and
// tolvan16d in-process with a virtual unit on a TCP device server.
#include "MosquittoBroker.h"
#include "ServerRig.h"
#include "programs/ProgramName.h"
#include "server/MqttTopics.h"
#include "sim/UnitImage.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace servertest;

namespace {

bool publish(quint16 port, const QString& topic, const QString& payload, bool retain = false)
{
    QStringList args{"-h", "127.0.0.1", "-p", QString::number(port), "-t", topic, "-m", payload};
    if (retain)
        args << "-r";
    QProcess p;
    p.start(QStringLiteral("mosquitto_pub"), args);
    return p.waitForFinished(kDeadlineMs) && p.exitCode() == 0;
}

int word(ServerRig& rig, int at)
{
    int w = 0;
    rig.lineServer().withLine([&](SimLine& l) { w = UnitImage::word(l.unit(1)->running(), at); });
    return w;
}

std::function<void(ServerConfig&)> withBroker(quint16 port)
{
    return [port](ServerConfig& c) {
        c.mqtt.enabled = true;
        c.mqtt.host = QStringLiteral("127.0.0.1");
        c.mqtt.port = port;
        c.mqtt.site = QStringLiteral("hall");
        c.zones[{1, 2}] = QStringLiteral("Terrace");
    };
}

const int kOut2 = UnitImage::outputBlock(2) + UnitImage::kOutputGain;

} // namespace

TEST(ServerMqtt, StateIsPublishedCommandsReachTheUnitAndDiscoveryDescribesIt)
{
    Broker broker;
    ASSERT_TRUE(broker.running()) << broker.output().toStdString();
    // A command left retained on the broker is not taken when the server subscribes.
    ASSERT_TRUE(publish(broker.port, "tolvan16/hall/1/out/1/mute/set", "OFF", true));
    ServerRig rig(Transport::Tcp, {1}, 3, withBroker(broker.port), [](SimLine& line) {
        VirtualUnit& u = *line.unit(1);
        u.program(2).image = u.running();
        ProgramName::applyTo(u.program(2).image, QStringLiteral("Evening"));
        u.program(2).present = true;
    });
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1}));
    MqttAdapter& mqtt = *rig.server->mqtt();
    ASSERT_TRUE(waitFor([&] { return mqtt.stats().connected; }));
    EXPECT_TRUE(waitFor([&] { return mqtt.stats().dropped == 1; }));
    const int kOut1 = UnitImage::outputBlock(1) + UnitImage::kOutputGain;
    EXPECT_NE(word(rig, kOut1) & 0x8000, 0) << "the retained command unmuted output 1";

    Subscriber state(broker.port, {"tolvan16/hall/#", "homeassistant/#"});
    // The retained state: the server and the unit online, every gain and mute of the unit.
    EXPECT_TRUE(waitFor([&] { return state.last("tolvan16/hall/server") == "online"; }));
    EXPECT_TRUE(waitFor([&] { return state.last("tolvan16/hall/1/availability") == "online"; }));
    EXPECT_TRUE(waitFor([&] { return state.last("tolvan16/hall/1/out/4/mute") == "ON"; })) << "a unit starts muted";
    EXPECT_EQ(state.last("tolvan16/hall/1/in/1/gain"), "0.0");
    EXPECT_TRUE(state.last("tolvan16/hall/1/out/5/gain").isNull()) << "a 4x4 unit has no output 5";

    // The discovery configurations are there, retained, and valid.
    EXPECT_TRUE(waitFor([&] {
        return !state.last("homeassistant/binary_sensor/tolvan16_hall_1/online/config").isEmpty() &&
               !state.last("homeassistant/select/tolvan16_hall_1/program/config").isEmpty();
    }));
    int configs = 0;
    for (const auto& [topic, payload] : state.messages) {
        if (!topic.startsWith("homeassistant/"))
            continue;
        ++configs;
        QJsonParseError error{};
        const QJsonObject c = QJsonDocument::fromJson(payload, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << topic.toStdString() << " " << payload.toStdString();
        EXPECT_FALSE(c.value("unique_id").toString().isEmpty()) << topic.toStdString();
        EXPECT_FALSE(c.value("state_topic").toString().isEmpty()) << topic.toStdString();
        // Every state it points at is published (the program's once one is recalled).
        if (!topic.contains("/select/"))
            EXPECT_TRUE(waitFor([&] { return !state.last(c.value("state_topic").toString().toUtf8()).isNull(); }, 5000))
                << c.value("state_topic").toString().toStdString();
    }
    EXPECT_EQ(configs, 4 * 2 + 4 * 2 + 2);
    const QJsonObject terrace =
        QJsonDocument::fromJson(state.last("homeassistant/number/tolvan16_hall_1/out2_volume/config")).object();
    EXPECT_EQ(terrace.value("name").toString(), "Terrace volume");
    EXPECT_EQ(terrace.value("command_topic").toString(), "tolvan16/hall/1/out/2/gain/set");
    EXPECT_EQ(QJsonDocument::fromJson(state.last("homeassistant/select/tolvan16_hall_1/program/config"))
                  .object()
                  .value("options")
                  .toArray(),
              QJsonArray{"2: Evening"});

    // A set message reaches the unit; its new state is published.
    rig.line.clearLog();
    ASSERT_TRUE(publish(broker.port, "tolvan16/hall/1/out/2/gain/set", "-12.5"));
    ASSERT_TRUE(publish(broker.port, "tolvan16/hall/1/out/2/mute/set", "OFF"));
    EXPECT_TRUE(waitFor([&] { return word(rig, kOut2) == 475; }));
    EXPECT_TRUE(waitFor([&] { return state.last("tolvan16/hall/1/out/2/gain") == "-12.5"; }));
    EXPECT_TRUE(waitFor([&] { return state.last("tolvan16/hall/1/out/2/mute") == "OFF"; }));
    EXPECT_FALSE(rig.frames(22, 1).empty());

    // A change from the API is published.
    rig.patch("/api/v1/units/1",
              QJsonObject{{"inputs", QJsonArray{QJsonObject{{"input", 3}, {"gain", QJsonObject{{"db", -6.5}}}}}}});
    EXPECT_TRUE(waitFor([&] { return state.last("tolvan16/hall/1/in/3/gain") == "-6.5"; }));

    // What is not a command is dropped and counted; nothing of it reaches the line.
    const int dropped = mqtt.stats().dropped;
    // The changes before have gone out (each twice) before the line's log starts anew.
    ASSERT_TRUE(
        waitFor([&] { return rig.unit(1).line().editFramesQueued() == 0 && !rig.unit(1).deferred().stepsPending(); }));
    rig.line.clearLog();
    ASSERT_TRUE(publish(broker.port, "tolvan16/hall/1/out/2/gain/set", "-55"));  // out of range
    ASSERT_TRUE(publish(broker.port, "tolvan16/hall/1/out/2/gain/set", "loud")); // not a number
    ASSERT_TRUE(publish(broker.port, "tolvan16/hall/1/out/9/mute/set", "ON"));   // no such output
    ASSERT_TRUE(publish(broker.port, "tolvan16/hall/1/out/1/mute/set", "MUTE")); // neither ON nor OFF
    EXPECT_TRUE(waitFor([&] { return mqtt.stats().dropped == dropped + 4; }));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.frames(0, 1).empty());
    EXPECT_EQ(word(rig, kOut2), 475);

    // The program select recalls: the number last recalled is published.
    ASSERT_TRUE(publish(broker.port, "tolvan16/hall/1/program/set", "2: Evening"));
    EXPECT_TRUE(waitFor([&] { return state.last("tolvan16/hall/1/program") == "2"; }, 60000));
    EXPECT_EQ(state.last("tolvan16/hall/1/program/name"), "2: Evening");

    // A clean stop says the server and its units are offline.
    bool stopped = false;
    rig.server->stop([&] { stopped = true; });
    ASSERT_TRUE(waitFor([&] { return stopped; }));
    rig.server.reset();
    EXPECT_TRUE(waitFor([&] { return state.last("tolvan16/hall/server") == "offline"; }));
    EXPECT_EQ(state.last("tolvan16/hall/1/availability"), "offline");
}

TEST(ServerMqtt, ABrokerRestartIsSurvived)
{
    Broker broker;
    ASSERT_TRUE(broker.running()) << broker.output().toStdString();
    ServerRig rig(Transport::Tcp, {1}, 3, withBroker(broker.port));
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1}));
    MqttAdapter& mqtt = *rig.server->mqtt();
    ASSERT_TRUE(waitFor([&] { return mqtt.stats().connected; }));
    rig.patch("/api/v1/units/1",
              QJsonObject{{"outputs", QJsonArray{QJsonObject{{"output", 3}, {"gain", QJsonObject{{"db", -9.0}}}}}}});

    broker.stop();
    ASSERT_TRUE(waitFor([&] { return !mqtt.stats().connected; }));
    // Changed while the broker is away: published once it is back.
    rig.patch("/api/v1/units/1",
              QJsonObject{{"outputs", QJsonArray{QJsonObject{{"output", 3}, {"gain", QJsonObject{{"db", -3.0}}}}}}});
    ASSERT_TRUE(broker.start()) << broker.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return mqtt.stats().connected; }, 60000));
    EXPECT_EQ(mqtt.stats().connects, 2);

    // The new broker knew nothing; the server told it everything again.
    Subscriber state(broker.port, {"tolvan16/hall/#"});
    EXPECT_TRUE(waitFor([&] { return state.last("tolvan16/hall/server") == "online"; }));
    EXPECT_TRUE(waitFor([&] { return state.last("tolvan16/hall/1/out/3/gain") == "-3.0"; }));
    // And it takes commands again.
    ASSERT_TRUE(publish(broker.port, "tolvan16/hall/1/out/2/gain/set", "-12.5"));
    EXPECT_TRUE(waitFor([&] { return (word(rig, kOut2) & 0x7FFF) == 475; }));
}
