// tolvan16ctl's offline commands, run as the built program.
#include "BuildCommit.h"
#include "editor/ResponseCurve.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/PresetCheck.h"
#include "model/ValueCodes.h"
#include "support/FileSizeLimit.h"
#include "support/RandomPreset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct CtlRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class CtlProcess : public ::testing::Test {
protected:
    // With `fileSizeLimit`, no file of the program can grow beyond that many bytes: a full disk.
    CtlRun run(const QStringList& args, rlim_t fileSizeLimit = 0)
    {
        return runWithInput(args, QByteArray(), fileSizeLimit);
    }
    // `input` is the program's standard input; `setup` prepares the process before it starts.
    CtlRun runWithInput(const QStringList& args, const QByteArray& input, rlim_t fileSizeLimit = 0,
                        const std::function<void(QProcess&)>& setup = {}, const QString& program = T16_CTL_PATH)
    {
        QProcess process;
        if (fileSizeLimit > 0)
            process.setChildProcessModifier([fileSizeLimit] { FileSizeLimit::applyInChild(fileSizeLimit); });
        if (setup)
            setup(process);
        process.start(program, args);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(20000)) << args.join(' ').toStdString();
        CtlRun r;
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.out = process.readAllStandardOutput();
        r.err = process.readAllStandardError();
        return r;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QByteArray bytesOf(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString writeImage(const QString& name, const MatrixImage& image)
    {
        return writeBytes(name, QByteArray(reinterpret_cast<const char*>(image.data()), kMatrixImageSize));
    }
    QString writeBytes(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    static MatrixImage newDefaults(int code)
    {
        MatrixParameters params;
        ResetMatrixDefaults(params);
        return BuildMatrixImage(params, DeviceModel::fromCode(code));
    }

    QTemporaryDir m_dir;
};

TEST_F(CtlProcess, NewWritesTheNewDefaultsForTheChosenConfiguration)
{
    struct Case {
        QStringList model;
        int code;
    };
    const Case cases[] = {{{}, 11}, {{"--model", "4x8"}, 4}, {{"--model=16*4"}, 9}, {{"--model", "7"}, 7}};
    for (const Case& c : cases) {
        const QString file = path(QStringLiteral("new%1.T16").arg(c.code));
        QStringList args{"new", file};
        args += c.model;
        const CtlRun r = run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.isEmpty());
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        const MatrixImage expected = newDefaults(c.code);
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
    MatrixImage image = BuildMatrixImage(params, DeviceModel::fromCode(6));
    image[std::size_t(ImageBlockOffset(5) + kBlockHighPassType)] = 0; // decodes to -1

    const CtlRun r = run({"show", writeImage("show.T16", image)});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QJsonParseError parseError;
    const QJsonObject doc = QJsonDocument::fromJson(r.out, &parseError).object();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << parseError.errorString().toStdString();

    auto expectCoded = [](const QJsonValue& v, int code, const char* text, const char* what) {
        EXPECT_EQ(v[QStringLiteral("code")].toInt(-9999), code) << what;
        EXPECT_EQ(v[QStringLiteral("text")].toString(), QString::fromLatin1(text)) << what;
    };
    EXPECT_EQ(doc["name"].toString(), "   Preset   ");
    expectCoded(doc["configuration"]["model"], 6, "8*4", "model");
    EXPECT_EQ(doc["configuration"]["inputs"].toInt(), 8);
    EXPECT_EQ(doc["configuration"]["outputs"].toInt(), 4);

    const QJsonArray inputs = doc["inputs"].toArray();
    ASSERT_EQ(inputs.size(), 16);
    expectCoded(inputs[1]["gain"], 0x0276, "3.0dB", "input 2 gain");
    EXPECT_FALSE(inputs[1]["gain"]["muted"].toBool());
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
    expectCoded(out4["bands"][0]["bypass"], 0x80, "bypassed", "band 1 bypass");
    expectCoded(out4["crossover"]["lowPass"]["frequency"], 274, "2.0KHz", "low-pass frequency");
    expectCoded(out4["crossover"]["lowPass"]["type"], 28, "", "low-pass type 28");
    expectCoded(out4["crossover"]["highPass"]["frequency"], 100, "68.8Hz", "high-pass frequency");
    expectCoded(out4["crossover"]["highPass"]["type"], 19, "12dB Butterworth", "high-pass type");
    expectCoded(out4["delay"], 2915, "291.50ms", "delay");
    EXPECT_EQ(out4["delay"]["metres"].toString(), "99.98m");
    expectCoded(out4["polarity"], 0x80, "inverted", "polarity");
    expectCoded(out4["dynamics"]["compressor"]["switch"], 0x80, "in circuit", "compressor switch");
    expectCoded(out4["dynamics"]["compressor"]["threshold"], 23, "6dB", "compressor threshold");
    expectCoded(out4["dynamics"]["compressor"]["ratio"], 63, "64:128", "ratio");
    expectCoded(out4["dynamics"]["limiter"]["threshold"], 0, "-Inf", "limiter threshold");
    expectCoded(out4["dynamics"]["limiter"]["attack"], 0, "20.0us", "limiter attack");
    expectCoded(out4["dynamics"]["noiseGate"]["threshold"], 0, "0FF", "gate threshold");
    expectCoded(out4["dynamics"]["noiseGate"]["release"], 100, "1000ms", "gate release");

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
    const QString file = writeImage("curve.T16", BuildMatrixImage(params, DeviceModel::fromCode(11)));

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
                EXPECT_EQ(r.out.count('\n'), shadow ? 659 : 265);
            }
        }
    }

    const CtlRun flat = run({"curve", file, "--output=1"});
    ASSERT_EQ(flat.exitCode, 0);
    const QList<QByteArray> lines = flat.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 394);
    EXPECT_EQ(lines.first(), "10.200000 0.190476");
    EXPECT_EQ(lines.last(), "20200.000000 0.190476");

    const CtlRun steep = run({"curve", file, "--output", "3"});
    EXPECT_TRUE(steep.out.endsWith("1680.000000 -79.872024\n"));
}

