/*
 * Addresses each parameter of a MatrixParameters by a ParameterId of kind, channel and index, and
 * reads or writes it as one integer code. ListParameters fixes the order of the ids for a
 * configuration. CompareParameters walks that list over normalized copies of two parameter sets
 * and keeps the ids whose codes differ. The text functions turn an id into a channel, block and
 * name label and a code into its display text, which DifferenceText joins into one line.
 */
#include "model/ParameterList.h"

#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/MatrixTexts.h"
#include "model/ValueCodes.h"

#include <algorithm>

namespace {

using K = ParameterKind;
using F = DynamicsBlock;

// The channel must be 1..16 for every kind. Crosspoint ids take an input 1..16 as index, PEQ ids a
// band 1..5, and Dynamics ids a DynamicsBlock field up to GateThreshold. Every other kind accepts
// any index, since it does not use it.
bool inRange(ParameterId id)
{
    if (id.channel < 1 || id.channel > 16)
        return false;
    switch (id.kind) {
    case K::CrosspointLevel:
    case K::CrosspointMute: return id.index >= 1 && id.index <= 16;
    case K::PeqFrequency:
    case K::PeqGain:
    case K::PeqQ:
    case K::PeqType:
    case K::PeqBypass: return id.index >= 1 && id.index <= 5;
    case K::Dynamics: return id.index <= F::GateThreshold;
    default: return true;
    }
}

// The level word a level or mute parameter lives in.
const LevelWord* levelWord(const MatrixParameters& p, ParameterId id)
{
    const std::size_t c = id.channel;
    // A level id and its mute id get the same word, and the callers then take either the level
    // bits or bit 15 from it. Kinds with no level word get nullptr, which sends ReadParameter and
    // WriteParameter on to their per-kind switches.
    switch (id.kind) {
    case K::InputLevel:
    case K::InputMute: return &p.inputGain[c];
    case K::CrosspointLevel:
    case K::CrosspointMute: return &p.crosspoint[c][id.index];
    case K::OutputLevel:
    case K::OutputMute: return &p.outputGain[c];
    default: return nullptr;
    }
}

bool isMuteKind(K kind)
{
    return kind == K::InputMute || kind == K::CrosspointMute || kind == K::OutputMute;
}

QString dynamicsName(int field)
{
    switch (field) {
    case F::CompressorSwitch:
    case F::LimiterSwitch: return QStringLiteral("Switch");
    case F::CompressorAttack:
    case F::LimiterAttack:
    case F::GateAttack: return QStringLiteral("Attack");
    case F::CompressorRelease:
    case F::LimiterRelease:
    case F::GateRelease: return QStringLiteral("Release");
    case F::CompressorThreshold:
    case F::LimiterThreshold:
    case F::GateThreshold: return QStringLiteral("Threshold");
    case F::CompressorRatio: return QStringLiteral("Ratio");
    case F::CompressorBoost: return QStringLiteral("Boost");
    case F::LimiterHold: return QStringLiteral("Hold");
    default: return QString();
    }
}

QString dynamicsBlock(int field)
{
    switch (field) {
    case F::CompressorSwitch:
    case F::CompressorAttack:
    case F::CompressorRelease:
    case F::CompressorThreshold:
    case F::CompressorRatio:
    case F::CompressorBoost: return QStringLiteral("Compressor");
    case F::LimiterSwitch:
    case F::LimiterAttack:
    case F::LimiterRelease:
    case F::LimiterThreshold:
    case F::LimiterHold: return QStringLiteral("Limiter");
    default: return QStringLiteral("Noise gate");
    }
}

QString dynamicsValue(int field, int code)
{
    switch (field) {
    case F::CompressorSwitch:
    case F::LimiterSwitch:
        // Only the kDynamicsInCircuit code reads "in circuit"; any other switch byte is shown as
        // "bypassed".
        return code == kDynamicsInCircuit ? QStringLiteral("in circuit") : QStringLiteral("bypassed");
    case F::CompressorAttack:
    case F::GateAttack: return AttackText(code);
    case F::CompressorRelease:
    case F::LimiterRelease:
    case F::GateRelease: return ReleaseText(code);
    case F::CompressorThreshold: return CompressorThresholdText(code);
    case F::CompressorRatio: return CompressorRatioText(code);
    case F::CompressorBoost: return CompressorBoostText(code);
    case F::LimiterAttack: return LimiterAttackText(code);
    case F::LimiterThreshold: return LimiterThresholdText(code);
    case F::LimiterHold: return LimiterHoldText(code);
    case F::GateThreshold: return GateThresholdText(code);
    default: return QString::number(code);
    }
}

// The dynamics fields in the order the Comp/Limit page shows them.
constexpr int kDynamicsOrder[] = {
    F::CompressorSwitch, F::CompressorAttack, F::CompressorRelease, F::CompressorThreshold, F::CompressorRatio,
    F::CompressorBoost,  F::LimiterSwitch,    F::LimiterAttack,     F::LimiterRelease,      F::LimiterThreshold,
    F::LimiterHold,      F::GateAttack,       F::GateRelease,       F::GateThreshold};

ParameterId id(K kind, int channel, int index = 0)
{
    return ParameterId{kind, std::uint8_t(channel), std::uint8_t(index)};
}

} // namespace

