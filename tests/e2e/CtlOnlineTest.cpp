// tolvan16ctl's online commands, run as the built program against virtual units served on a
// pseudo-terminal by this test. The search loop itself (about 41 s a quarter) is tested on the
// virtual clock.
#include "link/LineDecoder.h"
#include "model/MatrixImageCodec.h"
#include "sim/TcpServer.h"
#include "sim/UnitImage.h"
#include "support/CtlLineFixture.h"
#include "support/FileSizeLimit.h"
#include "support/UnitContent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef T16_CTL_PATH

namespace {

using CtlOnline = CtlLineFixture;

// Model code 11 is the 16x16 configuration: 100 chunks of 16 bytes, the whole 1600-byte file.
TEST_F(CtlOnline, PullWritesExactlyWhatA16x16UnitRuns)
{
    VirtualUnit& u = addUnit(1, 11);
    MatrixImage running = UnitImage::plainDefault(u.model());
    // Every 29th byte from 64 on is set to i * 5, truncated to a byte. For example, i = 64 gives
    // 320, stored as 64.
    for (int i = 64; i < 1600; i += 29)
        running[std::size_t(i)] = std::uint8_t(i * 5);
    server.withLine([&](SimLine&) { u.running() = running; });

    const QString file = dir.filePath("pulled.T16");
    const CtlRun r = run({"pull", file});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // A preset file is 1600 bytes whatever the model.
    ASSERT_EQ(bytes.size(), 1600);
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char*>(running.data()), 1600));
    // Every chunk asked for, in order; a request a loaded machine delays past its poll window is
    // simply asked again.
    const auto reads = frames(204, 0);
    // At least one read for each of the 100 chunks, and possibly more where a request was asked
    // again.
    ASSERT_GE(reads.size(), 100u);
    int next = 1;
    // next moves on only when a payload equals the chunk it waits for, so repeats are skipped. It
    // reaches 101 only if chunks 1 to 100 came in order.
    for (const SimFrame& read : reads)
        if (read.payload == QByteArray(1, char(next)))
            ++next;
    EXPECT_EQ(next, 101);
    // The pull ends on chunk 100, with no read after the last chunk.
    EXPECT_EQ(reads.back().payload, QByteArray(1, char(100)));
    expectClosingDisconnect();
}

TEST_F(CtlOnline, DiffComparesTheUnitsRunningSettingsAndItsProgramsWithFiles)
{
    // A 4*4 unit: 28 chunks an image, which keeps the five reads short.
    VirtualUnit& u = addUnit(1, 3);
    server.withLine([&](SimLine&) { UnitContent::fill(u, u.model(), {3}, 8); });
    // Writes the first 1600 bytes of an image to a file and returns its path. The file is closed
    // when f goes out of scope, before the path is used.
    auto write = [&](const char* name, MatrixImage image) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(image.data()), 1600);
        return f.fileName();
    };
    const QString same = write("running.T16", u.running());
    MatrixImage changed = u.running();
    // Changes the low byte of output 2's delay, at the block offset of output 2 plus kBlockDelay
    // plus 1.
    changed[std::size_t(ImageBlockOffset(2) + kBlockDelay + 1)] ^= 0x01; // output 2 delay, low byte
    const QString other = write("changed.T16", changed);

    const QStringList model{"--model", "4x4"};
    // An equal comparison gives exit 0 and prints nothing.
    CtlRun r = run(QStringList{"diff", "unit", same} + model);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    expectClosingDisconnect();

    // The operands are swapped here: file first, unit second. The one changed field gives exactly
    // one line.
    r = run(QStringList{"diff", other, "unit"} + model);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("Output 2 \u00b7 Delay: "))) << lines[0].toStdString();

    // "unit:3" compares the unit's program 3 rather than its running settings.
    r = run(QStringList{"diff", "unit:3", write("three.T16", u.program(3).image)} + model);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
}

