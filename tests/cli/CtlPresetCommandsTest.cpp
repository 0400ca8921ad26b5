// tolvan16ctl's preset commands (new, show, apply, curve) and their warnings about values out of
// range, run as the built program.
#include "support/CtlProcessFixture.h"

#include "editor/ResponseCurve.h"
#include "model/PresetCheck.h"
#include "model/ValueCodes.h"
#include "support/RandomPreset.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Random bytes under a printable name: a preset with values out of range of nearly every kind.
MatrixImage brokenPreset(unsigned seed)
{
    // Seeded, so each seed gives the same broken bytes on every run.
    std::mt19937 rng(seed);
    MatrixImage image{};
    for (auto& byte : image)
        byte = std::uint8_t(rng() & 0xFF);
    // The first 12 bytes are overwritten with the name, exactly its length, with no terminator.
    std::memcpy(image.data(), "Broken bytes", 12);
    return image;
}

TEST_F(CtlProcess, NewWritesTheNewDefaultsForTheChosenConfiguration)
{
    struct Case {
        QStringList model;
        int code;
    };
    // Covers no --model (code 11), a name, the "=" form with '*', and a plain code.
    const Case cases[] = {{{}, 11}, {{"--model", "4x8"}, 4}, {{"--model=16*4"}, 9}, {{"--model", "7"}, 7}};
    for (const Case& c : cases) {
        // The file name carries the code, so each case writes its own file.
        const QString file = path(QStringLiteral("new%1.T16").arg(c.code));
        QStringList args{"new", file};
        args += c.model;
        const CtlRun r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // new writes only the file; nothing goes to stdout or stderr.
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.isEmpty());
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        const MatrixImage expected = newDefaults(c.code);
        // The whole file must equal newDefaults for that code, byte for byte.
        EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(expected.data()), kMatrixImageSize)) << c.code;
    }
}

