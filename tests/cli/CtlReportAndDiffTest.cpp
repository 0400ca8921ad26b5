// tolvan16ctl's report and diff, run as the built program.
#include "support/CtlProcessFixture.h"

#include "model/ValueCodes.h"
#include "support/RandomPreset.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Five parameters of different kinds are changed. diff prints one line for each difference and
// exits 1 when the presets differ, or 0 when they are the same.
TEST_F(CtlProcess, DiffListsTheFiveParametersInWhichTwoPresetsDiffer)
{
    MatrixParameters a;
    ResetMatrixDefaults(a);
    MatrixParameters b = a;
    // MakeLevelWord keeps input 2's mute state, so only its level changes, to code 550, which is
    // shown as -5.0dB.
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
    // The lines come in channel order, inputs before outputs, and not in the order the changes
    // were made. The indices here read as the channel numbers shown: dynamics[1] is Output 1,
    // peq[3][2] is Output 3 · PEQ 2, and polarity[16] is Output 16.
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
    // Index 2 is the third line, Output 3 · PEQ 2. Its a side carries the raw code 600, and its b
    // side the text "3dB" that code 630 shows as.
    const QJsonObject peq = differences.at(2).toObject();
    EXPECT_EQ(peq.value("channel").toString(), "Output 3");
    EXPECT_EQ(peq.value("block").toString(), "PEQ 2");
    EXPECT_EQ(peq.value("name").toString(), "Gain");
    EXPECT_EQ(peq.value("a").toObject().value("code").toInt(), 600);
    EXPECT_EQ(peq.value("b").toObject().value("text").toString(), "3dB");

    // A file compared with itself gives exit 0 and no output.
    const CtlRun same = run({"diff", fileA, fileA});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    EXPECT_TRUE(same.out.isEmpty());
}