TEST_F(CtlOnline, TheTraceHoldsEveryFrameTheUnitSawAndVerbosePrintsThem)
{
    addUnit(1, 3);
    const QString trace = dir.filePath("line.jsonl");
    // The trace options stand before the command here, -v after it.
    const CtlRun r = run({"--trace", trace, "pull", dir.filePath("pulled.T16"), "--model", "4x4", "-v"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> sent;
    int replies = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        LineItem item;
        // Every non-empty line is one JSON object that decodes into a LineItem.
        ASSERT_TRUE(LineItem::fromJson(QJsonDocument::fromJson(line).object(), item)) << line.toStdString();
        if (item.direction == LineItem::Direction::Sent) {
            EXPECT_EQ(item.kind, LineItem::Kind::Frame) << line.toStdString();
            EXPECT_TRUE(item.checksumOk);
            // The bytes of every sent frame are kept in order, to compare with the wire bytes the
            // unit logged.
            sent << item.bytes;
        } else if (item.kind == LineItem::Kind::Reply) {
            ++replies;
        }
    }
    QList<QByteArray> seen;
    for (const SimFrame& frame : server.line().frames())
        seen << frame.wire;
    // Equal lists mean the trace neither lost nor added a frame.
    EXPECT_EQ(sent, seen) << "frame for frame what the unit logged";
    EXPECT_GE(replies, 28) << "a reply for each chunk of a 4*4 image";
    const QString err = QString::fromUtf8(r.err);
    // -v prints each step on stderr. Chunk 28 is the last chunk of a 4*4 image.
    EXPECT_TRUE(err.contains("program read chunk: read program 0 chunk 28")) << r.err.toStdString();
    EXPECT_TRUE(err.contains("connect: disconnect"));
}

TEST_F(CtlOnline, ATraceCutShortByAFullDiskIsSaid)
{
    addUnit(1, 3);
    const QString pulled = dir.filePath("pulled.T16");
    // Files may grow to 3000 bytes: the preset fits, the trace of a whole connect does not.
    const CtlRun r = run({"pull", pulled, "--model", "4x4", "--trace", dir.filePath("line.jsonl")}, true, 3000);
    EXPECT_EQ(r.exitCode, 0) << "the pull itself succeeded: " << r.err.toStdString();
    // The preset was still written complete.
    EXPECT_EQ(QFileInfo(pulled).size(), 1600);
    EXPECT_TRUE(r.err.contains("could not be written completely")) << r.err.toStdString();
}

TEST_F(CtlOnline, AFailedPullSaysWhetherTheUnitAnsweredAndWritesNoFile)
{
    struct Case {
        const char* name;
        SimFaults faults;
        const char* message;
    };
    SimFaults silent;
    silent.silent = true;
    // The handshake is answered, but the settings upload stops at chunk 1.
    SimFaults incomplete; // the handshake is answered, the settings upload never completes
    incomplete.incompleteChunk = 1;
    addUnit(1, 3);
    for (const Case& c :
         {Case{"silent", silent, "no answer from the unit at address 1"},
          Case{"incomplete", incomplete, "the unit at address 1 answered, but its settings did not arrive complete"}}) {
        // Each case starts from its own faults and an empty log, so the frame count below is per
        // case.
        server.withLine([&](SimLine& l) {
            l.setFaults(c.faults);
            l.clearLog();
        });
        const QString file = dir.filePath("none.T16");
        // -q: the progress lines left out, the failure is one line.
        const CtlRun r = run({"pull", file, "--model", "4x4", "-q"});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_TRUE(r.err.contains(QLatin1String(c.message))) << r.err.toStdString();
        // Exactly one newline, so the failure is a single line.
        EXPECT_EQ(r.err.count('\n'), 1) << "one line";
        EXPECT_FALSE(QFile::exists(file)) << c.name;
        // Ten quick-connect frames go out in each case, whether or not the unit answered.
        EXPECT_EQ(frames(230, 100).size(), 10u) << c.name;
    }
}

TEST_F(CtlOnline, PullOntoAFullDiskFailsWithOneAndLeavesTheOldFileAsItWas)
{
    addUnit(1, 3);
    const QString file = dir.filePath("kept.T16");
    // Old content of 1600 bytes of 0x42, which must survive the failed pull.
    const QByteArray old(1600, char(0x42));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(old), old.size());
    }
    // The listing includes hidden and system files, so a temporary file left behind would show up
    // as a difference.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // A 1000-byte cap, below the 1600 a preset needs, so the new file cannot be written.
    const CtlRun r = run({"pull", file, "--model", "4x4", "--quiet"}, true, 1000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("kept.T16")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), before);
    // The settings were read all the same, and the command still disconnected.
    EXPECT_EQ(frames(204, 0).size(), 28u);
    expectClosingDisconnect();
}