int ReadParameter(const MatrixParameters& p, ParameterId id)
{
    // Ids outside inRange read as 0. Level kinds give the level code of the word; mute kinds give
    // 1 when bit 15 is set and 0 otherwise.
    if (!inRange(id))
        return 0;
    if (const LevelWord* word = levelWord(p, id))
        return isMuteKind(id.kind) ? ((*word & kMuteBit) ? 1 : 0) : LevelCodeOf(*word);
    const std::size_t c = id.channel;
    // The band reference is formed for every kind, so its index is capped at 5. That keeps it
    // inside the six-entry band array even for crosspoint or dynamics ids whose index runs higher.
    // Only PEQ kinds use it, with bands 1..5.
    const PeqBand& band = p.peq[c][std::min<std::size_t>(id.index, 5)];
    switch (id.kind) {
    case K::Polarity: return p.polarity[c];
    case K::Delay: return p.delay[c];
    case K::HighPassFrequency: return p.crossover[c].highPassFrequency;
    case K::HighPassType: return p.crossover[c].highPassType;
    case K::LowPassFrequency: return p.crossover[c].lowPassFrequency;
    case K::LowPassType: return p.crossover[c].lowPassType;
    case K::PeqFrequency: return band.frequency;
    case K::PeqGain: return band.gain;
    case K::PeqQ: return band.q;
    case K::PeqType: return band.type;
    case K::PeqBypass: return (band.flags & kBandBypassed) ? 1 : 0;
    case K::Dynamics: return p.dynamics[c][id.index];
    default: return 0;
    }
}

void WriteParameter(MatrixParameters& p, ParameterId id, int code)
{
    if (!inRange(id))
        return;
    if (const LevelWord* shown = levelWord(p, id)) {
        auto* word = const_cast<LevelWord*>(shown);
        // A mute write keeps the level bits and sets bit 15 for any nonzero code. A level write
        // keeps bit 15 and takes only the code's kLevelMask bits, so a mute survives a level
        // change.
        if (isMuteKind(id.kind))
            *word = LevelWord((*word & kLevelMask) | (code ? kMuteBit : 0));
        else
            *word = LevelWord((*word & kMuteBit) | (code & kLevelMask));
        return;
    }
    const std::size_t c = id.channel;
    PeqBand& band = p.peq[c][std::min<std::size_t>(id.index, 5)];
    switch (id.kind) {
    // No code is clamped here. Byte and word fields keep only the bits their cast allows, so a
    // delay code of 70000 is stored as 4464.
    case K::Polarity: p.polarity[c] = std::uint8_t(code); break;
    case K::Delay: p.delay[c] = std::uint16_t(code); break;
    case K::HighPassFrequency: p.crossover[c].highPassFrequency = code; break;
    case K::HighPassType: p.crossover[c].highPassType = code; break;
    case K::LowPassFrequency: p.crossover[c].lowPassFrequency = code; break;
    case K::LowPassType: p.crossover[c].lowPassType = code; break;
    case K::PeqFrequency: band.frequency = code; break;
    case K::PeqGain: band.gain = code; break;
    case K::PeqQ: band.q = std::uint8_t(code); break;
    case K::PeqType: band.type = std::uint8_t(code); break;
    // Only the kBandBypassed bit changes; the band's other flag bits stay.
    case K::PeqBypass: band.flags = std::uint8_t((band.flags & ~kBandBypassed) | (code ? kBandBypassed : 0)); break;
    case K::Dynamics: p.dynamics[c][id.index] = std::uint8_t(code); break;
    default: break;
    }
}

