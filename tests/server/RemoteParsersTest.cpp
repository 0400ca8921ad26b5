// The remotes' readers of network input, alone: OSC datagrams and MQTT commands, each a table of
// what is taken and what is refused (with a reason), and the discovery configurations.
#include "server/MqttTopics.h"
#include "server/OscMessage.h"
#include "server/ServerConfig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <lo/lo.h>

namespace {

using K = OscRequest::Kind;

// A message of any types, encoded by liblo itself.
QByteArray osc(const char* path, const char* types = "", double a = 0, double b = 0)
{
    // Up to two numeric arguments are taken from a and b by their position in types; 's' always
    // adds "x", 'T' adds a true, and other letters add nothing.
    lo_message m = lo_message_new();
    const double values[] = {a, b};
    for (int i = 0; types[i]; ++i) {
        switch (types[i]) {
        case 'f': lo_message_add_float(m, float(values[i])); break;
        case 'i': lo_message_add_int32(m, int(values[i])); break;
        case 'd': lo_message_add_double(m, values[i]); break;
        case 's': lo_message_add_string(m, "x"); break;
        case 'T': lo_message_add_true(m); break;
        }
    }
    size_t size = 0;
    // The buffer liblo allocates is copied into the QByteArray and then freed with free.
    void* data = lo_message_serialise(m, path, nullptr, &size);
    QByteArray out(static_cast<const char*>(data), qsizetype(size));
    std::free(data);
    lo_message_free(m);
    return out;
}

} // namespace

