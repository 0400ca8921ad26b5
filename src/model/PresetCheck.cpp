/*
 * Lists the values of a preset image that the editor's scales and tables do not hold, one text
 * line per value. The name, model code and channel counts are read straight from the image bytes.
 * Everything else is first decoded into a fresh MatrixParameters with ApplyMatrixImage and checked
 * there. The exception is a PEQ band's type, which is read from its raw byte with bit 7 masked
 * off. Each line is prefixed with the member path PresetJson uses, so a reported problem can be
 * found in the exported JSON under the same name.
 */
#include "model/PresetCheck.h"

#include "model/DeviceModel.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/MatrixTables.h"
#include "model/ValueCodes.h"

namespace {

// Gathers problem lines. A check appends at most one line and never stops the run, so one image
// can yield many lines.
class Checker {
public:
    QStringList problems;

    // Both bounds are inclusive: range("x", 900, 480, 720) appends "x: code 900 is outside
    // 480..720", while 480 and 720 pass.
    void range(const QString& what, int code, int low, int high)
    {
        if (code < low || code > high)
            problems << QStringLiteral("%1: code %2 is outside %3..%4").arg(what).arg(code).arg(low).arg(high);
    }
    // Only the code LevelCodeOf takes out of the word is judged against
    // kLevelCodeMin..kLevelCodeMax; the rest of the word is not checked here.
    void level(const QString& what, LevelWord word)
    {
        const int code = LevelCodeOf(word);
        if (code < kLevelCodeMin || code > kLevelCodeMax) {
            problems << QStringLiteral("%1: level code %2 is outside %3..%4")
                            .arg(what)
                            .arg(code)
                            .arg(kLevelCodeMin)
                            .arg(kLevelCodeMax);
        }
    }
    // Only 0x00 and 0x80 pass; a byte of 1 gives "code 1 is neither 0 nor 128".
    void switchByte(const QString& what, int code)
    {
        if (code != 0x00 && code != 0x80)
            problems << QStringLiteral("%1: code %2 is neither 0 nor 128").arg(what).arg(code);
    }
};

} // namespace

