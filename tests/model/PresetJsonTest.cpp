/*
 * Checks that a matrix preset image becomes JSON through PresetJson and comes back through
 * PresetImageFromJson without losing a byte. It also checks that configuration codes 3..11 get one
 * name from every naming function, and that each gain's number matches its text. An edited code
 * must win over its stale text with a warning, and refused JSON must name the member at fault
 * while leaving the target image as it was. PresetImageProblems is checked to report the
 * out-of-range value first. All presets come from fixed-seed mt19937 generators: RandomValidPreset
 * gives presets in range, randomBytes gives any bytes at all.
 */
#include "model/PresetJson.h"

#include "model/MatrixImageCodec.h"
#include "model/ParameterList.h"
#include "model/PresetCheck.h"
#include "support/RandomPreset.h"

#include <QJsonArray>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Sets each byte of the image to the low 8 bits of the next generator output, so any field may
// hold any value, in range or not.
MatrixImage randomBytes(std::mt19937& rng)
{
    MatrixImage image{};
    for (auto& b : image)
        b = std::uint8_t(rng() & 0xFF);
    return image;
}

// The configuration's name is the same wherever it is shown: the Options menu, the editor's title,
// the JSON of a preset, tolvan16ctl and tolvan16d.
TEST(PresetJson, ConfigurationsAreNamedTheSameByCodeAndByModel)
{
    // Indexed by code - 3: for example code 7 gives names[4], "8*8", and code 11 gives "16*16".
    const char* const names[] = {"4*4", "4*8", "4*16", "8*4", "8*8", "8*16", "16*4", "16*8", "16*16"};
    for (int code = 3; code <= 11; ++code) {
        const QString name = QString::fromLatin1(names[code - 3]);
        EXPECT_EQ(ConfigurationCodeText(code), name) << code;
        EXPECT_EQ(ConfigurationText(DeviceModel::fromCode(code)), name) << code;
        MatrixImage image = DefaultMatrixImage();
        // Only the model byte differs from the default image, so the JSON's
        // configuration.model.text can follow from nothing but that byte.
        image[kImageModelOffset] = std::uint8_t(code);
        const QJsonObject configuration = PresetJson(image).value("configuration").toObject();
        EXPECT_EQ(configuration.value("model").toObject().value("text").toString(), name) << code;
    }
    // Codes just outside 3..11, and the byte's largest value, give an empty text rather than a
    // name.
    for (int code : {0, 2, 12, 255})
        EXPECT_EQ(ConfigurationCodeText(code), QString()) << code;
}

// What tolvan16ctl's and tolvan16d's --model take.
TEST(PresetJson, AConfigurationIsNamedByItsCountsOrItsCode)
{
    // x, X and * all separate the counts, surrounding spaces are dropped, and a bare code is taken
    // as it is.
    const std::pair<const char*, int> named[] = {
        {"4x4", 3},  {"4*8", 4},   {"4X16", 5},   {" 8x4 ", 6}, {"8*8", 7}, {"8x16", 8},
        {"16x4", 9}, {"16*8", 10}, {"16x16", 11}, {"3", 3},     {"11", 11}, {" 7", 7},
    };
    for (const auto& [text, code] : named)
        EXPECT_EQ(ConfigurationCodeFromText(QString::fromLatin1(text)), code) << text;
    // Refused in turn: empty text, codes outside 3..11, counts that make no configuration, a
    // missing count, trailing text, inner spaces, a word and three counts.
    for (const char* other : {"", "2", "12", "0", "5x5", "4x", "x4", "16x16x", "4 x 4", "four", "4*4*4"})
        EXPECT_FALSE(ConfigurationCodeFromText(QString::fromLatin1(other)).has_value()) << other;
}

TEST(PresetJson, ValidPresetsComeBackByteForByteAndHaveNothingOutOfRange)
{
    // The fixed seed gives the same 100 presets on every run, so a failing n always names the same
    // preset.
    std::mt19937 rng(1600);
    for (int n = 0; n < 100; ++n) {
        const MatrixImage image = RandomValidPreset(rng);
        const QJsonObject json = PresetJson(image);
        EXPECT_FALSE(json.contains(QStringLiteral("otherBytes"))) << n;
        MatrixImage back{};
        QString error;
        QStringList warnings;
        // Passing &warnings collects the notes the parse makes; for a valid preset there must be
        // none.
        ASSERT_TRUE(PresetImageFromJson(json, back, error, &warnings)) << error.toStdString();
        ASSERT_EQ(back, image) << "preset " << n;
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
        // An empty list from PresetImageProblems means every value is within its range.
        EXPECT_EQ(PresetImageProblems(image), QStringList()) << n;
    }
}

