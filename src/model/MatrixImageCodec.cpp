/*
 * Converts parameters to and from a fixed-layout byte image. Building writes a header (name,
 * marker bytes, model code, input and output counts), then the input gains. After these comes one
 * block per output with its crosspoints, crossover, PEQ bands, delay, polarity, output gain and
 * dynamics; ApplyMatrixImage reads the same offsets back. Multi-byte values are 16-bit words, high
 * byte first. The ParameterStore overloads work on the store's buildImage and loadImage, and
 * PrefillImageBuffers gives all three store buffers the default image.
 */
#include "model/MatrixImageCodec.h"

#include "model/MatrixOperations.h"
#include "model/ParameterStore.h"

#include <algorithm>
#include <cstring>

namespace {

// Image order of the 14 dynamics bytes at block offset 74..87, as DynamicsBlock field numbers:
// compressor (switch, attack, release, threshold, ratio, boost), limiter (switch, attack, release,
// threshold, hold), noise gate (attack, release, threshold).
constexpr int kDynamicsImageOrder[14] = {
    DynamicsBlock::CompressorSwitch,    DynamicsBlock::CompressorAttack, DynamicsBlock::CompressorRelease,
    DynamicsBlock::CompressorThreshold, DynamicsBlock::CompressorRatio,  DynamicsBlock::CompressorBoost,
    DynamicsBlock::LimiterSwitch,       DynamicsBlock::LimiterAttack,    DynamicsBlock::LimiterRelease,
    DynamicsBlock::LimiterThreshold,    DynamicsBlock::LimiterHold,      DynamicsBlock::GateAttack,
    DynamicsBlock::GateRelease,         DynamicsBlock::GateThreshold,
};

// Stores the low 16 bits high byte first: 400 becomes 0x01, 0x90.
void putWord(MatrixImage& image, int offset, int value)
{
    image[std::size_t(offset)] = std::uint8_t((value >> 8) & 0xFF);
    image[std::size_t(offset + 1)] = std::uint8_t(value & 0xFF);
}

// Reads a word back unsigned, 0..65535: 0x01, 0x90 gives 256*1+144 = 400.
int wordAt(const MatrixImage& image, int offset)
{
    return 256 * image[std::size_t(offset)] + image[std::size_t(offset + 1)];
}

// Repeats one high/low pair `times` times, filling 2*times bytes from offset.
void putPair(MatrixImage& image, int offset, std::uint8_t high, std::uint8_t low, int times)
{
    for (int i = 0; i < times; ++i) {
        image[std::size_t(offset + 2 * i)] = high;
        image[std::size_t(offset + 2 * i + 1)] = low;
    }
}

// Writes the bytes in order from offset; the caller advances its own offset afterwards.
void putBytes(MatrixImage& image, int offset, std::initializer_list<std::uint8_t> bytes)
{
    for (std::uint8_t b : bytes)
        image[std::size_t(offset++)] = b;
}

} // namespace

