/*
 * Checks how parameters are addressed by kind, channel and index. ReadParameter and WriteParameter
 * reach each one in MatrixParameters, ListParameters lists every one for a configuration,
 * CompareParameters lists differing codes, and label, step and value texts name them. Each listed
 * id is written to show that it reads back and is the only difference found. Further tests cover
 * level and mute as the halves of one word, ids out of range being ignored, the list count per
 * model, codes shown alike counting as equal, and comparison across configurations. A built image
 * is decoded with DecodeImageParameters.
 */
#include "model/ParameterList.h"

#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/ValueCodes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using K = ParameterKind;

// Channel and index are narrowed to uint8; index defaults to 0 for kinds without one.
ParameterId pid(K kind, int channel, int index = 0)
{
    return ParameterId{kind, std::uint8_t(channel), std::uint8_t(index)};
}

MatrixParameters defaults()
{
    MatrixParameters p;
    ResetMatrixDefaults(p);
    return p;
}

// Reduces the differences to (kind, channel, index) so that tests compare sets regardless of
// order.
std::set<std::tuple<int, int, int>> idsOf(const ParameterComparison& c)
{
    std::set<std::tuple<int, int, int>> ids;
    for (const auto& d : c.differences)
        ids.emplace(int(d.id.kind), d.id.channel, d.id.index);
    return ids;
}

} // namespace

TEST(ParameterList, EveryParameterWrittenReadsBackAndTouchesNothingElse)
{
    const DeviceModel model = DeviceModel::fromCode(11);
    for (ParameterId id : ListParameters(16, 16)) {
        MatrixParameters p = defaults();
        const int was = ReadParameter(p, id);
        // A neighbour of the default: inside every kind's range and storage.
        const int value = (id.kind == K::InputMute || id.kind == K::CrosspointMute || id.kind == K::OutputMute ||
                           id.kind == K::PeqBypass)
                              ? 1 - was
                          : was > 0 ? was - 1
                                    : was + 1;
        // For example, a code of 600 becomes 599 and a code of 0 becomes 1.
        WriteParameter(p, id, value);
        EXPECT_EQ(ReadParameter(p, id), value) << ParameterLabel(id).toStdString();
        // A single difference against fresh defaults shows that the write reached no neighbour,
        // such as the mute half of the same level word.
        const ParameterComparison c = CompareParameters(p, model, defaults(), model);
        ASSERT_EQ(c.differences.size(), 1u) << ParameterLabel(id).toStdString();
        EXPECT_EQ(c.differences[0].id, id);
        // here is the code in the first set, there the code in the second.
        EXPECT_EQ(c.differences[0].here, value);
        EXPECT_EQ(c.differences[0].there, was);
    }
}

TEST(ParameterList, LevelAndMuteAreTheTwoHalvesOfOneWord)
{
    MatrixParameters p;
    // Level 550 with mute set: each kind reads its own half, and writing one half keeps the other.
    p.outputGain[3] = MakeLevelWord(550, true);
    EXPECT_EQ(ReadParameter(p, pid(K::OutputLevel, 3)), 550);
    EXPECT_EQ(ReadParameter(p, pid(K::OutputMute, 3)), 1);
    WriteParameter(p, pid(K::OutputLevel, 3), 610);
    EXPECT_EQ(p.outputGain[3], MakeLevelWord(610, true));
    WriteParameter(p, pid(K::OutputMute, 3), 0);
    EXPECT_EQ(p.outputGain[3], MakeLevelWord(610, false));

    p.peq[2][4].flags = 0x85;
    // PeqBypass writes only bit 7, so 0x85 becomes 0x05.
    WriteParameter(p, pid(K::PeqBypass, 2, 4), 0);
    EXPECT_EQ(p.peq[2][4].flags, 0x05) << "the other flag bits are kept";
}

TEST(ParameterList, OutOfRangeIdsAreIgnored)
{
    MatrixParameters p = defaults();
    const MatrixParameters before = p;
    // Channels 0 and 17, bands 0 and 6, crosspoint input 17 and dynamics index 14 are out of
    // range, so writes change nothing and reads give 0.
    for (ParameterId id : {pid(K::InputLevel, 0), pid(K::OutputLevel, 17), pid(K::PeqGain, 1, 0), pid(K::PeqGain, 1, 6),
                           pid(K::CrosspointLevel, 1, 17), pid(K::Dynamics, 1, 14)}) {
        WriteParameter(p, id, 5);
        EXPECT_EQ(ReadParameter(p, id), 0);
    }
    EXPECT_TRUE(CompareParameters(p, DeviceModel::fromCode(11), before, DeviceModel::fromCode(11)).equal());
}