TEST_F(CtlOnline, PushStoresAPresetUnderTheNameRuleAndProgramsListsIt)
{
    VirtualUnit& u = addUnit(4, 3);
    MatrixImage preset = UnitImage::plainDefault(u.model());
    // Byte 100 is marked so the check can see it survives the push.
    preset[100] = 0x5C;
    const QString file = dir.filePath("in.T16");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(preset.data()), 1600);
    }
    // The preset goes to program 5 of the unit at address 4, under the name Hi.
    const CtlRun push = run({"push", file, "--program", "5", "--name", "Hi", "--address", "4", "--model", "4x4"});
    ASSERT_EQ(push.exitCode, 0) << push.err.toStdString();
    MatrixImage stored{};
    bool present = false;
    server.withLine([&](SimLine&) {
        stored = u.program(5).image;
        present = u.program(5).present;
    });
    ASSERT_TRUE(present);
    // The first 12 bytes hold the name, padded with spaces.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(stored.data()), 12), QByteArray("Hi          "));
    EXPECT_EQ(stored[12], 128);
    EXPECT_EQ(stored[100], 0x5C);
    const auto commits = frames(206);
    ASSERT_EQ(commits.size(), 1u);
    // Exactly one commit frame goes out for the push.
    EXPECT_EQ(commits[0].payload, QByteArray::fromHex("0705"));
    expectClosingDisconnect();

    const CtlRun list = run({"programs", "--address", "4", "--model", "4x4"});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QList<QByteArray> lines = list.out.trimmed().split('\n');
    // One line for each of the 16 slots.
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], "1 empty");
    // Trimmed because the stored name keeps its padding.
    EXPECT_EQ(lines[4].trimmed(), "5 in-use Hi");
    EXPECT_EQ(lines[15], "16 empty");
}

TEST_F(CtlOnline, OptionsBeforeOrAfterTheCommandDoTheSameAndScriptsGetProgressLinesAndJson)
{
    VirtualUnit& u = addUnit(7, 3);
    MatrixImage running = UnitImage::plainDefault(u.model());
    running[200] = 0x33;
    server.withLine([&](SimLine&) { u.running() = running; });
    const QByteArray expected(reinterpret_cast<const char*>(running.data()), 1600);
    auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // This list carries its own --port, so each call below passes false to run.
    const QStringList options{"--port", server.devicePath(), "--address", "7", "--model", "4x4"};

    const QString before = dir.filePath("before.T16");
    const CtlRun first = run(options + QStringList{"pull", before}, false);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    const QString after = dir.filePath("after.T16");
    const CtlRun second = run(QStringList{"pull", after} + options + QStringList{"--json"}, false);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    // A 4*4 unit sends 28 chunks; the rest of the file is the fixed prefill.
    EXPECT_EQ(bytesOf(before).left(448), expected.left(448));
    EXPECT_EQ(bytesOf(after), bytesOf(before));
    // Every frame of both went to unit 7.
    for (const SimFrame& f : server.line().frames())
        EXPECT_EQ(f.address, 7) << int(f.command);

    // stderr is a pipe here: the progress comes as plain lines, a tenth at a time, rising.
    for (const CtlRun* r : {&first, &second}) {
        QList<int> tenths;
        for (const QByteArray& line : r->err.split('\n')) {
            if (line.isEmpty())
                continue;
            // Each line is "tolvan16ctl: pull N %". mid(18, size - 20) drops the 18-character
            // prefix and the trailing " %"; "tolvan16ctl: pull 40 %" gives 40.
            ASSERT_TRUE(line.startsWith("tolvan16ctl: pull ") && line.endsWith(" %")) << line.toStdString();
            tenths << line.mid(18, line.size() - 20).toInt();
        }
        ASSERT_GE(tenths.size(), 3) << r->err.toStdString();
        for (qsizetype i = 0; i < tenths.size(); ++i) {
            // Each step is a multiple of 10 and strictly above the one before.
            EXPECT_EQ(tenths[i] % 10, 0);
            if (i > 0) {
                EXPECT_GT(tenths[i], tenths[i - 1]);
            }
        }
        EXPECT_EQ(tenths.last(), 100);
    }

    // --json: the result as one object on stdout (the second pull asked for it).
    const QJsonObject result = QJsonDocument::fromJson(second.out).object();
    EXPECT_EQ(result.value("command").toString(), "pull");
    EXPECT_EQ(result.value("address").toInt(), 7);
    EXPECT_EQ(result.value("configuration").toString(), "4*4");
    EXPECT_TRUE(first.out.isEmpty());

    // "-": the preset on standard output; --quiet: nothing on stderr.
    const CtlRun toStdout = run(QStringList{"pull", "-", "--quiet"} + options, false);
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err.toStdString();
    EXPECT_EQ(toStdout.out, bytesOf(before));
    EXPECT_TRUE(toStdout.err.isEmpty()) << toStdout.err.toStdString();

    const CtlRun programs = run(QStringList{"programs", "--json", "-q"} + options, false);
    ASSERT_EQ(programs.exitCode, 0) << programs.err.toStdString();
    // The programs list comes as an array of 16 under "programs".
    const QJsonArray list = QJsonDocument::fromJson(programs.out).object().value("programs").toArray();
    ASSERT_EQ(list.size(), 16) << programs.out.toStdString();
    EXPECT_EQ(list.at(0).toObject().value("state").toString(), "empty");
}

