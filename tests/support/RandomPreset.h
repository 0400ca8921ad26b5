/*
 * Builds a full preset image for tests with each parameter drawn at random within its range. It
 * then encodes the image with BuildMatrixImage and overwrites the name with random printable
 * characters. Every value comes from the caller's generator in one fixed order, so the same seed
 * and model code reproduce the same image. Reordering or adding a draw changes the presets that
 * every seeded test sees.
 */
#pragma once
// Presets with every value drawn at random from its valid range, as a designer or a unit could
// have written them. A fixed seed gives the same presets on every run. Tests only.
#include "model/DeviceModel.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/MatrixTables.h"
#include "model/ValueCodes.h"

#include <cstring>
#include <random>

inline MatrixImage RandomValidPreset(std::mt19937& rng, int modelCode = 0)
{
    // Both bounds are inclusive, as with std::uniform_int_distribution, so pick(0, 1) is a coin
    // toss.
    auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    // Each call draws a code in the level range plus a random true or false for MakeLevelWord's
    // second argument.
    auto level = [&] { return MakeLevelWord(pick(kLevelCodeMin, kLevelCodeMax), pick(0, 1) == 1); };
    MatrixParameters p;
    // Slot 0 of each array keeps its default value, because channels run from 1 to kChannelCount.
    for (std::size_t i = 1; i <= kChannelCount; ++i)
        p.inputGain[i] = level();
    for (std::size_t o = 1; o <= kChannelCount; ++o) {
        for (std::size_t i = 1; i <= kChannelCount; ++i)
            p.crosspoint[o][i] = level();
        p.outputGain[o] = level();
        p.delay[o] = std::uint16_t(pick(0, kDelayCodeMax));
        p.polarity[o] = pick(0, 1) ? kPolarityInverted : kPolarityNormal;
        CrossoverSettings& x = p.crossover[o];
        x.highPassFrequency = pick(0, 383);
        x.lowPassFrequency = pick(65, kFrequencyScaleSize - 1);
        x.highPassType = pick(0, kFilterTypeCount);
        x.lowPassType = pick(0, kFilterTypeCount);
        for (std::size_t b = 1; b <= kBandCount; ++b) {
            PeqBand& band = p.peq[o][b];
            band.frequency = pick(0, kPeqFrequencyCount - 1);
            band.gain = pick(kPeqGainMin, kPeqGainMax);
            band.q = std::uint8_t(pick(0, kQLabelCount - 1));
            band.type = std::uint8_t(pick(0, 3));
            band.flags = pick(0, 1) ? kBandBypassed : 0;
        }
        using F = DynamicsBlock;
        DynamicsBlock& d = p.dynamics[o];
        d[F::CompressorSwitch] = pick(0, 1) ? kDynamicsInCircuit : 0;
        d[F::LimiterSwitch] = pick(0, 1) ? kDynamicsInCircuit : 0;
        // These eight fields all take an index drawn from 0 to kDynamicsTableSize - 1.
        for (int f : {F::CompressorAttack, F::CompressorRelease, F::CompressorRatio, F::LimiterAttack,
                      F::LimiterRelease, F::LimiterThreshold, F::GateAttack, F::GateRelease})
            d[f] = std::uint8_t(pick(0, kDynamicsTableSize - 1));
        d[F::CompressorThreshold] = std::uint8_t(pick(0, kCompressorThresholdCount - 1));
        d[F::CompressorBoost] = std::uint8_t(pick(0, 3));
        d[F::LimiterHold] = std::uint8_t(pick(0, 8));
        d[F::GateThreshold] = std::uint8_t(pick(0, 28));
    }
    // With modelCode 0 the model is drawn too, from codes 3 to 11. This draw comes after every
    // parameter draw, so it does not shift the earlier values.
    MatrixImage image = BuildMatrixImage(p, DeviceModel::fromCode(modelCode ? modelCode : pick(3, 11)));
    // The name is written after encoding. It replaces whatever the builder put at kImageNameOffset
    // with bytes from the printable ASCII range 0x20 to 0x7E.
    for (int k = 0; k < kImageNameLength; ++k)
        image[std::size_t(kImageNameOffset + k)] = std::uint8_t(pick(0x20, 0x7E));
    return image;
}
