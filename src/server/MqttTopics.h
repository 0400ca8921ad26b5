#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

// The MQTT topics of tolvan16d for one site (a server's part of the topic tree), what their
// payloads say, and the discovery configurations that make every unit a device in a home
// automation system. Pure functions.
//
// State, published retained:
//   tolvan16/SITE/server                   "online" / "offline" (the server; its last will)
//   tolvan16/SITE/UNIT/availability        "online" / "offline"
//   tolvan16/SITE/UNIT/out/N/gain          the gain in dB as text, "-12.5"
//   tolvan16/SITE/UNIT/out/N/mute          "ON" / "OFF"
//   tolvan16/SITE/UNIT/in/N/gain, .../in/N/mute
//   tolvan16/SITE/UNIT/program             the number of the program last recalled, "3"
//   tolvan16/SITE/UNIT/program/name        the same as a choice of the program list, "3: Terrace"
// Commands: the same topics of a gain, a mute and the program with "/set" appended. A gain takes
// a decimal number ("-12.5"), a mute "ON" or "OFF", the program its number or its choice.
struct MqttCommand {
    enum class Kind { Gain, Mute, Program };
    Kind kind = Kind::Gain;
    int unit = 0;
    bool input = false;
    int channel = 0;
    double db = 0;
    bool muted = false;
    int program = 0;
};

struct MqttParse {
    std::optional<MqttCommand> command;
    QString problem;
};

constexpr int kMaxMqttTopic = 128;
constexpr int kMaxMqttPayload = 64;

// A command from `topic` and `payload`, or the problem in words (a topic of another form, a unit
// 1..255 or channel 1..16 that is not written plainly, a payload over kMaxMqttPayload bytes or of
// another form). The gain's range is the server's check, not this one's.
MqttParse ParseMqttCommand(const QString& site, const QByteArray& topic, const QByteArray& payload);

namespace MqttTopic {
QByteArray server(const QString& site);
QByteArray availability(const QString& site, int unit);
QByteArray gain(const QString& site, int unit, bool input, int channel);
QByteArray mute(const QString& site, int unit, bool input, int channel);
QByteArray program(const QString& site, int unit);
QByteArray programName(const QString& site, int unit);
// What the server subscribes to: every command of its site.
QList<QByteArray> commandFilters(const QString& site);
} // namespace MqttTopic

// Payloads.
QByteArray MqttGainText(double db);
QByteArray MqttMuteText(bool muted);
// The choice of program `program` in the program list: "3: Terrace", or "3" without a name.
QByteArray MqttProgramChoice(int program, const QString& name);

// The retained discovery configurations of one unit (its entry of GET /api/v1/units: address,
// configuration, programs, zones) under `prefix`: a device with a number per output volume and per
// input gain, a switch per mute, a select of the programs in use (when there is one), and an
// availability sensor. Topic and JSON payload, in a fixed order.
QList<std::pair<QByteArray, QByteArray>> MqttDiscoveryConfigs(const QString& prefix, const QString& site,
                                                              const QJsonObject& unit);