TEST_F(CtlOnline, APushOfAnotherConfigurationIsRefusedUnlessForced)
{
    VirtualUnit& u = addUnit(1, 3);
    const QString file = dir.filePath("big.T16");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A preset of the 16x16 configuration (code 11), pushed to a 4*4 unit.
        const MatrixImage image = UnitImage::plainDefault(DeviceModel::fromCode(11));
        f.write(reinterpret_cast<const char*>(image.data()), 1600);
    }
    // Refused with exit 2 before anything goes to the line.
    const CtlRun refused = run({"push", file, "--program", "2", "--model", "4x4"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains("is a preset of a 16*16 unit, the unit is 4*4 (--model)"))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("--force")) << refused.err.toStdString();
    EXPECT_TRUE(server.line().frames().empty()) << "nothing went to the line";

    // With --force, the same push is stored in program 2.
    const CtlRun forced = run({"push", file, "--program", "2", "--model", "4x4", "--force", "-q"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    bool present = false;
    server.withLine([&](SimLine&) { present = u.program(2).present; });
    EXPECT_TRUE(present);
}

TEST_F(CtlOnline, CommandsWithoutAnAnsweringUnitEndWithExit1)
{
    addUnit(1, 11);
    // No unit answers at address 9; only the unit at address 1 exists.
    const CtlRun r = run({"programs", "--address", "9"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("no answer from the unit at address 9")) << r.err.toStdString();
    // The quick connect went out, once more when it was not answered, and the Disconnect found
    // sending already off: nothing more.
    EXPECT_EQ(frames(230, 100).size(), 2u);
    EXPECT_TRUE(frames(204).empty());
}

// The unit still holds the head of a frame that an earlier tolvan16ctl, killed in the middle of
// it, left on the line, and reads frames strictly by their length byte: the first quick connect
// completes that head and both are dropped. The second one is answered, and the command works.
TEST_F(CtlOnline, AUnitHoldingTheHeadOfAFrameBrokenOffByAKilledProgramIsReachedAllTheSame)
{
    addUnit(1, 11);
    // A complete quick-connect frame; only its first 9 bytes are fed to the unit.
    const QByteArray quick = QByteArray::fromHex("41526301e664000164b0a8b9c3");
    server.withLine([&](SimLine& line) {
        // Strict framing makes the unit read frames by their length byte, as the comment above
        // describes.
        line.setStrictFraming(true);
        // The unfinished head waits in the unit before tolvan16ctl starts.
        line.feed(quick.left(9), 0);
    });
    const CtlRun r = run({"programs", "--address", "1", "-q"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.isEmpty());
    // At least one quick connect went out; the first is lost in completing the head.
    ASSERT_GE(frames(230, 100).size(), 1u);
    EXPECT_FALSE(frames(204).empty()) << "the program names were read";
    expectClosingDisconnect();
}

TEST_F(CtlOnline, LockAndUnlock)
{
    VirtualUnit& u = addUnit(1, 11);
    // Locks at level change+mute with password ab; the unit's lock state is then checked.
    const CtlRun lock = run({"lock", "--level", "change+mute", "--password", "ab"});
    ASSERT_EQ(lock.exitCode, 0) << lock.err.toStdString();
    std::uint8_t state = 0;
    server.withLine([&](SimLine&) { state = u.lockState; });
    EXPECT_EQ(state, 132);
    // The password goes out padded with spaces to four bytes.
    EXPECT_EQ(frames(235).front().payload, QByteArray("ab  "));

    // A wrong password leaves the unit locked and gives exit 1.
    const CtlRun wrong = run({"unlock", "--password", "zz"});
    EXPECT_EQ(wrong.exitCode, 1);
    const CtlRun right = run({"unlock", "--password", "ab"});
    EXPECT_EQ(right.exitCode, 0) << right.err.toStdString();
    server.withLine([&](SimLine&) { state = u.lockState; });
    EXPECT_EQ(state, 0);
}

TEST_F(CtlOnline, LockAndUnlockSucceedWithAUnitThatRefusesTheRepeatedFrame)
{
    VirtualUnit& u = addUnit(1, 11);
    // The unit refuses the repeated lock frame, and the command must still succeed.
    server.withLine([&](SimLine&) { u.faults().refuseRepeatedLock = true; });
    const CtlRun lock = run({"lock", "--level", "everything", "--password", "ab"});
    EXPECT_EQ(lock.exitCode, 0) << lock.err.toStdString();
    // At least two lock frames, so the repeat was sent.
    EXPECT_GE(frames(235).size(), 2u); // the repeat went out and was refused
    std::uint8_t state = 0;
    server.withLine([&](SimLine&) { state = u.lockState; });
    EXPECT_EQ(state, 136);

    const CtlRun unlock = run({"unlock", "--password", "ab"});
    EXPECT_EQ(unlock.exitCode, 0) << unlock.err.toStdString();
    // Unlock also sent its frame at least twice.
    EXPECT_GE(frames(236).size(), 2u);
    server.withLine([&](SimLine&) { state = u.lockState; });
    EXPECT_EQ(state, 0);
}

TEST_F(CtlOnline, BadUsageIsExit2WithOneLineAndNothingOnTheLine)
{
    // One byte short of the 1600 a preset needs.
    const QString shortFile = dir.filePath("short.T16");
    {
        QFile f(shortFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1599, '\0'));
    }
    // Each case is bad usage: a short file, numbers out of range, a missing or unknown option
    // value, or text the unit cannot receive.
    const QList<QStringList> cases = {
        {"push", shortFile, "--program", "1"},
        {"push", shortFile},
        {"recall", "17"},
        {"delete", "none"},
        {"lock", "--level", "total", "--password", "x"},
        {"unlock"},
        {"search", "--range", "1-100"},
        {"banner", "only one line"},
        {"programs", "--address", "300"},
        {"programs", "--port", "COM121"},
        // Texts the unit cannot receive are refused, never changed.
        {"lock", "--password", QStringLiteral("a") + QChar(0xE9)},
        {"lock", "--password", QString(QChar(0x20AC))},
        {"unlock", "--password", QStringLiteral("1") + QChar(0xE9) + QStringLiteral("2")},
        {"banner", QStringLiteral("Caf") + QChar(0xE9), "line 2"},
        {"banner", "line 1", QString(QChar(0x20AC))},
    };
    for (const QStringList& args : cases) {
        // The line's port is added only when a case has none of its own.
        const CtlRun r = run(args, !args.contains("--port"));
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << args.join(' ').toStdString();
    }
    // No case sent a single frame.
    EXPECT_EQ(server.line().frameCount(), 0u);
}

} // namespace

#endif

TEST_F(CtlOnline, APullReachesTheUnitThroughADeviceServerAndABadNetworkPortIsSaid)
{
    addUnit(1, 3);
    // A TcpServer serves the same line on the loopback address, so the same unit answers over the
    // network.
    TcpServer deviceServer(server.line()); // the same line, served on the loopback address
    ASSERT_TRUE(deviceServer.start()) << deviceServer.errorString().toStdString();
    const QString pulled = dir.filePath("pulled.T16");
    const CtlRun r = run({"pull", pulled, "--model", "4x4", "--port", deviceServer.devicePath()}, false);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(pulled));
    // Exactly 28 reads: each chunk of the 4*4 image was asked for only once.
    EXPECT_EQ(frames(204).size(), 28u); // every chunk of the 4*4 image, each asked once
    EXPECT_GE(deviceServer.accepted(), 1);
    deviceServer.stop();

    // An address without a port is refused as usage with exit 2, and the message shows the
    // expected form.
    const CtlRun malformed = run({"pull", pulled, "--port", "tcp://127.0.0.1"}, false);
    EXPECT_EQ(malformed.exitCode, 2);
    EXPECT_TRUE(malformed.err.contains("tcp://HOST:PORT")) << malformed.err.toStdString();
    // After stop nothing listens on that port, so the run ends with exit 1.
    const CtlRun refused = run({"pull", pulled, "--port", deviceServer.devicePath()}, false);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("Nothing answers on port")) << refused.err.toStdString();
}