MatrixImage BuildMatrixImage(const MatrixParameters& params, const DeviceModel& model)
{
    MatrixImage image{};
    // The default program name goes in first; BuildNamedImage overwrites it with the store's name.
    std::memcpy(image.data() + kImageNameOffset, kImageProgramName, kImageNameLength);
    for (int i = 0; i < kImageMarkerCount; ++i)
        image[std::size_t(kImageMarkerOffset + i)] = 0x80;
    image[kImageModelOffset] = model.code;
    image[kImageInputCountOffset] = model.inputs;
    image[kImageOutputCountOffset] = model.outputs;

    for (int i = 1; i <= kChannelCount; ++i)
        putWord(image, kImageInputGainOffset + 2 * (i - 1), params.inputGain[std::size_t(i)]);

    for (int o = 1; o <= kChannelCount; ++o) {
        const std::size_t out = std::size_t(o);
        const int block = ImageBlockOffset(o);
        for (int i = 1; i <= kChannelCount; ++i)
            putWord(image, block + kBlockCrosspoints + 2 * (i - 1), params.crosspoint[out][std::size_t(i)]);

        const CrossoverSettings& x = params.crossover[out];
        // Filter types are stored one higher than in the parameters (type 0 as byte 1);
        // ApplyMatrixImage subtracts the 1 again.
        image[std::size_t(block + kBlockHighPassType)] = std::uint8_t((x.highPassType & 0xFF) + 1);
        putWord(image, block + kBlockHighPassFreq, x.highPassFrequency);
        image[std::size_t(block + kBlockLowPassType)] = std::uint8_t((x.lowPassType & 0xFF) + 1);
        putWord(image, block + kBlockLowPassFreq, x.lowPassFrequency);

        for (int b = 1; b <= kBandCount; ++b) {
            const PeqBand& band = params.peq[out][std::size_t(b)];
            const int p = block + kBlockFirstBand + kBlockBandSize * (b - 1);
            // Frequency is stored with 35 added: 100 goes out as the word 135 and comes back as
            // 100.
            putWord(image, p, band.frequency + 35);
            putWord(image, p + 2, band.gain);
            image[std::size_t(p + 4)] = band.q;
            // Bit 7 carries the flag and the low bits the type, so flag 0x80 with type 3 gives
            // 0x83.
            image[std::size_t(p + 5)] = std::uint8_t((band.flags & 0x80) + band.type);
        }

        putWord(image, block + kBlockDelay, params.delay[out]);
        image[std::size_t(block + kBlockPolarity)] = params.polarity[out];
        putWord(image, block + kBlockOutputGain, params.outputGain[out]);
        // Image position k holds field kDynamicsImageOrder[k], an order unlike that of the command
        // table.
        for (int k = 0; k < 14; ++k)
            image[std::size_t(block + kBlockDynamics + k)] = params.dynamics[out][kDynamicsImageOrder[k]];
    }
    return image;
}

MatrixImage BuildNamedImage(const ParameterStore& store)
{
    MatrixImage image = BuildMatrixImage(store.params, store.model);
    // Copies exactly kImageNameLength bytes from store.name, over the default name written by
    // BuildMatrixImage.
    std::memcpy(image.data() + kImageNameOffset, store.name.data(), kImageNameLength);
    return image;
}

// The named image replaces whatever store.buildImage held.
void BuildMatrixImage(ParameterStore& store)
{
    store.buildImage = BuildNamedImage(store);
}

// Only the name changes; params and the image buffers are left as they are.
void ResetImageName(ParameterStore& store)
{
    std::memcpy(store.name.data(), kImageProgramName, kImageNameLength);
}

void ApplyMatrixImage(const MatrixImage& image, MatrixParameters& params)
{
    for (int i = 1; i <= kChannelCount; ++i)
        params.inputGain[std::size_t(i)] = LevelWord(wordAt(image, kImageInputGainOffset + 2 * (i - 1)));

    for (int o = 1; o <= kChannelCount; ++o) {
        const std::size_t out = std::size_t(o);
        const int block = ImageBlockOffset(o);
        for (int i = 1; i <= kChannelCount; ++i)
            params.crosspoint[out][std::size_t(i)] = LevelWord(wordAt(image, block + kBlockCrosspoints + 2 * (i - 1)));

        CrossoverSettings& x = params.crossover[out];
        x.highPassType = image[std::size_t(block + kBlockHighPassType)] - 1;
        x.highPassFrequency = wordAt(image, block + kBlockHighPassFreq);
        x.lowPassType = image[std::size_t(block + kBlockLowPassType)] - 1;
        x.lowPassFrequency = wordAt(image, block + kBlockLowPassFreq);

        for (int b = 1; b <= kBandCount; ++b) {
            PeqBand& band = params.peq[out][std::size_t(b)];
            const int p = block + kBlockFirstBand + kBlockBandSize * (b - 1);
            band.frequency = wordAt(image, p) - 35;
            band.gain = wordAt(image, p + 2);
            band.q = image[std::size_t(p + 4)];
            const std::uint8_t typeByte = image[std::size_t(p + 5)];
            // Any byte above 0x7F sets the flag, and the type keeps bits 0..2 only, so reading
            // 0x83 back gives flag 0x80 and type 3.
            band.flags = typeByte > 0x7F ? 0x80 : 0x00;
            band.type = typeByte & 7;
            // The band number comes from the band's position, because the image does not store it.
            band.band = std::uint8_t(b);
        }

        // Delay is kept as the raw unsigned word, while the gains pass through LevelWord.
        params.delay[out] = std::uint16_t(wordAt(image, block + kBlockDelay));
        params.polarity[out] = image[std::size_t(block + kBlockPolarity)];
        params.outputGain[out] = LevelWord(wordAt(image, block + kBlockOutputGain));
        for (int k = 0; k < 14; ++k)
            params.dynamics[out][kDynamicsImageOrder[k]] = image[std::size_t(block + kBlockDynamics + k)];
    }
}