TEST(ParameterList, ListsEachParameterOfTheConfigurationOnce)
{
    for (int code : {3, 7, 11}) {
        const DeviceModel m = DeviceModel::fromCode(code);
        const auto list = ListParameters(m.inputs, m.outputs);
        std::set<std::tuple<int, int, int>> unique;
        for (ParameterId id : list) {
            unique.emplace(int(id.kind), id.channel, id.index);
            // isInput picks which count bounds the channel.
            EXPECT_LE(id.channel, id.isInput() ? m.inputs : m.outputs);
        }
        EXPECT_EQ(unique.size(), list.size());
        // Per input gain and mute; per output gain, mute, polarity, delay, a level and a mute per
        // input, 4 crossover, 25 band and 14 dynamics values.
        EXPECT_EQ(int(list.size()), 2 * m.inputs + m.outputs * (4 + 2 * m.inputs + 4 + 25 + 14)) << code;
    }
}

TEST(ParameterList, CompareListsExactlyTheChangedParameters)
{
    const DeviceModel m = DeviceModel::fromCode(11);
    const MatrixParameters a = defaults();
    MatrixParameters b = a;
    // The mute bit is copied over, so only the level half differs.
    b.inputGain[2] = MakeLevelWord(550, IsMutedWord(a.inputGain[2]));
    b.peq[3][2].gain = 630;
    // The code is kept and mute is set, so only the mute half differs.
    b.crosspoint[16][16] = MakeLevelWord(LevelCodeOf(a.crosspoint[16][16]), true);
    b.delay[7] = 256;
    // Dynamics ids use the DynamicsBlock constant as their index.
    b.dynamics[1][DynamicsBlock::LimiterThreshold] = 100;

    const ParameterComparison c = CompareParameters(a, m, b, m);
    const std::set<std::tuple<int, int, int>> expected{{int(K::InputLevel), 2, 0},
                                                       {int(K::PeqGain), 3, 2},
                                                       {int(K::CrosspointMute), 16, 16},
                                                       {int(K::Delay), 7, 0},
                                                       {int(K::Dynamics), 1, DynamicsBlock::LimiterThreshold}};
    EXPECT_EQ(idsOf(c), expected);
    EXPECT_FALSE(c.equal());
    EXPECT_TRUE(CompareParameters(a, m, a, m).equal());
}

TEST(ParameterList, CodesThePagesShowAlikeAreNoDifference)
{
    // A zero crossover type byte decodes to -1, which the pages show (and the editor keeps after
    // a redraw) as 0, "FLAT THRU".
    const DeviceModel m = DeviceModel::fromCode(11);
    MatrixParameters a = defaults();
    MatrixParameters b = a;
    a.crossover[4].highPassType = -1;
    b.crossover[4].highPassType = 0;
    EXPECT_TRUE(CompareParameters(a, m, b, m).equal());
}

TEST(ParameterList, AnotherConfigurationIsComparedOverTheLargerOne)
{
    const MatrixParameters a = defaults();
    MatrixParameters b = a;
    b.outputGain[12] = MakeLevelWord(500, false);
    // Model 3 against model 11: output 12 is still compared. The new word differs from the default
    // in both halves, so level and mute are both listed, in that order.
    const ParameterComparison c = CompareParameters(a, DeviceModel::fromCode(3), b, DeviceModel::fromCode(11));
    EXPECT_TRUE(c.configurationDiffers());
    EXPECT_FALSE(c.equal());
    ASSERT_EQ(c.differences.size(), 2u);
    EXPECT_EQ(c.differences[0].id, pid(K::OutputLevel, 12));
    EXPECT_EQ(c.differences[1].id, pid(K::OutputMute, 12));
}