TEST_F(CtlProcess, BadUsageAndBadFilesExitWithTwoAndOneLine)
{
    const QString good = writeImage("good.T16", newDefaults(11));
    const QString shortFile = writeBytes("short.T16", QByteArray(1599, '\0'));
    const QString longFile = writeBytes("long.T16", QByteArray(1601, '\0'));
    const QString emptyFile = writeBytes("empty.T16", QByteArray());
    const QString missing = path("missing.T16");
    const QList<QStringList> cases = {
        {},
        {"frobnicate"},
        {"new"},
        {"new", path("a.T16"), path("b.T16")},
        {"new", path("a.T16"), "--model", "5x5"},
        {"new", path("a.T16"), "--model", "12"},
        {"new", path("a.T16"), "--model"},
        {"new", path("a.T16"), "--output", "1"},
        {"show"},
        {"show", missing},
        {"show", shortFile},
        {"show", longFile},
        {"show", emptyFile},
        {"show", good, "--bogus"},
        {"curve", good},
        {"curve", good, "--output", "0"},
        {"curve", good, "--output", "17"},
        {"curve", good, "--output", "x"},
        {"curve", good, "--output=2", "--shadow=yes"},
        {"curve", shortFile, "--output", "1"},
        {"curve", longFile, "--output", "1"},
    };
    for (const QStringList& args : cases) {
        const CtlRun r = run(args);
        const std::string what = "tolvan16ctl " + args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 2) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what;
        EXPECT_TRUE(r.err.startsWith("tolvan16ctl: ")) << what << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith('\n')) << what;
    }
    EXPECT_FALSE(QFile::exists(path("a.T16"))) << "nothing is written on bad usage";

    EXPECT_TRUE(run({"show", shortFile}).err.contains("1599"));
    EXPECT_TRUE(run({"show", longFile}).err.contains("longer than 1600"));
}

