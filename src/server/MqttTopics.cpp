/*
 * Holds the MQTT topic layout and texts used by the adapter: topic builders under a fixed prefix,
 * the site and the unit number; the parser that turns a /set topic and payload into an
 * MqttCommand; the gain, mute and program-choice payload formats; and a unit's discovery configs.
 * The same builders make the state topics, the command topics inside the discovery configs and the
 * subscription filters. A command sent by a discovered entity therefore arrives in the shape
 * ParseMqttCommand accepts. The parser checks sizes, prefix and suffix, then each path segment,
 * and returns either a command or a problem text for the drop log.
 */
#include "server/MqttTopics.h"

#include "server/PlainNumber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

namespace {

// A result with a problem text and no command; callers test the command to tell it apart.
MqttParse problem(const QString& text)
{
    MqttParse p;
    p.problem = text;
    return p;
}

// At most 48 bytes, percent-encoded except slash, underscore, dash, dot, colon, plus and space, so
// any bytes from the broker log as one readable line.
QString printable(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.left(48).toPercentEncoding("/_-.:+ "));
}

// Every per-unit topic starts with the same prefix as server(), then the site, then the unit
// number.
QByteArray head(const QString& site, int unit)
{
    return "tolvan16/" + site.toUtf8() + '/' + QByteArray::number(unit);
}

QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

// Sizes are checked first, before any matching. Once the site prefix and the 4-byte "/set" are cut
// off, the rest is split on '/': a topic of the site ending in 12/out/3/gain/set gives ["12",
// "out", "3", "gain"], and one ending in 12/program/set gives ["12", "program"].
MqttParse ParseMqttCommand(const QString& site, const QByteArray& topic, const QByteArray& payload)
{
    if (topic.size() > kMaxMqttTopic)
        return problem(QStringLiteral("a topic longer than %1 bytes").arg(kMaxMqttTopic));
    if (payload.size() > kMaxMqttPayload)
        return problem(QStringLiteral("%1: a payload longer than %2 bytes").arg(printable(topic)).arg(kMaxMqttPayload));
    const QByteArray prefix = "tolvan16/" + site.toUtf8() + '/';
    const QString where = printable(topic);
    if (!topic.startsWith(prefix) || !topic.endsWith("/set"))
        return problem(QStringLiteral("%1: not a command topic of site %2").arg(where, site));
    const QList<QByteArray> parts = topic.mid(prefix.size(), topic.size() - prefix.size() - 4).split('/');
    MqttCommand c;
    // A missing first segment reads as empty; a negative result from PlainNumber is taken as
    // rejection, here and for the channel and program.
    c.unit = PlainNumber(parts.value(0), 1, 255);
    if (c.unit < 0)
        return problem(QStringLiteral("%1: the unit is 1..255").arg(where));
    if (parts.size() == 2 && parts[1] == "program") {
        // "3", or a choice of the program list: "3: Terrace".
        static const QRegularExpression choice(QStringLiteral("^([0-9]{1,2})(: [ -~]{0,12})?$"));
        const QRegularExpressionMatch m = choice.match(QString::fromLatin1(payload));
        c.program = m.hasMatch() ? PlainNumber(m.captured(1).toLatin1(), 1, 16) : -1;
        if (c.program < 0)
            return problem(QStringLiteral("%1: the program is 1..16, not \"%2\"").arg(where, printable(payload)));
        c.kind = MqttCommand::Kind::Program;
        MqttParse p;
        p.command = c;
        return p;
    }
    // Exactly four segments are needed: unit, in or out, channel, then gain or mute. A topic like
    // 12/foo/3/gain, which the single-level wildcards let through, is refused here.
    if (parts.size() != 4 || (parts[1] != "out" && parts[1] != "in") || (parts[3] != "gain" && parts[3] != "mute"))
        return problem(QStringLiteral("%1: no such command topic").arg(where));
    c.input = parts[1] == "in";
    c.channel = PlainNumber(parts[2], 1, 16);
    if (c.channel < 0)
        return problem(QStringLiteral("%1: the channel is 1..16").arg(where));
    if (parts[3] == "mute") {
        // Case-sensitive: only "ON" and "OFF", the texts MqttMuteText publishes and the discovery
        // switch sends.
        if (payload != "ON" && payload != "OFF")
            return problem(QStringLiteral("%1: a mute is ON or OFF, not \"%2\"").arg(where, printable(payload)));
        c.kind = MqttCommand::Kind::Mute;
        c.muted = payload == "ON";
    } else {
        // An optional sign, up to three integer digits and up to six decimals; no exponent or
        // comma. No range is checked here: "-12.5" and "-999.5" both pass, "1e2" does not.
        static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]{1,3}(\\.[0-9]{1,6})?$"));
        const QString text = QString::fromLatin1(payload);
        if (!decimal.match(text).hasMatch())
            return problem(QStringLiteral("%1: a gain is a number of dB such as -12.5, not \"%2\"")
                               .arg(where, printable(payload)));
        c.kind = MqttCommand::Kind::Gain;
        c.db = text.toDouble();
    }
    MqttParse p;
    p.command = c;
    return p;
}

