/*
 * Turns a changed parameter into the dotted path of the settings member it touches, and cuts from
 * a full settings object an excerpt holding only the members that a set of changed parameters
 * touch. memberPath gives the part below a channel's item, and SettingsKey puts "inputs" or
 * "outputs" and the channel number in front of it. SettingsExcerpt follows the same path into the
 * settings JSON, merging every parameter of one channel into a single item. For example, a gain
 * change on output 3 is keyed "outputs.3.gain", and its excerpt is
 * {"outputs":[{"output":3,"gain":...}]}.
 */
#include "server/SettingsPaths.h"

#include "model/MatrixParameters.h"

#include <QJsonArray>
#include <map>

namespace {

using K = ParameterKind;

// Picks the dynamics block from the field number; any field not listed under the compressor or the
// limiter is taken as the noise gate.
const char* dynamicsBlock(int field)
{
    switch (field) {
    case DynamicsBlock::CompressorSwitch:
    case DynamicsBlock::CompressorAttack:
    case DynamicsBlock::CompressorRelease:
    case DynamicsBlock::CompressorThreshold:
    case DynamicsBlock::CompressorRatio:
    case DynamicsBlock::CompressorBoost: return "compressor";
    case DynamicsBlock::LimiterSwitch:
    case DynamicsBlock::LimiterAttack:
    case DynamicsBlock::LimiterRelease:
    case DynamicsBlock::LimiterThreshold:
    case DynamicsBlock::LimiterHold: return "limiter";
    default: return "noiseGate";
    }
}

// The member name inside the block: switch, attack and release share names across blocks, and any
// field not listed here is named threshold.
const char* dynamicsMember(int field)
{
    switch (field) {
    case DynamicsBlock::CompressorSwitch:
    case DynamicsBlock::LimiterSwitch: return "switch";
    case DynamicsBlock::CompressorAttack:
    case DynamicsBlock::LimiterAttack:
    case DynamicsBlock::GateAttack: return "attack";
    case DynamicsBlock::CompressorRelease:
    case DynamicsBlock::LimiterRelease:
    case DynamicsBlock::GateRelease: return "release";
    case DynamicsBlock::CompressorRatio: return "ratio";
    case DynamicsBlock::CompressorBoost: return "boost";
    case DynamicsBlock::LimiterHold: return "hold";
    default: return "threshold";
    }
}

// The member path below the channel's item.
QStringList memberPath(ParameterId id)
{
    // A channel's level and its mute both map to the one gain member, so they share a key. For
    // crosspoints and bands, id.index is the list number; for dynamics, it is the field.
    switch (id.kind) {
    case K::InputLevel:
    case K::InputMute:
    case K::OutputLevel:
    case K::OutputMute: return {QStringLiteral("gain")};
    case K::CrosspointLevel:
    case K::CrosspointMute: return {QStringLiteral("crosspoints"), QString::number(id.index)};
    case K::Polarity: return {QStringLiteral("polarity")};
    case K::Delay: return {QStringLiteral("delay")};
    case K::HighPassFrequency:
    case K::HighPassType: return {QStringLiteral("crossover"), QStringLiteral("highPass")};
    case K::LowPassFrequency:
    case K::LowPassType: return {QStringLiteral("crossover"), QStringLiteral("lowPass")};
    case K::PeqFrequency:
    case K::PeqGain:
    case K::PeqQ:
    case K::PeqType:
    case K::PeqBypass: return {QStringLiteral("bands"), QString::number(id.index)};
    case K::Dynamics:
        return {QStringLiteral("dynamics"), QLatin1String(dynamicsBlock(id.index)),
                QLatin1String(dynamicsMember(id.index))};
    }
    // An empty path makes SettingsKey stop at the channel, and makes SettingsExcerpt keep only the
    // channel number.
    return {};
}

QJsonObject item(const QJsonObject& settings, bool input, int channel)
{
    const QJsonArray list = settings.value(input ? QStringLiteral("inputs") : QStringLiteral("outputs")).toArray();
    // Channels count from 1; a channel out of range gives an empty item, so every lookup in it
    // yields an undefined value.
    return channel >= 1 && channel <= list.size() ? list.at(channel - 1).toObject() : QJsonObject();
}

} // namespace

QString SettingsKey(ParameterId id)
{
    // Example: band 4 of input 2's equaliser gives "inputs.2.bands.4", whichever of its frequency,
    // gain, Q, type or bypass changed.
    QStringList parts{id.isInput() ? QStringLiteral("inputs") : QStringLiteral("outputs"), QString::number(id.channel)};
    parts += memberPath(id);
    return parts.join(QLatin1Char('.'));
}

QJsonObject SettingsExcerpt(const QJsonObject& settings, const std::vector<ParameterId>& ids)
{
    // channel -> the item being built, for inputs and for outputs
    std::map<int, QJsonObject> inputs, outputs;
    // Parameters of the same channel merge into one target item; the maps keep channels in
    // ascending order for the lists built at the end.
    for (const ParameterId& id : ids) {
        const bool input = id.isInput();
        const QJsonObject source = item(settings, input, id.channel);
        QJsonObject& target = (input ? inputs : outputs)[id.channel];
        // Each item carries its own channel number, so a client can tell which channel an excerpt
        // item belongs to.
        target.insert(input ? QStringLiteral("input") : QStringLiteral("output"), int(id.channel));
        const QStringList path = memberPath(id);
        if (path.isEmpty())
            continue;
        if (path.size() == 2 && (path[0] == QLatin1String("crosspoints") || path[0] == QLatin1String("bands"))) {
            // A list item, picked by its number: keep the others already taken.
            const int n = path[1].toInt();
            // The source entry is taken by position n−1. An entry whose "input" (for crosspoints)
            // or "band" (for bands) already equals n is not appended again, so two parameters of
            // crosspoint 5 add only one entry.
            const QJsonValue entry = source.value(path[0]).toArray().at(n - 1);
            QJsonArray list = target.value(path[0]).toArray();
            const char* pickKey = path[0] == QLatin1String("crosspoints") ? "input" : "band";
            bool present = false;
            for (const QJsonValue v : list)
                present = present || v.toObject().value(QLatin1String(pickKey)).toInt() == n;
            if (!present)
                list.append(entry);
            target.insert(path[0], list);
            continue;
        }
        // A member at depth 1..3, copied whole.
        if (path.size() == 1) {
            target.insert(path[0], source.value(path[0]));
        } else if (path.size() == 2) {
            QJsonObject outer = target.value(path[0]).toObject();
            outer.insert(path[1], source.value(path[0]).toObject().value(path[1]));
            target.insert(path[0], outer);
        } else {
            // QJsonObject values come out as copies, so each level is edited and then inserted
            // back, from the innermost level outwards.
            QJsonObject outer = target.value(path[0]).toObject();
            QJsonObject middle = outer.value(path[1]).toObject();
            middle.insert(path[2], source.value(path[0]).toObject().value(path[1]).toObject().value(path[2]));
            outer.insert(path[1], middle);
            target.insert(path[0], outer);
        }
    }
    QJsonObject doc;
    // Only a side that has changes appears in the excerpt.
    if (!inputs.empty()) {
        QJsonArray list;
        for (const auto& [channel, o] : inputs)
            list.append(o);
        doc.insert(QStringLiteral("inputs"), list);
    }
    if (!outputs.empty()) {
        QJsonArray list;
        for (const auto& [channel, o] : outputs)
            list.append(o);
        doc.insert(QStringLiteral("outputs"), list);
    }
    return doc;
}