TEST_F(CtlProcess, AFileThatCannotBeWrittenFailsWithOne)
{
    const CtlRun r = run({"new", path("no/such/folder/x.T16")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
}

TEST_F(CtlProcess, NewOntoAFullDiskFailsWithOneAndLeavesTheOldFileAsItWas)
{
    const QByteArray old(1600, char(0x42));
    const QString file = writeBytes("old.T16", old);
    const CtlRun r = run({"new", file}, 1000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("tolvan16ctl: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("old.T16")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"old.T16"});
}

TEST_F(CtlProcess, WhatIsNotARegularFileIsRefusedAtOnceWithTheReason)
{
    const QString fifo = path("pipe.T16");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder.T16")));
    struct Case {
        QString file;
        const char* reason;
    };
    const Case cases[] = {{fifo, "named pipe"}, {path("folder.T16"), "folder"}, {"/dev/null", "device"}};
    for (const Case& c : cases) {
        // push refuses its file before it opens any port.
        const QList<QStringList> commands = {{"show", c.file},
                                             {"curve", c.file, "--output", "1"},
                                             {"push", c.file, "--program", "1", "--port", path("no-port")}};
        for (const QStringList& args : commands) {
            const std::string what = "tolvan16ctl " + args.join(' ').toStdString();
            QElapsedTimer clock;
            clock.start();
            const CtlRun r = run(args);
            EXPECT_LT(clock.elapsed(), 10000) << what;
            EXPECT_EQ(r.exitCode, 2) << what;
            EXPECT_TRUE(r.err.contains(c.reason)) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QFileInfo(c.file).fileName().toLocal8Bit()))
                << what << ": " << r.err.toStdString();
            EXPECT_EQ(r.err.count('\n'), 1) << what;
        }
    }
}

TEST_F(CtlProcess, HelpListsTheCommands)
{
    const CtlRun r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* command : {"new FILE.T16", "show FILE.T16", "curve FILE.T16 --output N"})
        EXPECT_TRUE(r.out.contains(command)) << command;
}

} // namespace

TEST_F(CtlProcess, DiffListsTheFiveParametersInWhichTwoPresetsDiffer)
{
    MatrixParameters a;
    ResetMatrixDefaults(a);
    MatrixParameters b = a;
    b.inputGain[2] = MakeLevelWord(550, IsMutedWord(b.inputGain[2]));
    b.peq[3][2].gain = 630;
    b.delay[7] = 256;
    b.polarity[16] = kPolarityInverted;
    b.dynamics[1][DynamicsBlock::LimiterThreshold] = 100;
    const DeviceModel m = DeviceModel::fromCode(11);
    const QString fileA = writeImage("a.T16", BuildMatrixImage(a, m));
    const QString fileB = writeImage("b.T16", BuildMatrixImage(b, m));

    const CtlRun r = run({"diff", fileA, fileB});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(r.out), QString::fromUtf8("Input 2 \u00b7 Gain: 0.0dB in A, -5.0dB in B\n"
                                                          "Output 1 \u00b7 Limiter \u00b7 Threshold: 10.0dB in A, "
                                                          "-3.5dB in B\n"
                                                          "Output 3 \u00b7 PEQ 2 \u00b7 Gain: 0dB in A, 3dB in B\n"
                                                          "Output 7 \u00b7 Delay: 0.00ms in A, 25.60ms in B\n"
                                                          "Output 16 \u00b7 Polarity: normal in A, inverted in B\n"));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    const CtlRun json = run({"diff", fileA, fileB, "--json"});
    EXPECT_EQ(json.exitCode, 1);
    const QJsonObject doc = QJsonDocument::fromJson(json.out).object();
    EXPECT_FALSE(doc.value("equal").toBool(true));
    const QJsonArray differences = doc.value("differences").toArray();
    ASSERT_EQ(differences.size(), 5);
    const QJsonObject peq = differences.at(2).toObject();
    EXPECT_EQ(peq.value("channel").toString(), "Output 3");
    EXPECT_EQ(peq.value("block").toString(), "PEQ 2");
    EXPECT_EQ(peq.value("name").toString(), "Gain");
    EXPECT_EQ(peq.value("a").toObject().value("code").toInt(), 600);
    EXPECT_EQ(peq.value("b").toObject().value("text").toString(), "3dB");

    const CtlRun same = run({"diff", fileA, fileA});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_TRUE(same.out.isEmpty());
}

TEST_F(CtlProcess, DiffRefusesWhatItCannotCompareWithExit2)
{
    const QString preset = writeImage("a.T16", newDefaults(11));
    const QString shortFile = writeBytes("short.T16", QByteArray(100, 'x'));
    const QString backup = writeBytes("b.t16b", QByteArray(100, 'x'));
    struct Case {
        QStringList args;
        const char* says;
    };
    const Case cases[] = {
        {{"diff", preset}, "usage"},
        {{"diff", preset, shortFile}, "short.T16"},
        {{"diff", preset, path("missing.T16")}, "missing.T16"},
        {{"diff", preset, backup}, "name the program"},
        {{"diff", preset, backup + ":17"}, "bad program"},
        {{"diff", preset, backup + ":3"}, "b.t16b"},
        {{"diff", preset, "unit:0"}, "bad program"},
    };
    for (const Case& c : cases) {
        const CtlRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(QLatin1String(c.says))) << r.err.toStdString();
    }
}

