/*
 * Pins down the codec between MatrixParameters and the byte image. BuildMatrixImage writes a
 * 32-byte header, sixteen words at bytes 32 to 63, and a 96-byte block per output at
 * ImageBlockOffset; ApplyMatrixImage reads the values back into parameters. Byte listings fix the
 * new-default and filler images. Seeded random values and range ends check that a build followed
 * by an apply returns every valid value. Single cases cover the masking of the PEQ type byte, the
 * cut to sixteen bits, the bytes Apply ignores and the order of the dynamics bytes, while the
 * ParameterStore overloads work on buildImage and loadImage and carry the image name.
 */
#include "support/ParameterCompare.h"

#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/MatrixTexts.h"
#include "model/ParameterStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

// Copies count bytes starting at from; the range has to lie inside the image.
std::vector<std::uint8_t> bytesOf(const MatrixImage& image, int from, int count)
{
    return {image.begin() + from, image.begin() + from + count};
}

// Appends the pattern times times, so {0x82, 0x58} with 16 gives 32 bytes; zero times gives an
// empty vector.
std::vector<std::uint8_t> repeated(std::initializer_list<std::uint8_t> pattern, int times)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), pattern);
    return out;
}

std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts)
{
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Model 7's new defaults are fixed byte for byte: the first 64 bytes, then all 16 output blocks,
// which must be identical here.
TEST(BuildMatrixImage, NewDefaultsByteForByte)
{
    ParameterStore store;
    SelectDeviceModel(store, 7);
    BuildMatrixImage(store);
    const MatrixImage& image = store.buildImage;

    // Twelve name bytes, eight further bytes and twelve zeros make up the 32-byte header.
    const std::vector<std::uint8_t> header = concat({
        {' ', ' ', ' ', 'P', 'r', 'e', 's', 'e', 't', ' ', ' ', ' '},
        {0x80, 0x80, 0x80, 0x80, 0x80, 7, 8, 8},
        std::vector<std::uint8_t>(12, 0),
    });
    EXPECT_EQ(bytesOf(image, 0, 32), header);
    // Bytes 32 to 63 hold sixteen words 0x8258, high byte first; the texts tests read that word as
    // code 600 with bit 15 set.
    EXPECT_EQ(bytesOf(image, 32, 32), repeated({0x82, 0x58}, 16));

    // The pieces add to 32 + 6 + 30 + 6 + 14 + 8 = 96 bytes; the assertion below catches a
    // miscounted listing before any block is compared.
    const std::vector<std::uint8_t> block = concat({
        repeated({0x02, 0x58}, 16),
        {0x01, 0x00, 0x00, 0x01, 0x01, 0x89},
        repeated({0x00, 0xEE, 0x02, 0x58, 0x14, 0x80}, 5),
        {0x00, 0x00, 0x00, 0x00, 0x82, 0x58},
        {0x00, 0x3C, 0x3C, 0x17, 0x3F, 0x00, 0x00, 0x00, 0x3C, 0x7F, 0x00, 0x3C, 0x64, 0x02},
        std::vector<std::uint8_t>(8, 0),
    });
    ASSERT_EQ(block.size(), 96u);
    for (int o = 1; o <= 16; ++o)
        EXPECT_EQ(bytesOf(image, ImageBlockOffset(o), 96), block) << "output " << o;
}

// DefaultMatrixImage is a filler image that differs from the new defaults, and PrefillImageBuffers
// copies it into the build, load and memory images.
TEST(DefaultMatrixImage, FillerContentByteForByte)
{
    const MatrixImage image = DefaultMatrixImage();
    const std::vector<std::uint8_t> header = concat({
        {' ', ' ', ' ', 'P', 'r', 'e', 's', 'e', 't', ' ', ' ', ' '},
        {100, 100, 100, 100, 100, 11, 16, 16},
        std::vector<std::uint8_t>(12, 0),
        repeated({0x81, 0x90}, 16),
    });
    EXPECT_EQ(bytesOf(image, 0, 64), header);
    const std::vector<std::uint8_t> block = concat({
        repeated({0x81, 0x90}, 16),
        {0x00, 0x00, 0x00, 0x01, 0x89, 0x00},
        repeated({0x00, 0xCB, 0x01, 0x90, 0x13, 0x80}, 5),
        {0x00, 0x00, 0x00, 0x00, 0x81, 0x90},
        {0x64, 0x3C, 0x3C, 0x40, 0x00, 0x00, 0x64, 0x00, 0x3C, 0x7F, 0x00, 0x3C, 0x64, 0x02},
        std::vector<std::uint8_t>(8, 0),
    });
    for (int o = 1; o <= 16; ++o)
        EXPECT_EQ(bytesOf(image, ImageBlockOffset(o), 96), block) << "output " << o;

    ParameterStore store;
    // A marker byte shows whether prefilling touched the staging image.
    store.stagingImage.fill(0x55);
    PrefillImageBuffers(store);
    EXPECT_EQ(store.buildImage, image);
    EXPECT_EQ(store.loadImage, image);
    EXPECT_EQ(store.memoryImage, image);
    EXPECT_EQ(store.stagingImage[0], 0x55) << "the staging image is not one of the three";
}

// Parameters with every field drawn from its whole valid range.
MatrixParameters randomValidParameters(std::mt19937& rng)
{
    // uniform_int_distribution includes both ends, so every range below is closed and pick(0, 1)
    // is a fair coin.
    auto pick = [&rng](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    // A level word holds code 200 to 660 in its low bits and uses bit 15 as the mute flag; 600
    // with the flag is 0x8258.
    auto level = [&] { return LevelWord(pick(200, 660) | (pick(0, 1) ? 0x8000 : 0)); };
    MatrixParameters p;
    // Channels, inputs and bands count from 1, so index 0 keeps its default.
    for (std::size_t c = 1; c <= 16; ++c) {
        p.inputGain[c] = level();
        p.outputGain[c] = level();
        for (std::size_t i = 1; i <= 16; ++i)
            p.crosspoint[c][i] = level();
        p.delay[c] = std::uint16_t(pick(0, 13650));
        p.polarity[c] = pick(0, 1) ? 0x80 : 0x00;
        for (std::size_t b = 1; b <= 5; ++b) {
            PeqBand& band = p.peq[c][b];
            band.frequency = pick(0, 359);
            band.gain = pick(480, 720);
            band.q = std::uint8_t(pick(0, 104));
            band.type = std::uint8_t(pick(0, 3));
            // The band number must equal its position, because Apply takes the number from the
            // position, not from the image.
            band.band = std::uint8_t(b);
            // Only bit 7 of flags survives the image, so only 0x00 and 0x80 can round-trip.
            band.flags = pick(0, 1) ? 0x80 : 0x00;
        }
        CrossoverSettings& x = p.crossover[c];
        x.lowPassFrequency = pick(65, 394);
        x.highPassFrequency = pick(0, 383);
        // The image holds type + 1, so -1 stands for a zero byte and 28 for a byte of 29.
        x.lowPassType = pick(-1, 28);
        x.highPassType = pick(-1, 28);
        for (int k = 0; k < 14; ++k)
            p.dynamics[c][k] = std::uint8_t(pick(0, 255));
    }
    return p;
}

TEST(MatrixImageRoundTrip, BuildThenApplyRestoresEveryValidValue)
{
    // A fixed seed gives the same 200 rounds on every run, and ASSERT stops at the first failing
    // round and names it.
    std::mt19937 rng(20240611);
    for (int round = 0; round < 200; ++round) {
        const MatrixParameters original = randomValidParameters(rng);
        MatrixParameters decoded;
        // decoded starts default-constructed, so every value that SameParameters compares has to
        // come from the image.
        ApplyMatrixImage(BuildMatrixImage(original, DeviceModel::fromCode(11)), decoded);
        ASSERT_TRUE(SameParameters(original, decoded)) << "round " << round;
    }
}

TEST(MatrixImageRoundTrip, RangeEndsSurvive)
{
    for (bool high : {false, true}) {
        MatrixParameters original;
        ResetMatrixDefaults(original);
        for (std::size_t c = 1; c <= 16; ++c) {
            // 0x8294 is code 660, the top level, with the mute bit set; 200 is the bottom code,
            // unmuted.
            original.inputGain[c] = high ? 0x8294 : 200;
            original.delay[c] = high ? 13650 : 0;
            for (std::size_t b = 1; b <= 5; ++b) {
                original.peq[c][b].frequency = high ? 359 : 0;
                original.peq[c][b].gain = high ? 720 : 480;
                original.peq[c][b].q = high ? 104 : 0;
                original.peq[c][b].type = high ? 3 : 0;
            }
            original.crossover[c] = high ? CrossoverSettings{394, 383, 28, 28} : CrossoverSettings{65, 0, -1, -1};
            original.dynamics[c].bytes.fill(high ? 255 : 0);
        }
        MatrixParameters decoded;
        // This build uses model code 3, yet all 16 outputs are still compared.
        ApplyMatrixImage(BuildMatrixImage(original, DeviceModel::fromCode(3)), decoded);
        EXPECT_TRUE(SameParameters(original, decoded)) << (high ? "upper ends" : "lower ends");
    }
}

TEST(MatrixImageCodec, PeqTypeByteKeepsOnlyBypassBitAndThreeTypeBits)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    PeqBand& band = params.peq[2][3];
    band.flags = 0x7F; // only possible in memory: reduced to bit 7 (clear)
    band.type = 2;
    // The band is set to 0 so that a decoded 3 can only come from the position.
    band.band = 0;
    params.peq[2][4].flags = 0xFF;
    params.peq[2][4].type = 1;

    MatrixImage image = BuildMatrixImage(params, DeviceModel::fromCode(11));
    // Band 3 of output 2 starts two band sizes after the first band, and its type byte sits at
    // offset 5 within the band.
    const int p3 = ImageBlockOffset(2) + kBlockFirstBand + 2 * kBlockBandSize;
    const int p4 = p3 + kBlockBandSize;
    EXPECT_EQ(image[std::size_t(p3 + 5)], 0x02);
    // 0x81 is bit 7 from flags 0xFF plus type 1; the other six flag bits are dropped.
    EXPECT_EQ(image[std::size_t(p4 + 5)], 0x81);

    image[std::size_t(p3 + 5)] = 0x7A; // bits 3..6 set, bit 7 clear, type bits 010
    image[std::size_t(p4 + 5)] = 0xFF;
    MatrixParameters decoded;
    ApplyMatrixImage(image, decoded);
    // Decoding keeps the low three bits as the type and bit 7 as the flags, so 0x7A gives type 2
    // with no flags, and 0xFF gives type 7, past the named types, with flags 0x80.
    EXPECT_EQ(decoded.peq[2][3].type, 2);
    EXPECT_EQ(decoded.peq[2][3].flags, 0x00);
    EXPECT_EQ(decoded.peq[2][3].band, 3) << "the number comes from the position";
    EXPECT_EQ(decoded.peq[2][4].type, 7);
    EXPECT_EQ(decoded.peq[2][4].flags, 0x80);
}

TEST(MatrixImageCodec, ZeroTypeByteDecodesToMinusOneAndShowsFlatThruOnceNormalised)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    MatrixImage image = BuildMatrixImage(params, DeviceModel::fromCode(11));
    // A zero type byte decodes to -1, which has no text until NormalizeMatrixParameters turns it
    // into 0, shown as FLAT THRU.
    image[std::size_t(ImageBlockOffset(5) + kBlockHighPassType)] = 0;
    image[std::size_t(ImageBlockOffset(5) + kBlockLowPassType)] = 29; // type 28
    ApplyMatrixImage(image, params);
    EXPECT_EQ(params.crossover[5].highPassType, -1);
    EXPECT_EQ(FilterTypeText(params.crossover[5].highPassType), QString());
    NormalizeMatrixParameters(params);
    EXPECT_EQ(params.crossover[5].highPassType, 0);
    EXPECT_EQ(FilterTypeText(params.crossover[5].highPassType), QStringLiteral("FLAT THRU"));
    // Normalising leaves 28 unchanged, although FilterTypeText names nothing past 27.
    EXPECT_EQ(params.crossover[5].lowPassType, 28);
    EXPECT_EQ(FilterTypeText(params.crossover[5].lowPassType), QString());
}