TEST_F(CtlProcess, ShowPrintsEveryValueAsCodeAndText)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    params.inputGain[2] = 0x0276; // +3.0 dB, open
    params.crosspoint[4][3] = 0x8190;
    params.peq[4][2] = PeqBand{323, 635, 41, 1, 2, 0x00};
    params.crossover[4] = CrossoverSettings{274, 100, 28, 19};
    params.delay[4] = 2915;
    params.polarity[4] = 0x80;
    params.dynamics[4][DynamicsBlock::LimiterThreshold] = 0;
    params.dynamics[4][DynamicsBlock::GateThreshold] = 0;
    params.dynamics[4][DynamicsBlock::CompressorSwitch] = 0x80;
    // Code 6 shows below as "8*4", with 8 inputs and 4 outputs.
    MatrixImage image = BuildMatrixImage(params, DeviceModel::fromCode(6));
    image[std::size_t(ImageBlockOffset(5) + kBlockHighPassType)] = 0; // decodes to -1

    const CtlRun r = run({"show", writeImage("show.T16", image)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError parseError;
    const QJsonObject doc = QJsonDocument::fromJson(r.out, &parseError).object();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << parseError.errorString().toStdString();

    // toInt(-9999) makes a missing "code" field fail instead of reading as 0.
    auto expectCoded = [](const QJsonValue& v, int code, const char* text, const char* what) {
        EXPECT_EQ(v[QStringLiteral("code")].toInt(-9999), code) << what;
        EXPECT_EQ(v[QStringLiteral("text")].toString(), QString::fromLatin1(text)) << what;
    };
    // The name comes from ResetMatrixDefaults.
    EXPECT_EQ(doc["name"].toString(), "   Preset   ");
    expectCoded(doc["configuration"]["model"], 6, "8*4", "model");
    EXPECT_EQ(doc["configuration"]["inputs"].toInt(), 8);
    EXPECT_EQ(doc["configuration"]["outputs"].toInt(), 4);

    const QJsonArray inputs = doc["inputs"].toArray();
    // Both arrays hold 16 entries even though the configuration has 8 inputs and 4 outputs.
    ASSERT_EQ(inputs.size(), 16);
    // The MatrixParameters arrays are indexed from 1 and the JSON arrays from 0. So inputGain[2]
    // is inputs[1], and crosspoint[4][3] is out4's crosspoints[2].
    expectCoded(inputs[1]["gain"], 0x0276, "3.0dB", "input 2 gain");
    EXPECT_FALSE(inputs[1]["gain"]["muted"].toBool());
    // Input 1 was left at its default, which shows as muted.
    EXPECT_TRUE(inputs[0]["gain"]["muted"].toBool());

    const QJsonArray outputs = doc["outputs"].toArray();
    ASSERT_EQ(outputs.size(), 16);
    const QJsonValue out4 = outputs[3];
    EXPECT_EQ(out4["output"].toInt(), 4);
    expectCoded(out4["crosspoints"][2]["gain"], 0x8190, "-20.0dB", "crosspoint 3 -> 4");
    expectCoded(out4["bands"][1]["frequency"], 323, "10.1KHz", "band 2 frequency");
    expectCoded(out4["bands"][1]["gain"], 635, "3.5dB", "band 2 gain");
    expectCoded(out4["bands"][1]["q"], 41, "11", "band 2 Q");
    expectCoded(out4["bands"][1]["type"], 1, "HISHELF", "band 2 type");
    expectCoded(out4["bands"][1]["bypass"], 0, "active", "band 2 bypass");
    // Band 1 was not set, so its bypassed state is the default.
    expectCoded(out4["bands"][0]["bypass"], 0x80, "bypassed", "band 1 bypass");
    expectCoded(out4["crossover"]["lowPass"]["frequency"], 274, "2.0KHz", "low-pass frequency");
    // This type code has no text, and the field is an empty string rather than absent.
    expectCoded(out4["crossover"]["lowPass"]["type"], 28, "", "low-pass type 28");
    expectCoded(out4["crossover"]["highPass"]["frequency"], 100, "68.8Hz", "high-pass frequency");
    expectCoded(out4["crossover"]["highPass"]["type"], 19, "12dB Butterworth", "high-pass type");
    expectCoded(out4["delay"], 2915, "291.50ms", "delay");
    // The delay is also given in metres.
    EXPECT_EQ(out4["delay"]["metres"].toString(), "99.98m");
    expectCoded(out4["polarity"], 0x80, "inverted", "polarity");
    expectCoded(out4["dynamics"]["compressor"]["switch"], 0x80, "in circuit", "compressor switch");
    // Only the compressor switch was set; the threshold and ratio are defaults.
    expectCoded(out4["dynamics"]["compressor"]["threshold"], 23, "6dB", "compressor threshold");
    expectCoded(out4["dynamics"]["compressor"]["ratio"], 63, "64:128", "ratio");
    expectCoded(out4["dynamics"]["limiter"]["threshold"], 0, "-Inf", "limiter threshold");
    expectCoded(out4["dynamics"]["limiter"]["attack"], 0, "20.0us", "limiter attack");
    expectCoded(out4["dynamics"]["noiseGate"]["threshold"], 0, "0FF", "gate threshold");
    expectCoded(out4["dynamics"]["noiseGate"]["release"], 100, "1000ms", "gate release");

    // Output 5 is the block whose high-pass type byte was zeroed above.
    expectCoded(outputs[4]["crossover"]["highPass"]["type"], -1, "FLAT THRU", "zero type byte");
}

TEST_F(CtlProcess, CurvePrintsTheDrawnPointsOfOneOutput)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    params.crossover[3].lowPassType = 25; // "48dB Butterworth"
    params.crossover[3].lowPassFrequency = 200;
    params.peq[2][1] = PeqBand{100, 700, 30, 0, 1, 0x00};
    params.crossover[2] = CrossoverSettings{300, 60, 12, 22};
    // Every case reads this one file, built with code 11.
    const QString file = writeImage("curve.T16", BuildMatrixImage(params, DeviceModel::fromCode(11)));

    // Outputs 2 and 3 are each run with and without --shadow. The expected text is
    // DrawResponseCurvePoints on the same parameters, one "x y" line per point with six decimals.
    for (int output : {2, 3}) {
        for (bool shadow : {false, true}) {
            QStringList args{"curve", file, "--output", QString::number(output)};
            if (shadow)
                args << "--shadow";
            const CtlRun r = run(args);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            CurvePointList expected;
            DrawResponseCurvePoints(params, output, shadow, expected);
            QByteArray text;
            for (const CurvePoint& p : expected)
                text += QByteArray::number(p.x, 'f', 6) + ' ' + QByteArray::number(p.y, 'f', 6) + '\n';
            EXPECT_EQ(r.out, text) << "output " << output << (shadow ? " shadow" : "");
            if (output == 3) {
                // These counts hold output 3's curve to a fixed number of points in each mode.
                EXPECT_EQ(r.out.count('\n'), shadow ? 659 : 265);
            }
        }
    }

    // Output 1 was left at its defaults. Its 394 points run from 10.2 to 20200 with the same y at
    // both ends.
    const CtlRun flat = run({"curve", file, "--output=1"});
    ASSERT_EQ(flat.exitCode, 0);
    const QList<QByteArray> lines = flat.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 394);
    EXPECT_EQ(lines.first(), "10.200000 0.190476");
    EXPECT_EQ(lines.last(), "20200.000000 0.190476");

    const CtlRun steep = run({"curve", file, "--output", "3"});
    // Output 3's last printed point, which must match exactly.
    EXPECT_TRUE(steep.out.endsWith("1680.000000 -79.872024\n"));
}