TEST_F(CtlProcess, ATraceWithoutAWritableFileIsBadUsage)
{
    const CtlRun noFile = run({"pull", path("x.T16"), "--trace"});
    EXPECT_EQ(noFile.exitCode, 2);
    EXPECT_TRUE(noFile.err.contains("option --trace needs a value")) << noFile.err.toStdString();
    const CtlRun folder = run({"--trace", m_dir.path(), "pull", path("x.T16")});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_TRUE(folder.err.contains("cannot write the trace")) << folder.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("x.T16")));
}

namespace {

TEST_F(CtlProcess, ShowThenApplyGivesBackTheSameBytesFor100RandomPresets)
{
    std::mt19937 rng(18);
    for (int n = 0; n < 100; ++n) {
        const MatrixImage image = RandomValidPreset(rng);
        const QString preset = writeImage(QStringLiteral("p%1.T16").arg(n), image);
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
        image[kImageModelOffset] = 23;
        const QString file = writeImage(QStringLiteral("random%1.T16").arg(n), image);
        const CtlRun strict = run({"show", "--strict", file});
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

TEST_F(CtlProcess, OptionsStandBeforeOrAfterTheCommandAndDashIsStandardInputOrOutput)
{
    const QString file = path("eight.T16");
    ASSERT_EQ(run({"new", file, "--model", "8x8"}).exitCode, 0);
    const CtlRun toStdout = run({"--model", "8x8", "new", "-"});
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err.toStdString();
    EXPECT_EQ(toStdout.out, bytesOf(file));

    const CtlRun fromFile = run({"show", file});
    const CtlRun fromStdin = runWithInput({"show", "-"}, bytesOf(file));
    ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err.toStdString();
    EXPECT_EQ(fromStdin.out, fromFile.out);

    const QString back = path("back.T16");
    const CtlRun apply = runWithInput({"apply", "-", back}, fromFile.out);
    ASSERT_EQ(apply.exitCode, 0) << apply.err.toStdString();
    EXPECT_EQ(bytesOf(back), bytesOf(file));

    const CtlRun shortInput = runWithInput({"show", "-"}, QByteArray(100, 'x'));
    EXPECT_EQ(shortInput.exitCode, 2);
    EXPECT_TRUE(shortInput.err.startsWith("tolvan16ctl: standard input: ")) << shortInput.err.toStdString();

    const CtlRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("tolvan16ctl " T16_VERSION " (commit " T16_BUILD_COMMIT ")\n"));

    struct Refused {
        QStringList args;
        const char* says;
    };
    const Refused refused[] = {
        {{"--colour", "show", file}, "unknown option --colour"},
        {{"show", file, "--model", "4x4"}, "unknown option --model"},
        {{"--model"}, "option --model needs a value"},
        {{"apply", file}, "usage: tolvan16ctl apply FILE.json OUT.T16"},
        {{"apply", file, back}, "is not JSON"},
    };
    for (const Refused& r : refused) {
        const CtlRun result = run(r.args);
        EXPECT_EQ(result.exitCode, 2) << r.says;
        EXPECT_TRUE(result.err.contains(r.says)) << result.err.toStdString();
        EXPECT_EQ(result.err.count('\n'), 1) << result.err.toStdString();
    }
}

// Every value cell of the report's HTML carries the value's path in the JSON of show.
TEST_F(CtlProcess, TheReportOfA16x16PresetSaysWhatShowSays)
{
    std::mt19937 rng(16);
    const QString preset = writeImage("hall.T16", RandomValidPreset(rng, 11));
    const CtlRun show = run({"show", preset});
    ASSERT_EQ(show.exitCode, 0);
    const QJsonObject json = QJsonDocument::fromJson(show.out).object();

    const QString html = path("hall.html");
    const CtlRun report = run({"report", preset, "-o", html});
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();
    EXPECT_TRUE(report.err.isEmpty()) << report.err.toStdString();
    QHash<QString, QString> cells;
    const QRegularExpression cell(QStringLiteral("<td id=\"([^\"]+)\">([^<]*)</td>"));
    for (auto it = cell.globalMatch(QString::fromUtf8(bytesOf(html))); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        cells.insert(m.captured(1), m.captured(2));
    }
    int compared = 0;
    // The report prints units as a page does ("10.1 kHz", "3.0 dB", "20.0 \u00b5s"); show keeps the
    // editor's spelling ("10.1KHz", "3.0dB", "20.0us"). The values are the same.
    const QRegularExpression unspaced(QString::fromUtf8("\\d(KHz|kHz|Hz|dB|ms|us|\u00b5s|ft|m)(?![A-Za-z])"));
    auto asShown = [](QString printed) {
        return printed.replace(QStringLiteral(" kHz"), QStringLiteral("KHz"))
            .replace(QString::fromUtf8(" \u00b5s"), QStringLiteral("us"))
            .replace(QRegularExpression(QStringLiteral("(\\d) (Hz|dB|ms|ft|m)(?![A-Za-z])")), QStringLiteral("\\1\\2"));
    };
    auto expect = [&](const QString& id, const QString& text) {
        ASSERT_TRUE(cells.contains(id)) << id.toStdString();
        const QString cellText = cells.value(id);
        EXPECT_EQ(asShown(cellText).toStdString(), text.toHtmlEscaped().toStdString()) << id.toStdString();
        EXPECT_FALSE(unspaced.match(cellText).hasMatch()) << id.toStdString() << ": " << cellText.toStdString();
        ++compared;
    };
    auto level = [](const QJsonValue& v, const char* mark) {
        const QJsonObject o = v.toObject();
        return o.value("text").toString() + (o.value("muted").toBool() ? QString::fromLatin1(mark) : QString());
    };
    const QJsonArray inputs = json.value("inputs").toArray();
    for (int i = 1; i <= 16; ++i)
        expect(QStringLiteral("inputs[%1].gain").arg(i), level(inputs.at(i - 1).toObject().value("gain"), " (muted)"));
    const QJsonArray outputs = json.value("outputs").toArray();
    for (int o = 1; o <= 16; ++o) {
        const QJsonObject out = outputs.at(o - 1).toObject();
        const QString op = QStringLiteral("outputs[%1].").arg(o);
        expect(op + "gain", level(out.value("gain"), " (muted)"));
        const QJsonArray points = out.value("crosspoints").toArray();
        for (int i = 1; i <= 16; ++i)
            expect(op + QStringLiteral("crosspoints[%1].gain").arg(i),
                   level(points.at(i - 1).toObject().value("gain"), " M"));
        expect(op + "polarity", out.value("polarity").toObject().value("text").toString());
        const QJsonObject delay = out.value("delay").toObject();
        expect(op + "delay", delay.value("text").toString());
        expect(op + "delay.metres", delay.value("metres").toString());
        expect(op + "delay.feet", delay.value("feet").toString());
        const QJsonObject crossover = out.value("crossover").toObject();
        for (const char* side : {"highPass", "lowPass"}) {
            for (const char* key : {"frequency", "type"}) {
                expect(op + QStringLiteral("crossover.%1.%2").arg(side, key),
                       crossover.value(side).toObject().value(key).toObject().value("text").toString());
            }
        }
        const QJsonArray bands = out.value("bands").toArray();
        for (int b = 1; b <= 5; ++b) {
            for (const char* key : {"type", "frequency", "gain", "q", "bypass"}) {
                expect(op + QStringLiteral("bands[%1].%2").arg(b).arg(key),
                       bands.at(b - 1).toObject().value(key).toObject().value("text").toString());
            }
        }
        const QJsonObject dynamics = out.value("dynamics").toObject();
        for (auto block = dynamics.begin(); block != dynamics.end(); ++block) {
            const QJsonObject values = block.value().toObject();
            for (auto v = values.begin(); v != values.end(); ++v) {
                expect(op + QStringLiteral("dynamics.%1.%2").arg(block.key(), v.key()),
                       v.value().toObject().value("text").toString());
            }
        }
    }
    EXPECT_EQ(compared, 16 + 16 * (1 + 16 + 4 + 4 + 25 + 14));
    expect("name", json.value("name").toString().trimmed());
    expect("configuration.model", "16*16");
    // Under each curve: what it leaves out.
    for (int o = 1; o <= 16; ++o) {
        const QRegularExpression note(
            QStringLiteral("<p class=\"note\" id=\"outputs\\[%1\\]\\.response\\.note\">([^<]*)</p>").arg(o));
        const QString said = note.match(QString::fromUtf8(bytesOf(html))).captured(1);
        for (const char* left : {"output gain", "delay", "polarity"})
            EXPECT_TRUE(said.contains(QLatin1String(left))) << "output " << o << ": " << said.toStdString();
    }

    // The PDF: the overview, then a page per output.
    const QString pdf = path("hall.pdf");
    const CtlRun printed = run({"report", "-o", pdf, preset, "--json"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(printed.out).object().value("outputs").toInt(), 16);
    const QByteArray bytes = bytesOf(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_EQ(bytes.count("/Type /Page\n"), 17);

    const CtlRun wrongKind = run({"report", preset, "-o", path("hall.txt")});
    EXPECT_EQ(wrongKind.exitCode, 2);
    EXPECT_TRUE(wrongKind.err.contains("a report is written as .pdf or .html")) << wrongKind.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path("hall.txt")));
}

// Units as a printed page writes them, also where the value is not a plain number.
TEST_F(CtlProcess, TheReportSpacesItsUnitsAndWritesKiloHertzAndMicroseconds)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    params.peq[4][2] = PeqBand{323, 635, 41, 1, 2, 0x00}; // 10.1KHz, 3.5dB
    params.delay[4] = 2915;                               // 291.50ms, 99.98m
    params.crossover[4] = CrossoverSettings{274, 100, 28, 19};
    const QString preset = writeImage("units.T16", BuildMatrixImage(params, DeviceModel::fromCode(11)));
    const CtlRun r = run({"report", preset, "-o", "-"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString html = QString::fromUtf8(r.out);
    struct Case {
        const char* id;
        const char* text;
    };
    const Case cases[] = {
        {"outputs[4].bands[2].frequency", "10.1 kHz"},
        {"outputs[4].bands[2].gain", "3.5 dB"},
        {"outputs[4].delay", "291.50 ms"},
        {"outputs[4].delay.metres", "99.98 m"},
        {"outputs[4].crossover.highPass.frequency", "68.8 Hz"},
        {"outputs[4].crossover.highPass.type", "12 dB Butterworth"},
        {"outputs[1].dynamics.limiter.attack", "20.0 \u00b5s"},
    };
    for (const Case& c : cases) {
        const QString cell =
            QStringLiteral("<td id=\"%1\">%2</td>").arg(QLatin1String(c.id), QString::fromUtf8(c.text));
        EXPECT_TRUE(html.contains(cell)) << cell.toStdString();
    }
}

// Standard output is where a command's result goes: a result that does not arrive is a failure.
TEST_F(CtlProcess, AResultThatCannotBeWrittenToStandardOutputIsExit1)
{
    const QString preset = writeImage("out.T16", newDefaults(11));
    const QList<QStringList> commands = {
        {"show", preset}, {"curve", preset, "--output", "1"}, {"--help"}, {"pull", "--help"}, {"--version"},
        {"new", "-"},     {"report", preset, "-o", "-"},
    };
    struct Destination {
        const char* name;
        std::function<void(QProcess&)> setup;
        rlim_t fileSizeLimit;
    };
    const QString full = path("full.txt");
    const Destination destinations[] = {
        {"/dev/full", [](QProcess& p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); }, 0},
        {"a closed standard output", [](QProcess& p) { p.setChildProcessModifier([] { ::close(STDOUT_FILENO); }); }, 0},
        // A disk that fills up after 16 bytes.
        {"a full disk", [&](QProcess& p) { p.setStandardOutputFile(full); }, 16},
    };
    for (const Destination& d : destinations) {
        for (const QStringList& args : commands) {
            const std::string what = "tolvan16ctl " + args.join(' ').toStdString() + " onto " + d.name;
            const CtlRun r = runWithInput(args, {}, d.fileSizeLimit, d.setup);
            EXPECT_EQ(r.exitCode, 1) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.startsWith("tolvan16ctl: standard output cannot be written: "))
                << what << ": " << r.err.toStdString();
            EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
        }
    }
    // Nothing of it landed in another file: the folder holds the preset and the full disk's file.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({"full.txt", "out.T16"}));
}

TEST_F(CtlProcess, AReportThatCannotBeWrittenCompletelyFailsAndKeepsTheOldReport)
{
    const QString preset = writeImage("hall.T16", newDefaults(11));
    for (const char* name : {"good.pdf", "good.html"}) {
        // How long the report is, written where there is room.
        const QString room = path(QStringLiteral("room.") + QFileInfo(QLatin1String(name)).suffix());
        ASSERT_EQ(run({"report", preset, "-o", room}).exitCode, 0);
        const rlim_t size = rlim_t(QFileInfo(room).size());
        ASSERT_TRUE(QFile::remove(room));
        // The disk fills up in the last byte, half way, or almost at once.
        for (const rlim_t limit : {size - 1, size / 2, rlim_t(2000)}) {
            const QByteArray old = QByteArray("an older report, complete\n").repeated(10);
            const QString target = writeBytes(QLatin1String(name), old);
            const CtlRun r = run({"report", preset, "-o", target}, limit);
            EXPECT_EQ(r.exitCode, 1) << name << " " << limit << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QByteArray(name))) << r.err.toStdString();
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
            EXPECT_EQ(bytesOf(target), old) << name << " " << limit;
        }
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({"good.html", "good.pdf", "hall.T16"}))
        << "no temporary file is left behind";
}