TEST(OscRequests, TakeTheAddressSpaceAndNothingElse)
{
    // What each accepted datagram must parse into; unit and channel are 0 where the address has
    // none.
    struct Taken {
        const char* what;
        QByteArray datagram;
        K kind;
        int unit, channel;
        bool query;
        double db;
        int number;
    };
    // Covers units up to 255 and channel 16; a message without arguments is a question, and mute
    // and recall also accept a float, as sent by a button.
    const Taken taken[] = {
        {"output gain", osc("/tolvan16/3/out/2/gain", "f", -12.5), K::OutputGain, 3, 2, false, -12.5, 0},
        {"input gain", osc("/tolvan16/255/in/16/gain", "f", 6), K::InputGain, 255, 16, false, 6, 0},
        {"output mute", osc("/tolvan16/1/out/1/mute", "i", 1), K::OutputMute, 1, 1, false, 0, 1},
        {"input mute as a button's float", osc("/tolvan16/1/in/4/mute", "f", 0), K::InputMute, 1, 4, false, 0, 0},
        {"recall", osc("/tolvan16/7/recall", "i", 16), K::Recall, 7, 0, false, 0, 16},
        {"recall as a float", osc("/tolvan16/7/recall", "f", 3), K::Recall, 7, 0, false, 0, 3},
        {"a question", osc("/tolvan16/7/out/5/gain"), K::OutputGain, 7, 5, true, 0, 0},
        {"a question of the program", osc("/tolvan16/7/recall"), K::Recall, 7, 0, true, 0, 0},
        {"subscribe", osc("/tolvan16/subscribe"), K::Subscribe, 0, 0, false, 0, 0},
        {"unsubscribe", osc("/tolvan16/unsubscribe"), K::Unsubscribe, 0, 0, false, 0, 0},
    };
    for (const Taken& t : taken) {
        const OscParse p = ParseOscRequest(t.datagram);
        ASSERT_TRUE(p.request) << t.what << ": " << p.problem.toStdString();
        EXPECT_EQ(p.request->kind, t.kind) << t.what;
        EXPECT_EQ(p.request->unit, t.unit) << t.what;
        EXPECT_EQ(p.request->channel, t.channel) << t.what;
        EXPECT_EQ(p.request->query, t.query) << t.what;
        // Exact comparison works because every gain here is exact in a 32-bit float.
        EXPECT_EQ(p.request->db, t.db) << t.what;
        EXPECT_EQ(p.request->number, t.number) << t.what;
    }

    struct Refused {
        const char* what;
        QByteArray datagram;
        const char* reason; // a part of the problem's text
    };
    // The valid recall message is wrapped so the datagram starts as a bundle; bundles are refused
    // whatever they contain.
    QByteArray bundle = osc("/tolvan16/1/recall", "i", 1);
    bundle.prepend(QByteArray("#bundle\0\0\0\0\0\0\0\0\1\0\0\0\x18", 20));
    QByteArray huge = osc("/tolvan16/1/recall", "i", 1);
    // Appending kMaxOscDatagram bytes pushes the datagram over the limit, whatever the size of the
    // message itself.
    huge.append(QByteArray(kMaxOscDatagram, '\0'));
    // Numbers must be written without a leading zero or a sign, gains take only floats (unlike
    // mute and recall), and NaN and infinity are refused.
    const Refused refused[] = {
        {"a bundle", bundle, "bundle"},
        {"an oversized datagram", huge, "longer than"},
        {"no OSC at all", "hello", "not an OSC message"},
        {"an empty datagram", QByteArray(), "not an OSC message"},
        {"a cut message", osc("/tolvan16/1/out/1/gain", "f", 1).chopped(2), "not an OSC message"},
        {"another program's address", osc("/mixer/1/fader", "f", 1), "no such address"},
        {"unit 0", osc("/tolvan16/0/out/1/gain", "f", 1), "unit is 1..255"},
        {"unit 256", osc("/tolvan16/256/out/1/gain", "f", 1), "unit is 1..255"},
        {"a unit with a leading zero", osc("/tolvan16/01/out/1/gain", "f", 1), "unit is 1..255"},
        {"channel 17", osc("/tolvan16/1/out/17/gain", "f", 1), "channel is 1..16"},
        {"channel +3", osc("/tolvan16/1/out/+3/gain", "f", 1), "channel is 1..16"},
        {"a deeper address", osc("/tolvan16/1/out/1/gain/x", "f", 1), "no such address"},
        {"a gain as an int", osc("/tolvan16/1/out/1/gain", "i", -12), "takes a float"},
        {"a gain as a double", osc("/tolvan16/1/out/1/gain", "d", -12), "takes a float"},
        {"two gains", osc("/tolvan16/1/out/1/gain", "ff", -12, -11), "one argument"},
        {"a gain that is not a number", osc("/tolvan16/1/out/1/gain", "f", std::nan("")), "not a number"},
        {"an infinite gain", osc("/tolvan16/1/out/1/gain", "f", std::numeric_limits<double>::infinity()),
         "not a number"},
        {"mute 2", osc("/tolvan16/1/out/1/mute", "i", 2), "0 or 1"},
        {"mute 0.5", osc("/tolvan16/1/out/1/mute", "f", 0.5), "0 or 1"},
        {"mute as a string", osc("/tolvan16/1/out/1/mute", "s"), "takes an int"},
        {"mute as true", osc("/tolvan16/1/out/1/mute", "T"), "takes an int"},
        {"recall 0 (a button let go)", osc("/tolvan16/1/recall", "f", 0), "program 1..16"},
        {"recall 17", osc("/tolvan16/1/recall", "i", 17), "program 1..16"},
        {"subscribe with an argument", osc("/tolvan16/subscribe", "i", 1), "takes no argument"},
    };
    for (const Refused& r : refused) {
        const OscParse p = ParseOscRequest(r.datagram);
        EXPECT_FALSE(p.request) << r.what;
        // Only part of the problem text is checked, so wording around the reason may change.
        EXPECT_TRUE(p.problem.contains(QLatin1String(r.reason))) << r.what << ": " << p.problem.toStdString();
    }
}

TEST(OscRequests, WhatTheServerSendsReadsBackAsTheSameValue)
{
    // Builds a message the way the server sends it and parses it back; -3.5 is exact in a float,
    // so the value returns unchanged.
    const OscParse gain = ParseOscRequest(OscFloatMessage(OscAddress(K::InputGain, 12, 7), -3.5f));
    ASSERT_TRUE(gain.request);
    EXPECT_EQ(gain.request->kind, K::InputGain);
    EXPECT_EQ(gain.request->unit, 12);
    EXPECT_EQ(gain.request->channel, 7);
    EXPECT_EQ(gain.request->db, -3.5);
    const OscParse program = ParseOscRequest(OscIntMessage(OscAddress(K::Recall, 12), 4));
    ASSERT_TRUE(program.request);
    EXPECT_EQ(program.request->number, 4);
    // Units and channels appear in the address as plain decimal numbers.
    EXPECT_EQ(OscAddress(K::OutputMute, 1, 16), "/tolvan16/1/out/16/mute");
}