TEST(MatrixImageCodec, OnlyTheLowSixteenBitsOfAValueReachTheImage)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    params.crossover[1].lowPassFrequency = 0x12345;
    params.peq[1][1].frequency = 0xFFFF - 35 + 2; // + 35 wraps to 1
    const MatrixImage image = BuildMatrixImage(params, DeviceModel::fromCode(11));
    const int block = ImageBlockOffset(1);
    // 0x12345 keeps only 0x2345, stored high byte first as 0x23 and then 0x45.
    EXPECT_EQ(image[std::size_t(block + kBlockLowPassFreq)], 0x23);
    EXPECT_EQ(image[std::size_t(block + kBlockLowPassFreq + 1)], 0x45);
    // The PEQ frequency is stored plus 35, so 65502 + 35 = 65537 keeps only 1 in sixteen bits.
    EXPECT_EQ(image[std::size_t(block + kBlockFirstBand)], 0x00);
    EXPECT_EQ(image[std::size_t(block + kBlockFirstBand + 1)], 0x01);
}

TEST(MatrixImageCodec, ApplyReadsNeitherHeaderNorZeroBytes)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    params.outputGain[9] = 0x0123;
    const MatrixImage clean = BuildMatrixImage(params, DeviceModel::fromCode(11));
    MatrixImage dirty = clean;
    for (int i = 0; i < 32; ++i)
        dirty[std::size_t(i)] = std::uint8_t(0xA5 ^ i);
    for (int o = 1; o <= 16; ++o) {
        // Byte 68 and bytes 88 to 95 of every block, which are zero in the listings, are not read
        // either.
        dirty[std::size_t(ImageBlockOffset(o) + 68)] = 0xEE;
        for (int i = 88; i < 96; ++i)
            dirty[std::size_t(ImageBlockOffset(o) + i)] = 0xEE;
    }
    MatrixParameters a, b;
    ApplyMatrixImage(clean, a);
    ApplyMatrixImage(dirty, b);
    EXPECT_TRUE(SameParameters(a, b));
    EXPECT_EQ(b.outputGain[9], 0x0123);
}