// A pipe is read where a file is read once and whole; writing goes through a file that replaces
// the target, which a named pipe cannot be.
TEST_F(CtlProcess, APipeIsReadWhereAFileIsReadOnceAndRefusedWhereItWouldBeReplaced)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    const QString a = writeImage("a.T16", BuildMatrixImage(params, DeviceModel::fromCode(11)));
    params.delay[7] = 256;
    const QString b = writeImage("b.T16", BuildMatrixImage(params, DeviceModel::fromCode(11)));
    auto shell = [&](const QString& line) {
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), line});
        EXPECT_TRUE(p.waitForFinished(20000));
        CtlRun r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    };
    const QString ctl = QStringLiteral(T16_CTL_PATH);
    const CtlRun files = run({"diff", a, b});
    ASSERT_EQ(files.exitCode, 1) << files.err.toStdString();
    const CtlRun pipes = shell(QStringLiteral("'%1' diff <(cat '%2') <(cat '%3')").arg(ctl, a, b));
    EXPECT_EQ(pipes.exitCode, 1) << pipes.err.toStdString();
    EXPECT_EQ(pipes.out, files.out);
    EXPECT_TRUE(pipes.err.isEmpty()) << pipes.err.toStdString();
    const CtlRun same = shell(QStringLiteral("'%1' diff <(cat '%2') '%2'").arg(ctl, a));
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    const CtlRun shown = shell(QStringLiteral("'%1' show <(cat '%2')").arg(ctl, b));
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, run({"show", b}).out);

    const QString fifo = path("pipe.T16");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QStringList& args : {QStringList{"new", fifo}, QStringList{"report", a, "-o", fifo + ".html"}}) {
        if (args.first() == "report") {
            ASSERT_EQ(::mkfifo((fifo + ".html").toLocal8Bit().constData(), 0600), 0);
        }
        const CtlRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("named pipe")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(args.last()).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still a pipe: " << args.last().toStdString();
    }
}