TEST(ParameterList, TextsNameTheParameterAndShowTheValueAsThePagesDo)
{
    struct Case {
        ParameterId id;
        int code;
        const char* label;
        const char* step;
        const char* value;
    };
    // Labels join their parts with a middle dot, and step texts run them together as one phrase.
    // Value texts follow the display functions; output mute 0, for example, reads as on.
    const Case cases[] = {
        {pid(K::InputLevel, 3), 550, "Input 3 \u00b7 Gain", "Input 3 gain", "-5.0dB"},
        {pid(K::InputMute, 3), 1, "Input 3 \u00b7 Mute", "Input 3 mute", "muted"},
        {pid(K::CrosspointLevel, 2, 5), 600, "Output 2 \u00b7 Matrix \u00b7 Input 5", "Output 2 matrix input 5",
         "0.0dB"},
        {pid(K::OutputMute, 4), 0, "Output 4 \u00b7 Mute", "Output 4 mute", "on"},
        {pid(K::Polarity, 1), kPolarityInverted, "Output 1 \u00b7 Polarity", "Output 1 polarity", "inverted"},
        {pid(K::Delay, 2), 2915, "Output 2 \u00b7 Delay", "Output 2 delay", "291.50ms"},
        {pid(K::HighPassType, 5), 0, "Output 5 \u00b7 High-pass \u00b7 Type", "Output 5 high-pass type", "FLAT THRU"},
        {pid(K::PeqGain, 3, 2), 660, "Output 3 \u00b7 PEQ 2 \u00b7 Gain", "Output 3 PEQ 2 gain", "6dB"},
        {pid(K::PeqQ, 3, 2), 20, "Output 3 \u00b7 PEQ 2 \u00b7 Q", "Output 3 PEQ 2 Q", "3.0"},
        {pid(K::PeqBypass, 1, 5), 1, "Output 1 \u00b7 PEQ 5 \u00b7 Bypass", "Output 1 PEQ 5 bypass", "bypassed"},
        {pid(K::Dynamics, 6, DynamicsBlock::CompressorSwitch), kDynamicsInCircuit,
         "Output 6 \u00b7 Compressor \u00b7 Switch", "Output 6 compressor switch", "in circuit"},
        {pid(K::Dynamics, 6, DynamicsBlock::GateThreshold), 0, "Output 6 \u00b7 Noise gate \u00b7 Threshold",
         "Output 6 noise gate threshold", "0FF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParameterLabel(c.id), QString::fromUtf8(c.label));
        EXPECT_EQ(ParameterStepText(c.id), QString::fromUtf8(c.step));
        EXPECT_EQ(ParameterValueText(c.id, c.code), QString::fromUtf8(c.value)) << c.label;
    }
    // With false, the step text stops before the value's name.
    EXPECT_EQ(ParameterStepText(pid(K::PeqGain, 3, 2), false), QStringLiteral("Output 3 PEQ 2"));
    // Without names, DifferenceText calls the two sides here and there.
    EXPECT_EQ(DifferenceText({pid(K::PeqGain, 3, 2), 660, 630}),
              QString::fromUtf8("Output 3 \u00b7 PEQ 2 \u00b7 Gain: 6dB here, 3dB there"));
    // Two codes shown alike are told apart by their codes.
    EXPECT_EQ(DifferenceText({pid(K::InputLevel, 1), 100, 200}, QStringLiteral("in A"), QStringLiteral("in B")),
              QString::fromUtf8("Input 1 \u00b7 Gain: -40.0dB (code 100) in A, -40.0dB (code 200) in B"));
}

TEST(ParameterList, AnImageDecodesAsOpenDecodesIt)
{
    MatrixParameters p = defaults();
    p.delay[9] = 1234;
    p.peq[2][3].frequency = 100;
    const MatrixImage image = BuildMatrixImage(p, DeviceModel::fromCode(7));
    // DecodeImageParameters returns the header's model along with the parameters, and comparing
    // them with the source under model 7 finds nothing.
    const ImageParameters decoded = DecodeImageParameters(image);
    EXPECT_EQ(decoded.model.code, 7);
    EXPECT_EQ(decoded.params.delay[9], 1234);
    EXPECT_EQ(decoded.params.peq[2][3].frequency, 100);
    EXPECT_TRUE(CompareParameters(decoded.params, decoded.model, p, DeviceModel::fromCode(7)).equal());
}
