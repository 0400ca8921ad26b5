/*
 * Turns a matrix image into a JSON description of a preset: its configuration, name, sixteen
 * inputs, and sixteen outputs with crosspoints, crossover, five EQ bands, delay, polarity and
 * dynamics. Every setting has the same shape from coded(): its raw code plus display text. The
 * image is decoded once, then copied and normalized. Codes always come from the decoded values,
 * while crossover and EQ texts come from the normalized copy, so a code the normalizer changes
 * still reports its stored value next to the text it is shown as.
 */
#include "cli/PresetJson.h"

#include "cli/CliOptions.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/MatrixTexts.h"
#include "model/ValueCodes.h"

#include <QJsonArray>

namespace {

QJsonObject coded(int code, const QString& text)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("text"), text}};
}

// Adds a muted flag beside the level's code and dB text.
QJsonObject level(LevelWord word)
{
    QJsonObject o = coded(word, LevelDbText(word));
    o.insert(QStringLiteral("muted"), IsMutedWord(word));
    return o;
}

// Any code other than kDynamicsInCircuit reads as bypassed.
QJsonObject inCircuitSwitch(std::uint8_t code)
{
    return coded(code, code == kDynamicsInCircuit ? QStringLiteral("in circuit") : QStringLiteral("bypassed"));
}

// Stored codes and normalized codes come in separately; only the texts use the normalized ones.
QJsonObject filter(int frequencyCode, int shownFrequency, int typeCode, int shownType)
{
    return QJsonObject{
        {QStringLiteral("frequency"), coded(frequencyCode, CrossoverFrequencyText(shownFrequency))},
        {QStringLiteral("type"), coded(typeCode, FilterTypeText(shownType))},
    };
}

// Compressor and limiter carry an in-circuit switch while the noise gate has none; AttackText and
// ReleaseText serve more than one block.
QJsonObject dynamicsJson(const DynamicsBlock& d)
{
    using F = DynamicsBlock;
    const QJsonObject compressor{
        {QStringLiteral("switch"), inCircuitSwitch(d[F::CompressorSwitch])},
        {QStringLiteral("attack"), coded(d[F::CompressorAttack], AttackText(d[F::CompressorAttack]))},
        {QStringLiteral("release"), coded(d[F::CompressorRelease], ReleaseText(d[F::CompressorRelease]))},
        {QStringLiteral("threshold"),
         coded(d[F::CompressorThreshold], CompressorThresholdText(d[F::CompressorThreshold]))},
        {QStringLiteral("ratio"), coded(d[F::CompressorRatio], CompressorRatioText(d[F::CompressorRatio]))},
        {QStringLiteral("boost"), coded(d[F::CompressorBoost], CompressorBoostText(d[F::CompressorBoost]))},
    };
    const QJsonObject limiter{
        {QStringLiteral("switch"), inCircuitSwitch(d[F::LimiterSwitch])},
        {QStringLiteral("attack"), coded(d[F::LimiterAttack], LimiterAttackText(d[F::LimiterAttack]))},
        {QStringLiteral("release"), coded(d[F::LimiterRelease], ReleaseText(d[F::LimiterRelease]))},
        {QStringLiteral("threshold"), coded(d[F::LimiterThreshold], LimiterThresholdText(d[F::LimiterThreshold]))},
        {QStringLiteral("hold"), coded(d[F::LimiterHold], LimiterHoldText(d[F::LimiterHold]))},
    };
    const QJsonObject gate{
        {QStringLiteral("attack"), coded(d[F::GateAttack], AttackText(d[F::GateAttack]))},
        {QStringLiteral("release"), coded(d[F::GateRelease], ReleaseText(d[F::GateRelease]))},
        {QStringLiteral("threshold"), coded(d[F::GateThreshold], GateThresholdText(d[F::GateThreshold]))},
    };
    return QJsonObject{
        {QStringLiteral("compressor"), compressor},
        {QStringLiteral("limiter"), limiter},
        {QStringLiteral("noiseGate"), gate},
    };
}

} // namespace