TEST_F(CtlProcess, CurveRefusesAnOutputThePresetsConfigurationLacks)
{
    const QString small = writeImage("small.T16", newDefaults(3)); // 4*4
    const CtlRun refused = run({"curve", small, "--output", "5"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.contains("no output 5")) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("4*4")) << refused.err.toStdString();
    const CtlRun taken = run({"curve", small, "--output", "4"});
    EXPECT_EQ(taken.exitCode, 0) << taken.err.toStdString();
    EXPECT_FALSE(taken.out.isEmpty());
}

// A broken preset's warnings: one line per kind of value, ten kinds at most, and the count of the
// rest, so that every bad value is accounted for.
TEST_F(CtlProcess, WarningsAboutABrokenPresetAreGroupedByKindAndCapped)
{
    std::mt19937 rng(7);
    MatrixImage image{};
    for (auto& byte : image)
        byte = std::uint8_t(rng() & 0xFF);
    std::memcpy(image.data(), "Broken bytes", 12);
    const QString file = writeImage("broken.T16", image);
    const QStringList problems = PresetImageProblems(image);
    ASSERT_GT(problems.size(), 200);

    const CtlRun r = run({"show", file});
    EXPECT_EQ(r.exitCode, 0);
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    EXPECT_EQ(lines.size(), 11) << r.err.toStdString();
    qsizetype counted = 0;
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
            counted += 1;
            EXPECT_TRUE(problems.contains(text.mid(QStringLiteral("tolvan16ctl: warning: %1: ").arg(file).size())))
                << line.toStdString();
        }
    }
    EXPECT_EQ(counted, problems.size());
}