void ApplyMatrixImage(ParameterStore& store)
{
    ApplyMatrixImage(store.loadImage, store.params);
    // A name a file could not carry back (a control character, a byte above ASCII) is not taken:
    // Save would otherwise write a name that the file checks refuse.
    const auto* name = store.loadImage.data() + kImageNameOffset;
    // One byte outside 0x20..0x7E rejects the whole name, not only that byte.
    if (std::all_of(name, name + kImageNameLength, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; }))
        std::memcpy(store.name.data(), name, kImageNameLength);
    else
        ResetImageName(store);
}

MatrixImage DefaultMatrixImage()
{
    MatrixImage image{};
    std::memcpy(image.data() + kImageNameOffset, kImageProgramName, kImageNameLength);
    // The default marker bytes hold 100 where BuildMatrixImage writes 0x80, so default and built
    // images differ here.
    for (int i = 0; i < kImageMarkerCount; ++i)
        image[std::size_t(kImageMarkerOffset + i)] = 100;
    image[kImageModelOffset] = 11;
    image[kImageInputCountOffset] = 16;
    image[kImageOutputCountOffset] = 16;
    putPair(image, kImageInputGainOffset, 0x81, 0x90, 16);
    // The filler pattern of an output block, byte for byte. It is not aligned with the block
    // layout (its crossover and band bytes sit one byte late), so it decodes to odd values; it
    // only gives bytes that a file or a short program read does not reach a defined content.
    for (int o = 1; o <= kChannelCount; ++o) {
        // `at` walks the block: 32 bytes of word pairs, 6 bytes, 6 per band, 6 more, then 14, each
        // step moving past what was just written.
        int at = ImageBlockOffset(o);
        putPair(image, at, 0x81, 0x90, 16);
        at += 32;
        putBytes(image, at, {0x00, 0x00, 0x00, 0x01, 0x89, 0x00});
        at += 6;
        for (int b = 0; b < kBandCount; ++b, at += 6)
            putBytes(image, at, {0x00, 0xCB, 0x01, 0x90, 0x13, 0x80});
        putBytes(image, at, {0x00, 0x00, 0x00, 0x00, 0x81, 0x90});
        at += 6;
        putBytes(image, at, {0x64, 0x3C, 0x3C, 0x40, 0x00, 0x00, 0x64, 0x00, 0x3C, 0x7F, 0x00, 0x3C, 0x64, 0x02});
    }
    return image;
}

void PrefillImageBuffers(ParameterStore& store)
{
    const MatrixImage image = DefaultMatrixImage();
    // All three buffers start from the same default, so a later read or file that fills only part
    // of one leaves the same defined bytes in each.
    store.buildImage = image;
    store.loadImage = image;
    store.memoryImage = image;
}