TEST_F(CtlProcess, ShowThenApplyGivesBackTheSameBytesFor100RandomPresets)
{
    // A fixed seed, so the same 100 presets are checked on every run.
    std::mt19937 rng(18);
    for (int n = 0; n < 100; ++n) {
        const MatrixImage image = RandomValidPreset(rng);
        const QString preset = writeImage(QStringLiteral("p%1.T16").arg(n), image);
        // With --strict, a valid preset must show with no warnings, and apply must write back
        // exactly the bytes that show read.
        const CtlRun show = run({"show", preset, "--strict"});
        ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
        EXPECT_TRUE(show.err.isEmpty()) << show.err.toStdString();
        const QString json = writeBytes(QStringLiteral("p%1.json").arg(n), show.out);
        const QString back = path(QStringLiteral("back%1.T16").arg(n));
        const CtlRun apply = run({"apply", json, back});
        ASSERT_EQ(apply.exitCode, 0) << apply.err.toStdString();
        EXPECT_TRUE(apply.err.isEmpty()) << apply.err.toStdString();
        ASSERT_EQ(bytesOf(back), bytesOf(preset)) << "preset " << n;
    }
}

TEST_F(CtlProcess, ShowStrictRefusesRandomBytesNamingTheFirstBadValue)
{
    std::mt19937 rng(1);
    for (int n = 0; n < 5; ++n) {
        MatrixImage image{};
        for (auto& b : image)
            b = std::uint8_t(rng() & 0xFF);
        // A printable name and a known configuration, so that the first bad value is further in.
        std::memcpy(image.data(), "Random bytes", 12);
        // A model code outside 3..11 makes the configuration itself the first bad value. This
        // fixes the start of the error line.
        image[kImageModelOffset] = 23;
        const QString file = writeImage(QStringLiteral("random%1.T16").arg(n), image);
        const CtlRun strict = run({"show", "--strict", file});
        // --strict refuses with exit code 2, prints nothing to stdout, and writes a single error
        // line.
        EXPECT_EQ(strict.exitCode, 2);
        EXPECT_TRUE(strict.out.isEmpty());
        EXPECT_TRUE(strict.err.startsWith(
            QStringLiteral("tolvan16ctl: %1 is not a sound preset: configuration.model: code 23 is outside 3..11")
                .arg(file)
                .toUtf8()))
            << strict.err.toStdString();
        EXPECT_EQ(strict.err.count('\n'), 1);

        // Without --strict the preset is shown, each bad value a warning.
        const CtlRun shown = run({"show", file});
        EXPECT_EQ(shown.exitCode, 0);
        EXPECT_TRUE(shown.err.contains("warning: " + file.toUtf8() + ": configuration.model: code 23"))
            << shown.err.toStdString();
        // Without --strict, the JSON keeps the out-of-range code as it is.
        EXPECT_EQ(QJsonDocument::fromJson(shown.out)
                      .object()
                      .value("configuration")
                      .toObject()
                      .value("model")
                      .toObject()
                      .value("code")
                      .toInt(),
                  23);
    }
}