TEST(MqttCommands, TakeTheCommandTopicsOfTheSiteAndNothingElse)
{
    struct Taken {
        const char* topic;
        const char* payload;
        MqttCommand::Kind kind;
        int unit;
        bool input;
        int channel;
        double db;
        bool muted;
        int program;
    };
    using C = MqttCommand::Kind;
    // A gain may carry a plus sign or trailing zeros; a program payload may be "N: name", of which
    // only N counts.
    const Taken taken[] = {
        {"tolvan16/hall/3/out/2/gain/set", "-12.5", C::Gain, 3, false, 2, -12.5, false, 0},
        {"tolvan16/hall/255/in/16/gain/set", "+6", C::Gain, 255, true, 16, 6, false, 0},
        {"tolvan16/hall/1/out/1/gain/set", "-40.000", C::Gain, 1, false, 1, -40, false, 0},
        {"tolvan16/hall/1/out/4/mute/set", "ON", C::Mute, 1, false, 4, 0, true, 0},
        {"tolvan16/hall/1/in/4/mute/set", "OFF", C::Mute, 1, true, 4, 0, false, 0},
        {"tolvan16/hall/9/program/set", "16", C::Program, 9, false, 0, 0, false, 16},
        {"tolvan16/hall/9/program/set", "3: Terrace", C::Program, 9, false, 0, 0, false, 3},
    };
    for (const Taken& t : taken) {
        const MqttParse p = ParseMqttCommand("hall", t.topic, t.payload);
        ASSERT_TRUE(p.command) << t.topic << " " << t.payload << ": " << p.problem.toStdString();
        EXPECT_EQ(p.command->kind, t.kind) << t.topic;
        EXPECT_EQ(p.command->unit, t.unit) << t.topic;
        EXPECT_EQ(p.command->input, t.input) << t.topic;
        EXPECT_EQ(p.command->channel, t.channel) << t.topic;
        EXPECT_EQ(p.command->db, t.db) << t.topic;
        EXPECT_EQ(p.command->muted, t.muted) << t.topic;
        EXPECT_EQ(p.command->program, t.program) << t.topic;
    }

    struct Refused {
        QByteArray topic;
        QByteArray payload;
        const char* reason;
    };
    // The refusals cover another site, a topic without /set, the "+" wildcard as a unit, gains
    // with units, spaces, exponents or no text, lowercase or numeric mutes, and "3:Bar" with no
    // space after the colon.
    const Refused refused[] = {
        {"tolvan16/bar/3/out/2/gain/set", "-12.5", "not a command topic of site hall"},
        {"tolvan16/hall/3/out/2/gain", "-12.5", "not a command topic"},
        {"tolvan16/hall/0/out/2/gain/set", "-12.5", "unit is 1..255"},
        {"tolvan16/hall/03/out/2/gain/set", "-12.5", "unit is 1..255"},
        {"tolvan16/hall/+/out/2/gain/set", "-12.5", "unit is 1..255"},
        {"tolvan16/hall/3/out/17/gain/set", "-12.5", "channel is 1..16"},
        {"tolvan16/hall/3/out/2/delay/set", "5", "no such command topic"},
        {"tolvan16/hall/3/aux/2/gain/set", "5", "no such command topic"},
        {"tolvan16/hall/3/out/2/gain/set", "-12.5dB", "a gain is a number"},
        {"tolvan16/hall/3/out/2/gain/set", " -12.5", "a gain is a number"},
        {"tolvan16/hall/3/out/2/gain/set", "1e3", "a gain is a number"},
        {"tolvan16/hall/3/out/2/gain/set", "nan", "a gain is a number"},
        {"tolvan16/hall/3/out/2/gain/set", "", "a gain is a number"},
        {"tolvan16/hall/3/out/2/mute/set", "on", "ON or OFF"},
        {"tolvan16/hall/3/out/2/mute/set", "1", "ON or OFF"},
        {"tolvan16/hall/3/program/set", "17", "program is 1..16"},
        {"tolvan16/hall/3/program/set", "0", "program is 1..16"},
        {"tolvan16/hall/3/program/set", "3:Bar", "program is 1..16"},
        {"tolvan16/hall/3/out/2/gain/set", QByteArray(kMaxMqttPayload + 1, '1'), "longer than"},
        {"tolvan16/hall/3/" + QByteArray(kMaxMqttTopic, 'x') + "/set", "1", "longer than"},
    };
    for (const Refused& r : refused) {
        const MqttParse p = ParseMqttCommand("hall", r.topic, r.payload);
        EXPECT_FALSE(p.command) << r.topic.toStdString() << " " << r.payload.toStdString();
        EXPECT_TRUE(p.problem.contains(QLatin1String(r.reason)))
            << r.topic.toStdString() << ": " << p.problem.toStdString();
    }
}