TEST(PresetJson, EveryGainCarriesTheNumberItsTextShows)
{
    std::mt19937 rng(22);
    for (int n = 0; n < 20; ++n) {
        // The first ten JSONs come from valid presets and the last ten from arbitrary bytes, so
        // out-of-range codes must also carry a number that matches their text.
        const QJsonObject json = PresetJson(n < 10 ? RandomValidPreset(rng) : randomBytes(rng));
        std::vector<QJsonObject> gains;
        for (const QJsonValue in : json.value("inputs").toArray())
            gains.push_back(in.toObject().value("gain").toObject());
        for (const QJsonValue v : json.value("outputs").toArray()) {
            const QJsonObject out = v.toObject();
            gains.push_back(out.value("gain").toObject());
            for (const QJsonValue p : out.value("crosspoints").toArray())
                gains.push_back(p.toObject().value("gain").toObject());
            for (const QJsonValue b : out.value("bands").toArray())
                gains.push_back(b.toObject().value("gain").toObject());
        }
        // 16 input gains, plus for each of the 16 outputs its own gain, 16 crosspoint gains and 5
        // band gains: 16 + 16 * 22 = 368.
        ASSERT_EQ(gains.size(), std::size_t(16 + 16 * (1 + 16 + 5)));
        for (const QJsonObject& g : gains) {
            ASSERT_TRUE(g.value("db").isDouble()) << n;
            // "-12.5dB" and -12.5; a band's "3.5dB" or "-3dB" alike.
            QString text = g.value("text").toString();
            // Dropping the last two characters, "dB", turns "-12.5dB" into "-12.5", which must
            // equal the db member.
            text.chop(2);
            EXPECT_DOUBLE_EQ(g.value("db").toDouble(), text.toDouble()) << g.value("text").toString().toStdString();
        }
    }
}

TEST(PresetJson, AnyBytesComeBackWhole)
{
    std::mt19937 rng(7);
    for (int n = 0; n < 100; ++n) {
        // Most fields of arbitrary bytes are out of range, yet the round trip must still give back
        // every byte; warnings are not checked here.
        const MatrixImage image = randomBytes(rng);
        MatrixImage back{};
        QString error;
        ASSERT_TRUE(PresetImageFromJson(PresetJson(image), back, error)) << error.toStdString();
        ASSERT_EQ(back, image) << n;
    }
}

TEST(PresetJson, AnEditedCodeIsTakenAndItsOldTextNoted)
{
    std::mt19937 rng(3);
    const MatrixImage image = RandomValidPreset(rng, 11);
    QJsonObject json = PresetJson(image);
    QJsonArray outputs = json.value("outputs").toArray();
    // Array index 2 is the output that the warning calls outputs[3] and that params.delay[3]
    // holds: names and parameters count outputs from 1.
    QJsonObject out3 = outputs.at(2).toObject();
    QJsonObject delay = out3.value("delay").toObject();
    // Only the code changes and the old text stays, so code and text disagree; the code is taken
    // and the old text is noted.
    delay.insert("code", 1234);
    out3.insert("delay", delay);
    outputs.replace(2, out3);
    json.insert("outputs", outputs);
    json.insert("name", "Hall");

    MatrixImage back{};
    QString error;
    QStringList warnings;
    ASSERT_TRUE(PresetImageFromJson(json, back, error, &warnings)) << error.toStdString();
    MatrixParameters params;
    ApplyMatrixImage(back, params);
    EXPECT_EQ(params.delay[3], 1234);
    // The name fills the first 12 bytes, padded with spaces: "Hall" takes four bytes and is
    // followed by eight spaces.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(back.data()), 12), QByteArray("Hall        "));
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("outputs[3].delay: the text")) << warnings[0].toStdString();
    // Code 1234 shows "123.40ms", so each delay code step is a tenth of a millisecond.
    EXPECT_TRUE(warnings[0].contains("code 1234 shows \"123.40ms\"")) << warnings[0].toStdString();
}

