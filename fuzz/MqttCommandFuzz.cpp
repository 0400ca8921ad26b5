// libFuzzer target: any topic and payload on the server's command topics, read as an MQTT command
// of tolvan16d. It must never fail, and whatever it takes must be a command the server can act on:
// a unit and channel in range, a finite gain, a program 1..16; anything else is refused with a
// reason.
#include "server/MqttTopics.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte is the topic's length; the topic, then the payload, follow.
    const std::size_t topicSize = std::min<std::size_t>(data[0], size - 1);
    const QByteArray topic(reinterpret_cast<const char*>(data + 1), qsizetype(topicSize));
    const QByteArray payload(reinterpret_cast<const char*>(data + 1 + topicSize), qsizetype(size - 1 - topicSize));
    const MqttParse parse = ParseMqttCommand(QStringLiteral("hall"), topic, payload);
    if (!parse.command) {
        if (parse.problem.isEmpty())
            std::abort();
        return 0;
    }
    const MqttCommand& c = *parse.command;
    if (!topic.startsWith("tolvan16/hall/") || !topic.endsWith("/set") || c.unit < 1 || c.unit > 255)
        std::abort();
    switch (c.kind) {
    case MqttCommand::Kind::Gain:
        if (!std::isfinite(c.db) || c.channel < 1 || c.channel > 16)
            std::abort();
        break;
    case MqttCommand::Kind::Mute:
        if (c.channel < 1 || c.channel > 16 || (payload != "ON" && payload != "OFF"))
            std::abort();
        break;
    case MqttCommand::Kind::Program:
        if (c.program < 1 || c.program > 16)
            std::abort();
        break;
    }
    return 0;
}