TEST_F(CtlProcess, CurveRefusesAnOutputThePresetsConfigurationLacks)
{
    // Code 3 is a 4*4 configuration, so output 5 does not exist and output 4 does.
    const QString small = writeImage("small.T16", newDefaults(3)); // 4*4
    const CtlRun refused = run({"curve", small, "--output", "5"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.contains("no output 5")) << refused.err.toStdString();
    // The refusal names the preset's configuration.
    EXPECT_TRUE(refused.err.contains("4*4")) << refused.err.toStdString();
    const CtlRun taken = run({"curve", small, "--output", "4"});
    EXPECT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    EXPECT_FALSE(taken.out.isEmpty());
}

// A broken preset's warnings: one line per kind of value, ten kinds at most, and the count of the
// rest, so that every bad value is accounted for.
TEST_F(CtlProcess, WarningsAboutABrokenPresetAreGroupedByKindAndCapped)
{
    const MatrixImage image = brokenPreset(7);
    const QString file = writeImage("broken.T16", image);
    const QStringList problems = PresetImageProblems(image);
    // Seed 7 gives more than 200 problems, far beyond the ten lines a warning list may hold.
    ASSERT_GT(problems.size(), 200);

    const CtlRun r = run({"show", file});
    EXPECT_EQ(r.exitCode, 0);
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    EXPECT_EQ(lines.size(), 11) << r.err.toStdString();
    qsizetype counted = 0;
    // Captures the count, the kind, and the name of the first bad value of that kind.
    const QRegularExpression grouped(QStringLiteral(": (\\d+) values of (\\S+) out of range, the first (\\S+):"));
    const QRegularExpression rest(QStringLiteral(": (\\d+) more values? out of range$"));
    for (const QByteArray& line : lines) {
        const QString text = QString::fromUtf8(line);
        ASSERT_TRUE(text.startsWith(QStringLiteral("tolvan16ctl: warning: ") + file + ": ")) << line.toStdString();
        if (const QRegularExpressionMatch m = grouped.match(text); m.hasMatch()) {
            counted += m.captured(1).toInt();
            // The first of the kind is a value of that kind.
            EXPECT_EQ(QString(m.captured(3)).replace(QRegularExpression(QStringLiteral("\\[\\d+\\]")), "[]"),
                      m.captured(2));
        } else if (const QRegularExpressionMatch more = rest.match(text); more.hasMatch()) {
            counted += more.captured(1).toInt();
            EXPECT_EQ(line, lines.last()) << "the count of the rest comes last";
        } else {
            // A line matching neither pattern stands for one problem. It must be one of
            // PresetImageProblems' texts once the prefix is removed.
            counted += 1;
            EXPECT_TRUE(problems.contains(text.mid(QStringLiteral("tolvan16ctl: warning: %1: ").arg(file).size())))
                << line.toStdString();
        }
    }
    // The grouped counts, the rest count and the single lines together must add up to every
    // problem.
    EXPECT_EQ(counted, problems.size());
}

// Every command that takes a preset file warns about its values out of range as show does, in the
// same lines, before it goes on with its work (or to the unit: push warns before the port fails).
TEST_F(CtlProcess, EveryCommandThatReadsAPresetWarnsAboutItsValuesAsShowDoes)
{
    MatrixImage image = brokenPreset(27);
    // A known configuration, so the warnings concern values rather than a refusal of the model.
    image[kImageModelOffset] = 7;
    const QString file = writeImage("broken.T16", image);
    const QString sound = path("sound.T16");
    // A valid 8x8 preset, so diff has a clean file on one side in each direction.
    ASSERT_EQ(run({"new", sound, "--model", "8x8"}).exitCode, 0);

    const CtlRun show = run({"show", file});
    ASSERT_EQ(show.exitCode, 0) << show.err.toStdString();
    // show's stderr serves as the reference warning text for every other command.
    const QByteArray warnings = show.err;
    ASSERT_TRUE(warnings.startsWith("tolvan16ctl: warning: " + file.toUtf8() + ": ")) << warnings.toStdString();

    const QStringList commands[] = {
        {"curve", file, "--output", "1"},
        {"report", file, "--out", path("broken.html")},
        {"diff", file, sound},
        {"diff", sound, file},
        {"push", file, "--program", "1", "--port", path("no-such-port")},
    };
    for (const QStringList& args : commands) {
        const CtlRun r = run(args);
        // Each command's stderr must begin with exactly show's warnings.
        EXPECT_TRUE(r.err.startsWith(warnings)) << args.join(' ').toStdString() << ":\n" << r.err.toStdString();
        // An equal count of "warning:" means the warnings are not repeated later in the output.
        EXPECT_EQ(r.err.count("warning:"), warnings.count("warning:")) << args.join(' ').toStdString();
    }
}

} // namespace