TEST(PresetJson, WhatCannotBeAPresetIsRefusedNamingTheMember)
{
    std::mt19937 rng(5);
    const QJsonObject good = PresetJson(RandomValidPreset(rng, 7));
    struct Case {
        const char* expect;
        std::function<void(QJsonObject&)> spoil;
    };
    // QJsonArray and QJsonObject are value types, so a nested edit must be copied out, changed,
    // replaced into the array, and the array inserted back into j.
    auto editOutput = [](QJsonObject& j, int index, const std::function<void(QJsonObject&)>& edit) {
        QJsonArray outputs = j.value("outputs").toArray();
        QJsonObject o = outputs.at(index).toObject();
        edit(o);
        outputs.replace(index, o);
        j.insert("outputs", outputs);
    };
    const Case cases[] = {
        {"configuration is missing", [](QJsonObject& j) { j.remove("configuration"); }},
        {"inputs must list 16 entries", [](QJsonObject& j) { j.insert("inputs", QJsonArray{}); }},
        {"outputs[2].gain.code must be a whole number from 0 to 65535",
         [&](QJsonObject& j) {
             // Array index 1 is named outputs[2] in the error; 70000 is above the 65535 that a
             // code may reach.
             editOutput(j, 1, [](QJsonObject& o) { o.insert("gain", QJsonObject{{"code", 70000}}); });
         }},
        {"outputs[4].bands[5].q.code is missing or not a number",
         [&](QJsonObject& j) {
             // Array indexes 3 and 4 are named outputs[4] and bands[5]; a string given as the q
             // code is refused as not a number.
             editOutput(j, 3, [](QJsonObject& o) {
                 QJsonArray bands = o.value("bands").toArray();
                 bands.replace(4, QJsonObject{{"frequency", QJsonObject{{"code", 3}}},
                                              {"gain", QJsonObject{{"code", 600}}},
                                              {"q", QJsonObject{{"code", "wide"}}}});
                 o.insert("bands", bands);
             });
         }},
        {"name must be at most 12 characters", [](QJsonObject& j) { j.insert("name", "A much too long name"); }},
        {"otherBytes.1600 is not an offset from 0 to 1599",
         [](QJsonObject& j) {
             // 1600 is one past the last offset, 1599.
             j.insert("otherBytes", QJsonObject{{"1600", 1}});
         }},
    };
    for (const Case& c : cases) {
        QJsonObject json = good;
        c.spoil(json);
        MatrixImage image{};
        // Filling with 0xAB makes any write by a refused parse show up in image[0].
        image.fill(0xAB);
        QString error;
        EXPECT_FALSE(PresetImageFromJson(json, image, error)) << c.expect;
        // The error must match the expected text exactly, not just contain it.
        EXPECT_EQ(error.toStdString(), c.expect);
        EXPECT_EQ(image[0], 0xAB) << "a refused JSON leaves the image as it was";
    }
}

TEST(PresetCheck, NamesTheValueOutsideItsRange)
{
    std::mt19937 rng(9);
    const MatrixImage good = RandomValidPreset(rng, 11);
    // The messages below name this block outputs[2].
    const int out2 = ImageBlockOffset(2);
    struct Case {
        int offset;
        std::uint8_t value;
        const char* expect;
    };
    // Each case breaks one byte of a valid image and expects a prefix of the first problem. A byte
    // of 0 in the high-pass type reads as code -1, so that type is stored one above its code. The
    // gain and delay cases give only the start of the message.
    const Case cases[] = {
        {kImageNameOffset + 3, 0x07, "name: character 4 is byte 7, not a printable character"},
        {kImageModelOffset, 23, "configuration.model: code 23 is outside 3..11"},
        {kImageInputCountOffset, 142, "configuration.inputs: 142 does not belong to configuration 11, which has 16"},
        {kImageInputGainOffset + 2, 0x7F, "inputs[2].gain: level code "},
        {out2 + kBlockPolarity, 0x40, "outputs[2].polarity: code 64 is neither 0 nor 128"},
        {out2 + kBlockDelay, 0xFF, "outputs[2].delay: code "},
        {out2 + kBlockHighPassType, 0, "outputs[2].crossover.highPass.type: code -1 is outside 0..28"},
        {out2 + kBlockFirstBand + 5, 0x0C, "outputs[2].bands[1].type: code 12 is outside 0..3"},
        {out2 + kBlockDynamics + 13, 40, "outputs[2].dynamics.noiseGate.threshold: code 40 is outside 0..28"},
    };
    for (const Case& c : cases) {
        MatrixImage image = good;
        // Only this one byte differs from a valid image, so the problem it makes is expected to
        // come first.
        image[std::size_t(c.offset)] = c.value;
        const QStringList problems = PresetImageProblems(image);
        ASSERT_FALSE(problems.isEmpty()) << c.expect;
        EXPECT_TRUE(problems.first().startsWith(QLatin1String(c.expect))) << problems.first().toStdString();
    }
}

} // namespace