std::vector<ParameterId> ListParameters(int inputs, int outputs)
{
    // Counts outside 0..16 are clamped: with 0 inputs each output's own parameters are still
    // listed, and a count of 20 lists 16 channels.
    inputs = std::clamp(inputs, 0, 16);
    outputs = std::clamp(outputs, 0, 16);
    std::vector<ParameterId> list;
    list.reserve(std::size_t(2 * inputs + outputs * (6 + 2 * inputs + 4 + 25 + 14)));
    // Inputs come first. Then, per output: level, mute, polarity, delay, a level and mute pair per
    // listed input, four crossover ids, five ids for each of the five PEQ bands, and the 14
    // dynamics fields in page order. With 2 inputs and 1 output that gives 4 + 4 + 4 + 4 + 25 + 14
    // = 55 ids.
    for (int i = 1; i <= inputs; ++i) {
        list.push_back(id(K::InputLevel, i));
        list.push_back(id(K::InputMute, i));
    }
    for (int o = 1; o <= outputs; ++o) {
        for (K k : {K::OutputLevel, K::OutputMute, K::Polarity, K::Delay})
            list.push_back(id(k, o));
        for (int i = 1; i <= inputs; ++i) {
            list.push_back(id(K::CrosspointLevel, o, i));
            list.push_back(id(K::CrosspointMute, o, i));
        }
        for (K k : {K::HighPassFrequency, K::HighPassType, K::LowPassFrequency, K::LowPassType})
            list.push_back(id(k, o));
        for (int b = 1; b <= 5; ++b)
            for (K k : {K::PeqFrequency, K::PeqGain, K::PeqQ, K::PeqType, K::PeqBypass})
                list.push_back(id(k, o, b));
        for (int field : kDynamicsOrder)
            list.push_back(id(K::Dynamics, o, field));
    }
    return list;
}

ParameterComparison CompareParameters(const MatrixParameters& here, const DeviceModel& hereModel,
                                      const MatrixParameters& there, const DeviceModel& thereModel)
{
    // Both sides are compared as normalized copies, so codes left out of range compare by what
    // they normalize to, and the callers' parameters stay untouched.
    MatrixParameters a = here;
    MatrixParameters b = there;
    NormalizeMatrixParameters(a);
    NormalizeMatrixParameters(b);
    ParameterComparison result{hereModel, thereModel, {}};
    // The larger configuration on each axis is listed, so a channel that only one side shows is
    // still compared.
    const int inputs = std::max(hereModel.inputs, thereModel.inputs);
    const int outputs = std::max(hereModel.outputs, thereModel.outputs);
    for (ParameterId p : ListParameters(inputs, outputs)) {
        const int x = ReadParameter(a, p);
        const int y = ReadParameter(b, p);
        if (x != y)
            result.differences.push_back({p, x, y});
    }
    return result;
}

ImageParameters DecodeImageParameters(const MatrixImage& image)
{
    ImageParameters decoded;
    // Defaults are set first, so whatever ApplyMatrixImage does not decode holds its default
    // instead of a zero.
    ResetMatrixDefaults(decoded.params);
    ApplyMatrixImage(image, decoded.params);
    // The model comes from the header's model byte, which ApplyMatrixImage does not read.
    decoded.model = DeviceModel::fromCode(image[kImageModelOffset]);
    return decoded;
}

QString ParameterChannelText(ParameterId p)
{
    return (p.isInput() ? QStringLiteral("Input %1") : QStringLiteral("Output %1")).arg(p.channel);
}

QString ParameterBlockText(ParameterId p)
{
    switch (p.kind) {
    case K::InputLevel:
    case K::OutputLevel: return QStringLiteral("Gain");
    case K::InputMute:
    case K::OutputMute: return QStringLiteral("Mute");
    case K::CrosspointLevel:
    case K::CrosspointMute: return QStringLiteral("Matrix");
    case K::Polarity: return QStringLiteral("Polarity");
    case K::Delay: return QStringLiteral("Delay");
    case K::HighPassFrequency:
    case K::HighPassType: return QStringLiteral("High-pass");
    case K::LowPassFrequency:
    case K::LowPassType: return QStringLiteral("Low-pass");
    case K::PeqFrequency:
    case K::PeqGain:
    case K::PeqQ:
    case K::PeqType:
    case K::PeqBypass: return QStringLiteral("PEQ %1").arg(p.index);
    case K::Dynamics: return dynamicsBlock(p.index);
    }
    return QString();
}

QString ParameterNameText(ParameterId p)
{
    switch (p.kind) {
    case K::CrosspointLevel: return QStringLiteral("Input %1").arg(p.index);
    case K::CrosspointMute: return QStringLiteral("Input %1 mute").arg(p.index);
    case K::HighPassFrequency:
    case K::LowPassFrequency:
    case K::PeqFrequency: return QStringLiteral("Frequency");
    case K::HighPassType:
    case K::LowPassType:
    case K::PeqType: return QStringLiteral("Type");
    case K::PeqGain: return QStringLiteral("Gain");
    case K::PeqQ: return QStringLiteral("Q");
    case K::PeqBypass: return QStringLiteral("Bypass");
    case K::Dynamics: return dynamicsName(p.index);
    default: return QString();
    }
}