TEST_F(CtlProcess, DiffRefusesWhatItCannotCompareWithExit2)
{
    const QString preset = writeImage("a.T16", newDefaults(11));
    const QString shortFile = writeBytes("short.T16", QByteArray(100, 'x'));
    // A .t16b file needs a program number after a colon. Without one it is refused, 17 and 0 are
    // bad programs, and with :3 the 100-byte file cannot be read, so the message names it.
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

// Every value cell of the report's HTML carries the value's path in the JSON of show.
TEST_F(CtlProcess, TheReportOfA16x16PresetSaysWhatShowSays)
{
    // The fixed seed makes the random preset the same on every run.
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
    // Every value cell is collected by its id, which is the value's path in show's JSON.
    const QRegularExpression cell(QStringLiteral("<td id=\"([^\"]+)\">([^<]*)</td>"));
    for (auto it = cell.globalMatch(QString::fromUtf8(bytesOf(html))); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        cells.insert(m.captured(1), m.captured(2));
    }
    int compared = 0;
    // The report prints units as a page does ("10.1 kHz", "3.0 dB", "20.0 \u00b5s"); show keeps the
    // editor's spelling ("10.1KHz", "3.0dB", "20.0us"). The values are the same.
    const QRegularExpression unspaced(QString::fromUtf8("\\d(KHz|kHz|Hz|dB|ms|us|\u00b5s|ft|m)(?![A-Za-z])"));
    // asShown turns the report's spelling into show's: " kHz" becomes "KHz", " µs" becomes "us",
    // and the space goes from before Hz, dB, ms, ft and m. So "10.1 kHz" becomes "10.1KHz".
    auto asShown = [](QString printed) {
        return printed.replace(QStringLiteral(" kHz"), QStringLiteral("KHz"))
            .replace(QString::fromUtf8(" \u00b5s"), QStringLiteral("us"))
            .replace(QRegularExpression(QStringLiteral("(\\d) (Hz|dB|ms|ft|m)(?![A-Za-z])")), QStringLiteral("\\1\\2"));
    };
    // The cell is compared with show's text, HTML-escaped as the cell holds it, and is checked for
    // unspaced units. compared counts each check. The ASSERT only leaves this lambda.
    auto expect = [&](const QString& id, const QString& text) {
        ASSERT_TRUE(cells.contains(id)) << id.toStdString();
        const QString cellText = cells.value(id);
        EXPECT_EQ(asShown(cellText).toStdString(), text.toHtmlEscaped().toStdString()) << id.toStdString();
        EXPECT_FALSE(unspaced.match(cellText).hasMatch()) << id.toStdString() << ": " << cellText.toStdString();
        ++compared;
    };
    // When the value is muted, level appends the mute mark the report uses: " (muted)" for gains
    // and " M" for crosspoints.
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
    // Each output has 1 gain, 16 crosspoints, 4 values for polarity and delay, 4 for the
    // crossover, 5 bands × 5 = 25 and 14 dynamics values, which is 64. So 16 input gains + 16 × 64
    // = 1040, and a dynamics value missing from show's JSON or a cell missing from the report
    // changes the total.
    EXPECT_EQ(compared, 16 + 16 * (1 + 16 + 4 + 4 + 25 + 14));
    // The name and model come after the count, and show's name is trimmed before it is compared.
    expect("name", json.value("name").toString().trimmed());
    expect("configuration.model", "16*16");
    // Under each curve: what it leaves out.
    for (int o = 1; o <= 16; ++o) {
        const QRegularExpression note(
            QStringLiteral("<p class=\"note\" id=\"outputs\\[%1\\]\\.response\\.note\">([^<]*)</p>").arg(o));
        // Under each output's curve, the note must say that output gain, delay and polarity are
        // left out.
        const QString said = note.match(QString::fromUtf8(bytesOf(html))).captured(1);
        for (const char* left : {"output gain", "delay", "polarity"})
            EXPECT_TRUE(said.contains(QLatin1String(left))) << "output " << o << ": " << said.toStdString();
    }

    // The PDF: the overview, then a page per output.
    const QString pdf = path("hall.pdf");
    // -o may come before the preset. With --json the result is a summary whose outputs field
    // counts 16.
    const CtlRun printed = run({"report", "-o", pdf, preset, "--json"});
    ASSERT_EQ(printed.exitCode, 0) << printed.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(printed.out).object().value("outputs").toInt(), 16);
    const QByteArray bytes = bytesOf(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // 17 page objects: the overview plus one page per output.
    EXPECT_EQ(bytes.count("/Type /Page\n"), 17);

    // A .txt target is refused with exit 2, and no file is created.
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
    // -o "-" sends the HTML to standard output.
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

TEST_F(CtlProcess, AReportThatCannotBeWrittenCompletelyFailsAndKeepsTheOldReport)
{
    const QString preset = writeImage("hall.T16", newDefaults(11));
    // The report names the minute it was made in, and one made in another minute may be a byte
    // shorter: each case measures the report and fills the disk within one minute of the clock.
    const auto minute = [] { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmm")); };
    enum class Full { InTheLastByte, HalfWay, AlmostAtOnce };
    for (const char* name : {"good.pdf", "good.html"}) {
        for (const Full full : {Full::InTheLastByte, Full::HalfWay, Full::AlmostAtOnce}) {
            for (int attempt = 1;; ++attempt) {
                const QString started = minute();
                // How long the report is, written where there is room.
                const QString room = path(QStringLiteral("room.") + QFileInfo(QLatin1String(name)).suffix());
                ASSERT_EQ(run({"report", preset, "-o", room}).exitCode, 0);
                const rlim_t size = rlim_t(QFileInfo(room).size());
                ASSERT_TRUE(QFile::remove(room));
                // The limits are one byte under the full report, half of it, or 2000 bytes, so the
                // write fails at the very end, midway, or early.
                const rlim_t limit = full == Full::InTheLastByte ? size - 1
                                     : full == Full::HalfWay     ? size / 2
                                                                 : rlim_t(2000);
                // The older report is 26 bytes × 10 = 260, and it must survive unchanged.
                const QByteArray old = QByteArray("an older report, complete\n").repeated(10);
                const QString target = writeBytes(QLatin1String(name), old);
                const CtlRun r = run({"report", preset, "-o", target}, limit);
                // If the minute changed between measuring and the failing run, the sizes may not
                // match, so the case is repeated; the third attempt counts whatever the clock
                // does.
                if (minute() != started && attempt < 3)
                    continue;
                EXPECT_EQ(r.exitCode, 1) << name << " " << limit << ": " << r.err.toStdString();
                EXPECT_TRUE(r.err.contains(QByteArray(name))) << r.err.toStdString();
                EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
                EXPECT_EQ(bytesOf(target), old) << name << " " << limit;
                break;
            }
        }
    }
    // The measuring files were removed, so only the two targets and the preset may remain.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList({"good.html", "good.pdf", "hall.T16"}))
        << "no temporary file is left behind";
}

} // namespace