QStringList PresetImageProblems(const MatrixImage& image)
{
    Checker c;
    // The loop breaks at the first byte outside 0x20..0x7E, so a bad name yields one line, naming
    // the position counted from 1.
    for (int k = 0; k < kImageNameLength; ++k) {
        const int ch = image[std::size_t(kImageNameOffset + k)];
        if (ch < 0x20 || ch > 0x7E) {
            c.problems << QStringLiteral("name: character %1 is byte %2, not a printable character").arg(k + 1).arg(ch);
            break;
        }
    }
    const int model = image[kImageModelOffset];
    c.range(QStringLiteral("configuration.model"), model, 3, 11);
    // DeviceModel::fromCode is called only with a code that passed the range check. Outside 3..11
    // only that range line is added, and the channel counts go unchecked.
    if (model >= 3 && model <= 11) {
        const DeviceModel m = DeviceModel::fromCode(model);
        if (image[kImageInputCountOffset] != m.inputs)
            c.problems << QStringLiteral("configuration.inputs: %1 does not belong to configuration %2, which has %3")
                              .arg(image[kImageInputCountOffset])
                              .arg(model)
                              .arg(m.inputs);
        if (image[kImageOutputCountOffset] != m.outputs)
            c.problems << QStringLiteral("configuration.outputs: %1 does not belong to configuration %2, which has %3")
                              .arg(image[kImageOutputCountOffset])
                              .arg(model)
                              .arg(m.outputs);
    }

    // Every channel up to kChannelCount is checked, not only those of the configuration, so codes
    // in unused channels must also be in range.
    MatrixParameters p;
    ApplyMatrixImage(image, p);
    for (std::size_t i = 1; i <= kChannelCount; ++i)
        c.level(QStringLiteral("inputs[%1].gain").arg(i), p.inputGain[i]);
    for (std::size_t o = 1; o <= kChannelCount; ++o) {
        const QString op = QStringLiteral("outputs[%1].").arg(o);
        c.level(op + QStringLiteral("gain"), p.outputGain[o]);
        c.switchByte(op + QStringLiteral("polarity"), p.polarity[o]);
        c.range(op + QStringLiteral("delay"), p.delay[o], 0, kDelayCodeMax);
        for (std::size_t i = 1; i <= kChannelCount; ++i)
            c.level(op + QStringLiteral("crosspoints[%1].gain").arg(i), p.crosspoint[o][i]);
        const CrossoverSettings& x = p.crossover[o];
        // The two filters differ: the high-pass frequency may be 0..383, while the low-pass
        // frequency must be at least 65 and reach the top of the frequency scale. Both types are
        // allowed up to kFilterTypeCount itself.
        c.range(op + QStringLiteral("crossover.highPass.frequency"), x.highPassFrequency, 0, 383);
        c.range(op + QStringLiteral("crossover.highPass.type"), x.highPassType, 0, kFilterTypeCount);
        c.range(op + QStringLiteral("crossover.lowPass.frequency"), x.lowPassFrequency, 65, kFrequencyScaleSize - 1);
        c.range(op + QStringLiteral("crossover.lowPass.type"), x.lowPassType, 0, kFilterTypeCount);
        for (std::size_t b = 1; b <= kBandCount; ++b) {
            const QString bp = op + QStringLiteral("bands[%1].").arg(b);
            const PeqBand& band = p.peq[o][b];
            c.range(bp + QStringLiteral("frequency"), band.frequency, 0, kPeqFrequencyCount - 1);
            c.range(bp + QStringLiteral("gain"), band.gain, kPeqGainMin, kPeqGainMax);
            c.range(bp + QStringLiteral("q"), band.q, 0, kQLabelCount - 1);
            // The type byte holds the bypass bit and the type; bits 3..6 are never set.
            const int typeByte =
                image[std::size_t(ImageBlockOffset(int(o)) + kBlockFirstBand + kBlockBandSize * (int(b) - 1) + 5)] &
                0x7F;
            c.range(bp + QStringLiteral("type"), typeByte, 0, int(PeqTypeNames.size()) - 1);
        }

        using F = DynamicsBlock;
        const DynamicsBlock& d = p.dynamics[o];
        const QString dp = op + QStringLiteral("dynamics.");
        // Attack and release codes index tables of kDynamicsTableSize entries, so the highest
        // valid code is one less.
        const int tableTop = kDynamicsTableSize - 1;
        c.switchByte(dp + QStringLiteral("compressor.switch"), d[F::CompressorSwitch]);
        c.range(dp + QStringLiteral("compressor.attack"), d[F::CompressorAttack], 0, tableTop);
        c.range(dp + QStringLiteral("compressor.release"), d[F::CompressorRelease], 0, tableTop);
        c.range(dp + QStringLiteral("compressor.threshold"), d[F::CompressorThreshold], 0,
                kCompressorThresholdCount - 1);
        // Ratio and limiter threshold are only held to 0..127; the other dynamics codes are
        // bounded by the size of their text tables.
        c.range(dp + QStringLiteral("compressor.ratio"), d[F::CompressorRatio], 0, 127);
        c.range(dp + QStringLiteral("compressor.boost"), d[F::CompressorBoost], 0,
                int(CompressorBoostTexts.size()) - 1);
        c.switchByte(dp + QStringLiteral("limiter.switch"), d[F::LimiterSwitch]);
        c.range(dp + QStringLiteral("limiter.attack"), d[F::LimiterAttack], 0, tableTop);
        c.range(dp + QStringLiteral("limiter.release"), d[F::LimiterRelease], 0, tableTop);
        c.range(dp + QStringLiteral("limiter.threshold"), d[F::LimiterThreshold], 0, 127);
        c.range(dp + QStringLiteral("limiter.hold"), d[F::LimiterHold], 0, int(LimiterHoldTexts.size()) - 1);
        c.range(dp + QStringLiteral("noiseGate.attack"), d[F::GateAttack], 0, tableTop);
        c.range(dp + QStringLiteral("noiseGate.release"), d[F::GateRelease], 0, tableTop);
        c.range(dp + QStringLiteral("noiseGate.threshold"), d[F::GateThreshold], 0, int(GateThresholdTexts.size()) - 1);
    }
    // An empty list means every checked value is in range.
    return c.problems;
}