// The image order differs from the index order: index 1 goes after index 6, so image byte 0 holds
// 100, byte 1 holds 102 and byte 6 holds 101.
TEST(MatrixImageCodec, DynamicsTravelInImageOrder)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    for (int k = 0; k < 14; ++k)
        params.dynamics[3][k] = std::uint8_t(100 + k);
    const MatrixImage image = BuildMatrixImage(params, DeviceModel::fromCode(11));
    const std::vector<std::uint8_t> expected{100, 102, 103, 104, 105, 106, 101, 107, 108, 109, 110, 111, 112, 113};
    EXPECT_EQ(bytesOf(image, ImageBlockOffset(3) + kBlockDynamics, 14), expected);
}

TEST(MatrixImageCodec, StoreOverloadsUseTheBuildAndLoadBuffers)
{
    ParameterStore store;
    SelectDeviceModel(store, 9);
    store.params.delay[4] = 1234;
    BuildMatrixImage(store);
    // Model 9 puts code 9, 16 inputs and 4 outputs at the header offsets.
    EXPECT_EQ(store.buildImage[kImageModelOffset], 9);
    EXPECT_EQ(store.buildImage[kImageInputCountOffset], 16);
    EXPECT_EQ(store.buildImage[kImageOutputCountOffset], 4);

    // ApplyMatrixImage(store) reads loadImage into params, so the built bytes are copied there
    // first.
    store.loadImage = store.buildImage;
    // Resetting params first means that a 1234 read back can only come from the image.
    ResetMatrixDefaults(store.params);
    ApplyMatrixImage(store);
    EXPECT_EQ(store.params.delay[4], 1234);
}