TEST_F(CtlProcess, EachCommandHasItsOwnHelpAndBothProgramsNameTheirCommit)
{
    struct Case {
        QStringList args;
        const char* first;
        const char* notThere;
    };
    const Case cases[] = {
        {{"pull", "--help"}, "usage: tolvan16ctl pull FILE.T16", "push"},
        {{"--help", "push"}, "usage: tolvan16ctl push FILE.T16", "tolvan16ctl pull"},
        {{"help", "unlock"}, "usage: tolvan16ctl unlock --password P", "lock [--level"},
        {{"lock", "-h"}, "usage: tolvan16ctl lock [--level", "unlock --password"},
        {{"ports", "--help"}, "usage: tolvan16ctl ports [--json]", "search"},
        {{"diff", "--help"}, "usage: tolvan16ctl diff A B", "backup"},
    };
    for (const Case& c : cases) {
        const CtlRun r = run(c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 0) << what;
        EXPECT_TRUE(r.out.startsWith(c.first)) << what << ": " << r.out.toStdString();
        EXPECT_FALSE(r.out.contains(c.notThere)) << what << ": " << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("--trace FILE")) << what << ": the options every command takes";
        EXPECT_LT(r.out.count('\n'), 15) << what;
    }
    const CtlRun unknown = run({"frobnicate", "--help"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("unknown command \"frobnicate\"")) << unknown.err.toStdString();

    const CtlRun sim = runWithInput({"--version"}, {}, 0, {}, QStringLiteral(T16_SIM_PATH));
    EXPECT_EQ(sim.exitCode, 0) << sim.err.toStdString();
    EXPECT_EQ(sim.out, QByteArray("tolvan16-sim " T16_VERSION " (commit " T16_BUILD_COMMIT ")\n"));
    EXPECT_STRNE(T16_BUILD_COMMIT, "") << "the build names its commit, or says it is unknown";
}

} // namespace