TEST(MqttCommands, DiscoveryDescribesEveryZoneInputAndProgramOfAUnit)
{
    // A unit with 4 inputs and 8 outputs, one zone named, one empty program, and names with
    // trailing spaces, quotes and braces.
    const QJsonObject unit{
        {"address", 7},
        {"configuration",
         QJsonObject{{"model", QJsonObject{{"code", 4}, {"text", "4*8"}}}, {"inputs", 4}, {"outputs", 8}}},
        {"online", true},
        {"programs", QJsonArray{QJsonObject{{"program", 1}, {"state", "in-use"}, {"name", "Day         "}},
                                QJsonObject{{"program", 2}, {"state", "empty"}},
                                QJsonObject{{"program", 3}, {"state", "in-use"}, {"name", "Say \"hi\" {{"}}}},
        {"zones", QJsonArray{QJsonObject{{"output", 1}, {"name", "Terrace"}}}},
    };
    const auto configs = MqttDiscoveryConfigs("homeassistant", "hall", unit);
    // 8 volumes and mutes, 4 input gains and mutes, the program, the availability sensor.
    ASSERT_EQ(configs.size(), 8 * 2 + 4 * 2 + 2);
    QStringList ids;
    // Every config must be valid JSON tied to the same device, with a state topic under the unit
    // and a command topic ending in /set when it has one.
    for (const auto& [topic, payload] : configs) {
        ASSERT_TRUE(topic.startsWith("homeassistant/")) << topic.toStdString();
        ASSERT_TRUE(topic.endsWith("/config")) << topic.toStdString();
        QJsonParseError error{};
        const QJsonObject c = QJsonDocument::fromJson(payload, &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << topic.toStdString();
        ids << c.value("unique_id").toString();
        EXPECT_EQ(c.value("device").toObject().value("identifiers").toArray().at(0).toString(), "tolvan16_hall_7");
        EXPECT_FALSE(c.value("name").toString().isEmpty());
        EXPECT_TRUE(c.value("state_topic").toString().startsWith("tolvan16/hall/7/")) << topic.toStdString();
        if (c.contains("command_topic"))
            EXPECT_TRUE(c.value("command_topic").toString().endsWith("/set"));
    }
    // Removing duplicates shrinks the list if any unique_id repeats.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), configs.size()) << "unique ids repeat";
    const QJsonObject volume = QJsonDocument::fromJson(configs[0].second).object();
    // The first config is output 1's volume, named after its zone; index 2 being output 2's volume
    // shows that each output brings two configs in a row.
    EXPECT_EQ(configs[0].first, "homeassistant/number/tolvan16_hall_7/out1_volume/config");
    EXPECT_EQ(volume.value("name").toString(), "Terrace volume");
    EXPECT_EQ(volume.value("min").toDouble(), -40);
    EXPECT_EQ(volume.value("max").toDouble(), 6);
    EXPECT_EQ(volume.value("step").toDouble(), 0.1);
    EXPECT_EQ(volume.value("state_topic").toString(), "tolvan16/hall/7/out/1/gain");
    // An output without a zone is called "Output N".
    EXPECT_EQ(QJsonDocument::fromJson(configs[2].second).object().value("name").toString(), "Output 2 volume");
    const auto select =
        std::find_if(configs.begin(), configs.end(), [](const auto& c) { return c.first.contains("/select/"); });
    ASSERT_NE(select, configs.end());
    // Only programs in use become options, with trailing spaces removed from names and quotes and
    // braces kept.
    const QJsonObject program = QJsonDocument::fromJson(select->second).object();
    // A name is an option as it is, never a template.
    EXPECT_EQ(program.value("options").toArray(), (QJsonArray{"1: Day", "3: Say \"hi\" {{"}));
    EXPECT_FALSE(program.contains("value_template") || program.contains("command_template"));
    // Each option, sent back as a command, recalls its program.
    for (const QJsonValue o : program.value("options").toArray()) {
        const MqttParse p = ParseMqttCommand("hall", "tolvan16/hall/7/program/set", o.toString().toLatin1());
        ASSERT_TRUE(p.command) << o.toString().toStdString();
        // Taking the first character is enough because the programs here are single digits.
        EXPECT_EQ(p.command->program, o.toString().left(1).toInt());
    }
    // Without a program in use, the select's configuration is emptied (removed).
    QJsonObject none = unit;
    none.insert("programs", QJsonArray{});
    const auto without = MqttDiscoveryConfigs("homeassistant", "hall", none);
    const auto emptied =
        std::find_if(without.begin(), without.end(), [](const auto& c) { return c.first.contains("/select/"); });
    ASSERT_NE(emptied, without.end());
    EXPECT_TRUE(emptied->second.isEmpty());
}

TEST(RemoteConfiguration, ReadsZonesOscAndMqttAndNamesTheLineOfEveryMistake)
{
    QTemporaryDir dir;
    // Writes the text to a file in the temporary directory and reads it through readFile, as the
    // server would.
    auto read = [&](const QByteArray& text, ServerConfig* config, QString* error) {
        const QString path = dir.filePath("t.conf");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        f.close();
        return config->readFile(path, error);
    };
    ServerConfig c;
    QString error;
    ASSERT_TRUE(read("[zones]\n1.3=Terrace <bar>\n12.16=Hall\n"
                     "[osc]\nlisten=9000\nallow=192.168.1.0/24, 10.0.0.5\ninstallers=10.0.0.5\n"
                     "[mqtt]\nhost=broker.example.org\nsite=hall-2\nrole=installer\nuser=t\npassword=p w\n"
                     "discovery=off\n",
                     &c, &error))
        << error.toStdString();
    EXPECT_EQ(c.zoneName(1, 3), "Terrace <bar>");
    EXPECT_EQ(c.zoneName(12, 16), "Hall");
    EXPECT_EQ(c.zoneName(1, 4), "Output 4");
    EXPECT_TRUE(c.osc.enabled);
    EXPECT_EQ(c.osc.port, 9000);
    // allow is split on commas, with spaces around the entries ignored, giving two entries.
    EXPECT_EQ(c.osc.allow.size(), 2);
    EXPECT_EQ(c.osc.installers.size(), 1);
    EXPECT_TRUE(c.mqtt.enabled);
    EXPECT_EQ(c.mqtt.site, "hall-2");
    EXPECT_EQ(c.mqtt.role, Role::Installer);
    EXPECT_EQ(c.mqtt.password, "p w");
    // discovery=off leaves the prefix empty.
    EXPECT_TRUE(c.mqtt.discoveryPrefix.isEmpty());
    // No port was given, so the effective port is 1883.
    EXPECT_EQ(c.mqtt.effectivePort(), 1883);

    struct Bad {
        const char* text;
        const char* says;
    };
    const Bad bad[] = {
        {"[zones]\n3=Terrace\n", "line 2: a zone is UNIT.OUTPUT=NAME"},
        {"[zones]\n1.17=Terrace\n", "line 2: a zone is UNIT.OUTPUT=NAME"},
        {"[zones]\n1.1=\n", "line 2: a zone name is 1..64 printable characters"},
        {"[osc]\nlisten=70000\nallow=127.0.0.1\n", "line 2: listen must be"},
        {"[osc]\nlisten=9000\nallow=somewhere\n", "line 3: \"somewhere\" is not an IP address"},
        {"[osc]\nlisten=9000\n", "[osc] needs allow="},
        {"[osc]\nallow=127.0.0.1\n", "[osc] needs listen=PORT"},
        {"[osc]\nlisten=9000\nallow=127.0.0.1\npassword=x\n", "line 4: unknown key password in [osc]"},
        {"[mqtt]\nhost=b\nsite=a/b\n", "line 3: site must be"},
        {"[mqtt]\nhost=b\nsite=#\n", "line 3: site must be"},
        {"[mqtt]\nhost=b\n", "[mqtt] needs host= (the broker) and site="},
        {"[mqtt]\nhost=b\nsite=a\nrole=admin\n", "line 4: role must be operator or installer"},
        {"[mqtt]\nhost=b\nsite=a\ntls=/no/such/ca.pem\n", "line 4: tls must be off, on, or a CA"},
        {"[mqtt]\nhost=b\nsite=a\ndiscovery=home/assistant\n", "line 4: discovery must be off or a topic prefix"},
        {"[remote]\n", "line 1: unknown group [remote]"},
    };
    for (const Bad& b : bad) {
        // A new config for each case, so values left from an earlier case cannot hide a refusal.
        ServerConfig fresh;
        QString why;
        EXPECT_FALSE(read(b.text, &fresh, &why)) << b.text;
        EXPECT_TRUE(why.contains(QLatin1String(b.says))) << b.text << " -> " << why.toStdString();
    }
}