// Settings loaded as a whole carry the name of the image they came from, and the image built for
// Save and the report carries it back; a name no file could hold is not taken.
TEST(MatrixImageCodec, TheStoreCarriesTheNameOfTheImageItWasLoadedFrom)
{
    struct Case {
        const char* what;
        std::array<std::uint8_t, 12> name;
        const char* carried;
    };
    // Copies the 12 characters of a 13-byte literal and leaves out its terminating zero.
    const auto text = [](const char(&t)[13]) {
        std::array<std::uint8_t, 12> a{};
        std::copy_n(t, 12, a.begin());
        return a;
    };
    std::array<std::uint8_t, 12> control = text("Hall A      ");
    control[4] = 0x07;
    std::array<std::uint8_t, 12> latin = text("Caf\xe9        ");
    const Case cases[] = {
        {"a printable name", text("Client Hall "), "Client Hall "},
        {"a control character", control, "   Preset   "},
        {"a byte above ASCII", latin, "   Preset   "},
    };
    for (const Case& c : cases) {
        ParameterStore store;
        SelectDeviceModel(store, 11);
        EXPECT_EQ(std::string(store.name.begin(), store.name.end()), "   Preset   ") << c.what;
        store.loadImage = BuildMatrixImage(store.params, store.model);
        // The first twelve image bytes are the name field; the case's name overwrites them.
        std::copy(c.name.begin(), c.name.end(), store.loadImage.begin());
        // Apply takes the printable name; with a control byte or a byte above ASCII, the store
        // ends up with the default name.
        ApplyMatrixImage(store);
        EXPECT_EQ(std::string(store.name.begin(), store.name.end()), c.carried) << c.what;
        BuildMatrixImage(store);
        // The store overload and BuildNamedImage have to write the same name bytes.
        EXPECT_EQ(bytesOf(store.buildImage, 0, 12), bytesOf(BuildNamedImage(store), 0, 12)) << c.what;
        EXPECT_EQ(std::string(store.buildImage.begin(), store.buildImage.begin() + 12), c.carried) << c.what;
        // ResetImageName brings back the default name, which the next build writes.
        ResetImageName(store);
        BuildMatrixImage(store);
        EXPECT_EQ(std::string(store.buildImage.begin(), store.buildImage.begin() + 12), "   Preset   ") << c.what;
    }
}

} // namespace