QString ParameterLabel(ParameterId p)
{
    static const QString dot = QStringLiteral(" \u00b7 ");
    // Joins channel, block and name with a middle dot, e.g. "<channel> · PEQ 2 · Gain". Kinds
    // without a name, such as level, mute, polarity and delay, end after the block.
    QString label = ParameterChannelText(p) + dot + ParameterBlockText(p);
    const QString name = ParameterNameText(p);
    if (!name.isEmpty())
        label += dot + name;
    return label;
}

QString ParameterStepText(ParameterId p, bool withName)
{
    // Words after the channel start small, except the ones written in capitals (PEQ, Q).
    auto word = [](const QString& text) {
        // Lower-cases the first letter unless the word has one letter or a capital second letter.
        // "Gain" becomes "gain" and "High-pass" becomes "high-pass", while "PEQ 2" and "Q" stay as
        // they are.
        if (text.size() > 1 && text.at(1).isUpper())
            return text;
        if (text.size() == 1)
            return text;
        return text.left(1).toLower() + text.mid(1);
    };
    QString step = ParameterChannelText(p);
    const QString block = ParameterBlockText(p);
    const QString name = ParameterNameText(p);
    // Crosspoints read "<channel> matrix input 2", or with the name "<channel> matrix input 2
    // mute". Without the name, a mute id gives the same text as its level id.
    if (p.kind == K::CrosspointLevel || p.kind == K::CrosspointMute)
        return step + QStringLiteral(" matrix ") + (withName ? word(name) : QStringLiteral("input %1").arg(p.index));
    step += QLatin1Char(' ') + word(block);
    if (withName && !name.isEmpty())
        step += QLatin1Char(' ') + word(name);
    return step;
}

QString ParameterValueText(ParameterId p, int code)
{
    switch (p.kind) {
    case K::InputLevel:
    case K::CrosspointLevel:
    // The level code is passed on as a level word; LevelDbText clamps it into the level range.
    case K::OutputLevel: return LevelDbText(LevelWord(code));
    case K::InputMute:
    case K::CrosspointMute:
    case K::OutputMute: return code ? QStringLiteral("muted") : QStringLiteral("on");
    case K::Polarity: return code == kPolarityInverted ? QStringLiteral("inverted") : QStringLiteral("normal");
    case K::Delay: return DelayMsText(code);
    case K::HighPassFrequency:
    case K::LowPassFrequency: return CrossoverFrequencyText(code);
    case K::HighPassType:
    case K::LowPassType: return FilterTypeText(code);
    // PeqFrequencyText already ends in K from 1000 Hz, so 1020 Hz reads "1.02KHz".
    case K::PeqFrequency: return PeqFrequencyText(code) + QStringLiteral("Hz");
    case K::PeqGain: return PeqGainText(code);
    case K::PeqQ: return QLabelText(code);
    case K::PeqType: return PeqTypeText(code);
    case K::PeqBypass: return code ? QStringLiteral("bypassed") : QStringLiteral("active");
    case K::Dynamics: return dynamicsValue(p.index, code);
    }
    return QString::number(code);
}

std::pair<QString, QString> DifferenceValueTexts(const ParameterDifference& d)
{
    QString a = ParameterValueText(d.id, d.here);
    QString b = ParameterValueText(d.id, d.there);
    // Different codes can show the same text: Q codes 0..4 all read "0.4", clamped codes meet at a
    // range end, and unnamed codes give empty text. In that case both codes are appended, e.g.
    // "0.4 (code 1)" against "0.4 (code 3)".
    if (a == b) {
        a += QStringLiteral(" (code %1)").arg(d.here);
        b += QStringLiteral(" (code %1)").arg(d.there);
    }
    return {a, b};
}

QString DifferenceText(const ParameterDifference& d, const QString& here, const QString& there)
{
    const auto [a, b] = DifferenceValueTexts(d);
    // Reads "<label>: <this value> <here>, <other value> <there>", where here and there name the
    // two sides.
    return QStringLiteral("%1: %2 %3, %4 %5").arg(ParameterLabel(d.id), a, here, b, there);
}

QString ConfigurationText(const DeviceModel& model)
{
    // Inputs by outputs, e.g. "4*8" for 4 inputs and 8 outputs.
    return QStringLiteral("%1*%2").arg(model.inputs).arg(model.outputs);
}