namespace {

// The ports COM Setup offers, as tolvan16ctl ports lists them, and the port COM Setup chose named
// in the message when it does not open.
TEST_F(CtlProcess, PortsListsWhatComSetupOffersAndAStoredPortThatFailsIsNamed)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString pty = QString::fromLocal8Bit(::ptsname(master));
    const QString missing = path("ttyGONE");
    ASSERT_TRUE(QDir().mkpath(path("config")));
    writeBytes("config/TOLVAN16.ini",
               QStringLiteral("[PATH]\nRS232=100\n[PORTMAP]\nCOM100=%1\nCOM101=%2\n").arg(pty, missing).toUtf8());
    auto settings = [&](QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.remove("TOLVAN16_PORT");
        p.setProcessEnvironment(env);
    };
    const CtlRun listed = runWithInput({"ports"}, {}, 0, settings);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.split('\n').contains("COM100")) << listed.out.toStdString();
    EXPECT_FALSE(listed.out.contains("COM101")) << "a port that is not there is not offered";
    const CtlRun json = runWithInput({"ports", "--json"}, {}, 0, settings);
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(json.out).object();
    EXPECT_EQ(doc.value("chosen").toString(), "COM100");
    bool found = false;
    for (const QJsonValue& v : doc.value("ports").toArray()) {
        if (v.toObject().value("number").toInt() == 100) {
            found = true;
            EXPECT_EQ(v.toObject().value("path").toString(), pty);
            EXPECT_TRUE(v.toObject().value("chosen").toBool());
        }
    }
    EXPECT_TRUE(found) << json.out.toStdString();
    ::close(master);

    // COM Setup's port is gone: the message says which port it was, where it was chosen and why.
    writeBytes("config/TOLVAN16.ini",
               QStringLiteral("[PATH]\nRS232=101\n[PORTMAP]\nCOM101=%1\n").arg(missing).toUtf8());
    const CtlRun failed = runWithInput({"programs", "-q"}, {}, 0, settings);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(failed.err),
              QStringLiteral("tolvan16ctl: cannot open COM101 (the port chosen in the designer's COM Setup): %1 does "
                             "not exist. Name the unit's port with --port (tolvan16ctl ports lists them).\n")
                  .arg(missing));
}

} // namespace
