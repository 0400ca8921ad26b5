#pragma once
#include "model/DeviceModel.h"
#include "model/MatrixImage.h"
#include "model/MatrixParameters.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// Every parameter of MatrixParameters one by one, as the operator sees them: what undo records,
// what a compare lists and what tolvan16ctl diff prints. A level word counts as two parameters
// (its level and its mute), a PEQ band as five, a crossover filter as two (frequency and type).

enum class ParameterKind : std::uint8_t {
    InputLevel,
    InputMute,
    CrosspointLevel, // channel = output, index = input
    CrosspointMute,
    OutputLevel,
    OutputMute,
    Polarity,
    Delay,
    HighPassFrequency,
    HighPassType,
    LowPassFrequency,
    LowPassType,
    PeqFrequency, // index = band 1..5
    PeqGain,
    PeqQ,
    PeqType,
    PeqBypass,
    Dynamics, // index = DynamicsBlock::Field
};

struct ParameterId {
    ParameterKind kind = ParameterKind::InputLevel;
    std::uint8_t channel = 1; // input for the input kinds, else the output (1..16)
    std::uint8_t index = 0;   // input of a crosspoint, band of a PEQ kind, field of Dynamics

    bool operator==(const ParameterId&) const = default;
    bool isInput() const { return kind == ParameterKind::InputLevel || kind == ParameterKind::InputMute; }
};

// The code of one parameter: the level without the mute bit, the mute as 0 / 1, the PEQ bypass as
// 0 / 1 (bit 7 of the band's flags), anything else as it is stored.
int ReadParameter(const MatrixParameters& params, ParameterId id);
// Stores a code read with ReadParameter (the other half of a level word and the rest of a band's
// flags are kept). A channel, band or field out of range is ignored.
void WriteParameter(MatrixParameters& params, ParameterId id, int code);

// The parameters of `inputs` inputs and `outputs` outputs in the order the pages show them: the
// inputs' gains, then output by output its gain, polarity, delay, matrix, crossover, bands and
// dynamics.
std::vector<ParameterId> ListParameters(int inputs, int outputs);

struct ParameterDifference {
    ParameterId id;
    int here = 0;  // code on the first side
    int there = 0; // code on the second side
};

struct ParameterComparison {
    DeviceModel here;
    DeviceModel there;
    std::vector<ParameterDifference> differences;

    bool configurationDiffers() const { return here.code != there.code; }
    bool equal() const { return differences.empty() && !configurationDiffers(); }
};

// Every parameter whose shown value differs, over the channels of the larger configuration. Both
// sides are compared as the pages show them (after NormalizeMatrixParameters), so a code the
// editor would show the same way on both sides is not a difference.
ParameterComparison CompareParameters(const MatrixParameters& here, const DeviceModel& hereModel,
                                      const MatrixParameters& there, const DeviceModel& thereModel);

// The parameters and configuration an image holds (a preset file, a program), decoded as Open
// decodes them; the configuration from the image's model byte (limited to 3..11).
struct ImageParameters {
    MatrixParameters params;
    DeviceModel model;
};
ImageParameters DecodeImageParameters(const MatrixImage& image);

// Texts, in the units the pages show. Channel: "Input 3" / "Output 3". Block: "Gain", "Mute",
// "Matrix", "Polarity", "Delay", "High-pass", "Low-pass", "PEQ 2", "Compressor", "Limiter",
// "Noise gate". Name inside the block, empty where the block says it all: "Input 5", "Input 5
// mute", "Frequency", "Type", "Gain", "Q", "Bypass", "Switch", "Attack", ...
QString ParameterChannelText(ParameterId id);
QString ParameterBlockText(ParameterId id);
QString ParameterNameText(ParameterId id);
// "Output 3 · PEQ 2 · Gain", "Input 3 · Gain".
QString ParameterLabel(ParameterId id);
// The same in one run of words, for an undo step: "Output 3 PEQ 2 gain", "Input 3 gain"; without
// the name for a step over a whole block: "Output 3 PEQ 2", "Output 3 high-pass".
QString ParameterStepText(ParameterId id, bool withName = true);
// A code as the pages show it: "6dB", "-3.0dB", "muted", "inverted", "291.50ms", "1.00KHz".
QString ParameterValueText(ParameterId id, int code);
// The two codes of a difference as the pages show them; two codes shown alike (a level below the
// scale, a type without a name) get their codes added: "-40.0dB (code 100)".
std::pair<QString, QString> DifferenceValueTexts(const ParameterDifference& d);
// "Output 3 · PEQ 2 · Gain: 6dB here, 3dB there"
QString DifferenceText(const ParameterDifference& d, const QString& here = QStringLiteral("here"),
                       const QString& there = QStringLiteral("there"));
// "4*4" .. "16*16": the configuration as the Options menu names it.
QString ConfigurationText(const DeviceModel& model);