namespace MqttTopic {
QByteArray server(const QString& site)
{
    return "tolvan16/" + site.toUtf8() + "/server";
}
QByteArray availability(const QString& site, int unit)
{
    return head(site, unit) + "/availability";
}
QByteArray gain(const QString& site, int unit, bool input, int channel)
{
    return head(site, unit) + (input ? "/in/" : "/out/") + QByteArray::number(channel) + "/gain";
}
QByteArray mute(const QString& site, int unit, bool input, int channel)
{
    return head(site, unit) + (input ? "/in/" : "/out/") + QByteArray::number(channel) + "/mute";
}
QByteArray program(const QString& site, int unit)
{
    return head(site, unit) + "/program";
}
QByteArray programName(const QString& site, int unit)
{
    return head(site, unit) + "/program/name";
}
QList<QByteArray> commandFilters(const QString& site)
{
    const QByteArray base = "tolvan16/" + site.toUtf8();
    // The first filter matches the four segments of a channel command, the second a program
    // command. Whatever they let through still goes through ParseMqttCommand.
    return {base + "/+/+/+/+/set", base + "/+/program/set"};
}
} // namespace MqttTopic

QByteArray MqttGainText(double db)
{
    // Always one decimal: -12.5 gives "-12.5" and 0 gives "0.0".
    return QByteArray::number(db, 'f', 1);
}

QByteArray MqttMuteText(bool muted)
{
    return muted ? "ON" : "OFF";
}

// Program 3 named " Terrace " gives "3: Terrace", and a blank name gives "3". The same text serves
// as select option and as published program name, so the two match.
QByteArray MqttProgramChoice(int program, const QString& name)
{
    const QString trimmed = name.trimmed();
    return QByteArray::number(program) + (trimmed.isEmpty() ? QByteArray() : ": " + trimmed.toLatin1());
}