QJsonObject PresetJson(const MatrixImage& image)
{
    MatrixParameters decoded;
    ApplyMatrixImage(image, decoded);
    MatrixParameters shown = decoded;
    NormalizeMatrixParameters(shown);

    // Model and the input and output counts are read straight from image bytes, not from the
    // decoded parameters.
    const int modelCode = image[kImageModelOffset];
    const QJsonObject configuration{
        {QStringLiteral("model"), coded(modelCode, CliOptions::modelText(modelCode))},
        {QStringLiteral("inputs"), image[kImageInputCountOffset]},
        {QStringLiteral("outputs"), image[kImageOutputCountOffset]},
    };
    QString name;
    // Exactly kImageNameLength bytes become Latin-1 characters, padding included; nothing is
    // trimmed.
    for (int i = 0; i < kImageNameLength; ++i)
        name += QChar::fromLatin1(char(image[std::size_t(kImageNameOffset + i)]));

    QJsonArray inputs;
    // Channels run 1 to 16 whatever the image's input and output counts, so a smaller
    // configuration still lists all sixteen.
    for (std::size_t i = 1; i <= 16; ++i) {
        inputs.append(
            QJsonObject{{QStringLiteral("input"), int(i)}, {QStringLiteral("gain"), level(decoded.inputGain[i])}});
    }

    QJsonArray outputs;
    for (std::size_t o = 1; o <= 16; ++o) {
        QJsonArray crosspoints;
        for (std::size_t i = 1; i <= 16; ++i) {
            crosspoints.append(QJsonObject{{QStringLiteral("input"), int(i)},
                                           {QStringLiteral("gain"), level(decoded.crosspoint[o][i])}});
        }
        const CrossoverSettings& x = decoded.crossover[o];
        const CrossoverSettings& xs = shown.crossover[o];
        const QJsonObject crossover{
            {QStringLiteral("highPass"),
             filter(x.highPassFrequency, xs.highPassFrequency, x.highPassType, xs.highPassType)},
            {QStringLiteral("lowPass"), filter(x.lowPassFrequency, xs.lowPassFrequency, x.lowPassType, xs.lowPassType)},
        };
        QJsonArray bands;
        for (std::size_t b = 1; b <= 5; ++b) {
            const PeqBand& band = decoded.peq[o][b];
            const PeqBand& bs = shown.peq[o][b];
            // A flags value above 0x7F, with its high bit set, reads as bypassed: 0x80 is
            // bypassed, 0x7F is active.
            bands.append(QJsonObject{
                {QStringLiteral("band"), int(b)},
                {QStringLiteral("frequency"),
                 coded(band.frequency, PeqFrequencyText(bs.frequency) + QStringLiteral("Hz"))},
                {QStringLiteral("gain"), coded(band.gain, PeqGainText(bs.gain))},
                {QStringLiteral("q"), coded(band.q, QLabelText(bs.q))},
                {QStringLiteral("type"), coded(band.type, PeqTypeText(bs.type))},
                {QStringLiteral("bypass"),
                 coded(band.flags, band.flags > 0x7F ? QStringLiteral("bypassed") : QStringLiteral("active"))},
            });
        }
        // One delay code gets three texts: milliseconds as the main text, plus metres and feet.
        const int delay = decoded.delay[o];
        QJsonObject delayJson = coded(delay, DelayMsText(delay));
        delayJson.insert(QStringLiteral("metres"), DelayMetresText(delay));
        delayJson.insert(QStringLiteral("feet"), DelayFeetText(delay));
        // Any polarity code other than kPolarityInverted reads as normal.
        const int polarity = decoded.polarity[o];

        outputs.append(QJsonObject{
            {QStringLiteral("output"), int(o)},
            {QStringLiteral("gain"), level(decoded.outputGain[o])},
            {QStringLiteral("polarity"),
             coded(polarity, polarity == kPolarityInverted ? QStringLiteral("inverted") : QStringLiteral("normal"))},
            {QStringLiteral("delay"), delayJson},
            {QStringLiteral("crosspoints"), crosspoints},
            {QStringLiteral("crossover"), crossover},
            {QStringLiteral("bands"), bands},
            {QStringLiteral("dynamics"), dynamicsJson(decoded.dynamics[o])},
        });
    }

    // The model and channel counts appear only under configuration, not at the top level.
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("configuration"), configuration},
        {QStringLiteral("inputs"), inputs},
        {QStringLiteral("outputs"), outputs},
    };
}