// Builds the retained discovery configs for one unit: per output a volume number and a mute
// switch, per input a gain number and a mute switch in the config category, then a program select
// or its removal, and an online sensor. Each topic is prefix/component/node/object/config.
QList<std::pair<QByteArray, QByteArray>> MqttDiscoveryConfigs(const QString& prefix, const QString& site,
                                                              const QJsonObject& unit)
{
    QList<std::pair<QByteArray, QByteArray>> out;
    const int address = unit.value(QStringLiteral("address")).toInt();
    const QJsonObject configuration = unit.value(QStringLiteral("configuration")).toObject();
    const int inputs = configuration.value(QStringLiteral("inputs")).toInt();
    const int outputs = configuration.value(QStringLiteral("outputs")).toInt();
    const QString model =
        configuration.value(QStringLiteral("model")).toObject().value(QStringLiteral("text")).toString();
    // Unique per site and address; it identifies the device and prefixes every unique_id and
    // object_id.
    const QString node = QStringLiteral("tolvan16_%1_%2").arg(site).arg(address);
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{node}},
        {QStringLiteral("name"), QStringLiteral("TOLVAN16 %1 unit %2").arg(site).arg(address)},
        {QStringLiteral("manufacturer"), QStringLiteral("TOLVAN16")},
        {QStringLiteral("model"), QStringLiteral("Matrix processor %1").arg(model)},
    };
    // Lists both the server topic and the unit's topic; with availability_mode "all", an entity is
    // available only while both say online.
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), QString::fromUtf8(MqttTopic::server(site))}},
        QJsonObject{{QStringLiteral("topic"), QString::fromUtf8(MqttTopic::availability(site, address))}},
    };
    // Available while the server and the unit both are; the unit's own sensor while the server is.
    auto add = [&](const char* component, const QString& object, QJsonObject config, bool unitAvailability = true) {
        config.insert(QStringLiteral("unique_id"), node + QLatin1Char('_') + object);
        config.insert(QStringLiteral("object_id"), node + QLatin1Char('_') + object);
        config.insert(QStringLiteral("device"), device);
        if (unitAvailability) {
            config.insert(QStringLiteral("availability"), availability);
            config.insert(QStringLiteral("availability_mode"), QStringLiteral("all"));
        } else {
            config.insert(QStringLiteral("availability_topic"), QString::fromUtf8(MqttTopic::server(site)));
        }
        // With prefix p, component "number" and object "out3_volume", the topic is
        // p/number/<node>/out3_volume/config.
        out.append({prefix.toUtf8() + '/' + component + '/' + node.toUtf8() + '/' + object.toUtf8() + "/config",
                    json(config)});
    };
    const QJsonArray zones = unit.value(QStringLiteral("zones")).toArray();
    for (int o = 1; o <= outputs; ++o) {
        // An output beyond the zones array, or one without a name, is called "Output n".
        const QString zone =
            zones.at(o - 1).toObject().value(QStringLiteral("name")).toString(QStringLiteral("Output %1").arg(o));
        // Range -40..6 dB in 0.1 steps. The state topic carries MqttGainText's one-decimal text;
        // the command topic is the state topic plus /set, the form ParseMqttCommand reads.
        add("number", QStringLiteral("out%1_volume").arg(o),
            QJsonObject{
                {QStringLiteral("name"), zone + QStringLiteral(" volume")},
                {QStringLiteral("state_topic"), QString::fromUtf8(MqttTopic::gain(site, address, false, o))},
                {QStringLiteral("command_topic"), QString::fromUtf8(MqttTopic::gain(site, address, false, o) + "/set")},
                {QStringLiteral("min"), -40},
                {QStringLiteral("max"), 6},
                {QStringLiteral("step"), 0.1},
                {QStringLiteral("mode"), QStringLiteral("slider")},
                {QStringLiteral("unit_of_measurement"), QStringLiteral("dB")},
                {QStringLiteral("icon"), QStringLiteral("mdi:volume-high")}});
        add("switch", QStringLiteral("out%1_mute").arg(o),
            QJsonObject{
                {QStringLiteral("name"), zone + QStringLiteral(" mute")},
                {QStringLiteral("state_topic"), QString::fromUtf8(MqttTopic::mute(site, address, false, o))},
                {QStringLiteral("command_topic"), QString::fromUtf8(MqttTopic::mute(site, address, false, o) + "/set")},
                {QStringLiteral("payload_on"), QStringLiteral("ON")},
                {QStringLiteral("payload_off"), QStringLiteral("OFF")},
                {QStringLiteral("icon"), QStringLiteral("mdi:volume-off")}});
    }
    for (int i = 1; i <= inputs; ++i) {
        add("number", QStringLiteral("in%1_gain").arg(i),
            QJsonObject{
                {QStringLiteral("name"), QStringLiteral("Input %1 gain").arg(i)},
                {QStringLiteral("state_topic"), QString::fromUtf8(MqttTopic::gain(site, address, true, i))},
                {QStringLiteral("command_topic"), QString::fromUtf8(MqttTopic::gain(site, address, true, i) + "/set")},
                {QStringLiteral("min"), -40},
                {QStringLiteral("max"), 6},
                {QStringLiteral("step"), 0.1},
                {QStringLiteral("mode"), QStringLiteral("slider")},
                {QStringLiteral("unit_of_measurement"), QStringLiteral("dB")},
                {QStringLiteral("entity_category"), QStringLiteral("config")}});
        add("switch", QStringLiteral("in%1_mute").arg(i),
            QJsonObject{
                {QStringLiteral("name"), QStringLiteral("Input %1 mute").arg(i)},
                {QStringLiteral("state_topic"), QString::fromUtf8(MqttTopic::mute(site, address, true, i))},
                {QStringLiteral("command_topic"), QString::fromUtf8(MqttTopic::mute(site, address, true, i) + "/set")},
                {QStringLiteral("payload_on"), QStringLiteral("ON")},
                {QStringLiteral("payload_off"), QStringLiteral("OFF")},
                {QStringLiteral("entity_category"), QStringLiteral("config")}});
    }
    QJsonArray options;
    for (const QJsonValue v : unit.value(QStringLiteral("programs")).toArray()) {
        const QJsonObject p = v.toObject();
        // Only programs in state "in-use" become options, in MqttProgramChoice's text, so they
        // match the published program name.
        if (p.value(QStringLiteral("state")).toString() == QLatin1String("in-use"))
            options.append(QString::fromLatin1(MqttProgramChoice(p.value(QStringLiteral("program")).toInt(),
                                                                 p.value(QStringLiteral("name")).toString())));
    }
    // The same topic add builds for component "select" and object "program", so the empty payload
    // below reaches the config it replaces.
    const QByteArray selectTopic = prefix.toUtf8() + "/select/" + node.toUtf8() + "/program/config";
    if (!options.isEmpty()) {
        add("select", QStringLiteral("program"),
            QJsonObject{
                {QStringLiteral("name"), QStringLiteral("Program")},
                {QStringLiteral("state_topic"), QString::fromUtf8(MqttTopic::programName(site, address))},
                {QStringLiteral("command_topic"), QString::fromUtf8(MqttTopic::program(site, address) + "/set")},
                {QStringLiteral("options"), options},
                {QStringLiteral("icon"), QStringLiteral("mdi:playlist-play")}});
    } else {
        // No program in use (or the names not read yet): an empty retained config removes the select.
        out.append({selectTopic, QByteArray()});
    }
    // Follows only the server's availability: tied to the unit's own availability, it could never
    // show the unit offline.
    add("binary_sensor", QStringLiteral("online"),
        QJsonObject{{QStringLiteral("name"), QStringLiteral("Online")},
                    {QStringLiteral("state_topic"), QString::fromUtf8(MqttTopic::availability(site, address))},
                    {QStringLiteral("payload_on"), QStringLiteral("online")},
                    {QStringLiteral("payload_off"), QStringLiteral("offline")},
                    {QStringLiteral("device_class"), QStringLiteral("connectivity")},
                    {QStringLiteral("entity_category"), QStringLiteral("diagnostic")}},
        false);
    return out;
}
