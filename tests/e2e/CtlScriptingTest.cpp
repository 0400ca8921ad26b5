// tolvan16ctl as scripts use it, against virtual units served on a pseudo-terminal: a reader that
// goes away, an interrupt, defaults from the environment, the trace on standard output, refusals
// that keep the line quiet.
#include "link/LineDecoder.h"
#include "sim/UnitImage.h"
#include "support/CtlLineFixture.h"
#include "support/Deadline.h"
#include "support/UnitContent.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace {

using CtlScripting = CtlLineFixture;

// `programs | head -1`: the reader goes away after the first line. Here it is gone before the
// first one, so that every write fails and no timing decides the outcome.
TEST_F(CtlScripting, AReaderThatWentAwayStillGetsTheDisconnectAndExit141)
{
    // The read end is closed before the child starts, so every write the child makes to the pipe
    // fails at once rather than after some bytes were buffered.
    addUnit(1, 3);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]);
    const int writeEnd = pipeFds[1];
    const CtlRun r = run({"programs", "--model", "4x4", "-q"}, true, 0, [writeEnd](QProcess& p) {
        // The modifier runs in the child between fork and exec, so only the child's standard
        // output becomes the pipe; the parent's copy of writeEnd must stay open until the run has
        // started and is closed just after.
        p.setChildProcessModifier([writeEnd] { ::dup2(writeEnd, STDOUT_FILENO); });
    });
    ::close(writeEnd);
    // 141 is the shell's 128 plus SIGPIPE's 13, the code a script piping into head expects to see.
    EXPECT_EQ(r.exitCode, 141) << r.err.toStdString();
    // A reader that went away is not an error worth a message, so standard error stays empty.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    expectClosingDisconnect();
    // It stopped at the first line nobody read: one program's name was asked for, not sixteen.
    std::set<int> asked;
    // A set counts each selector once, so a name asked for again still counts as one program.
    for (const SimFrame& f : frames(204))
        asked.insert(f.selector);
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(CtlScripting, AnInterruptStopsTheProgressWhereItWasDisconnectsAndExits130)
{
    addUnit(1, 11); // a 16x16 pull reads 100 chunks: time enough to interrupt it
    QProcess p;
    p.setProcessEnvironment(environment());
    // Without -q the progress lines go to standard error, which the loop below reads while the
    // pull runs.
    p.start(QStringLiteral(T16_CTL_PATH), {"pull", dir.filePath("cut.T16"), "--port", server.devicePath()});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    QElapsedTimer waited;
    waited.start();
    // The loop polls every 100 ms and also stops if the process ends early, so a crash fails the
    // assertion below instead of spinning until the time limit.
    while (!err.contains("pull 30 %") && waited.elapsed() < 6 * kDeadlineMs && p.state() == QProcess::Running) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("pull 30 %")) << err.toStdString();
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    err += p.readAllStandardError();
    // NormalExit shows the tool caught SIGINT and exited on its own with 130 (128 plus SIGINT's
    // 2), rather than being killed by the signal.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 130) << err.toStdString();
    // trimmed drops the final newline, so the last element is the closing message and not an empty
    // string.
    const QList<QByteArray> lines = err.trimmed().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.last(), "tolvan16ctl: interrupted");
    // The progress lines rise and end where the interrupt found them, short of the end.
    int last = 0;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(lines[i].startsWith("tolvan16ctl: pull ") && lines[i].endsWith(" %")) << lines[i].toStdString();
        // The prefix "tolvan16ctl: pull " is 18 characters and the suffix " %" is 2, so for
        // "tolvan16ctl: pull 30 %" (22 characters) mid(18, 2) gives "30".
        const int tenth = lines[i].mid(18, lines[i].size() - 20).toInt();
        EXPECT_GT(tenth, last) << lines[i].toStdString();
        last = tenth;
    }
    EXPECT_LT(last, 100) << err.toStdString();
    // An interrupted pull leaves no partial file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("cut.T16")));
    expectClosingDisconnect();
}

TEST_F(CtlScripting, APasswordLongerThanFourCharactersIsRefusedWithNothingSent)
{
    addUnit(1, 3);
    for (const QStringList& args :
         {QStringList{"lock", "--password", "secret99"}, QStringList{"unlock", "--password", "secr5"},
          QStringList{"lock", "--level", "everything", "--password", "abcde"}}) {
        const CtlRun r = run(args + QStringList{"--model", "4x4"});
        // Each over-long password is refused as a usage error with a single-line message,
        // whichever command or level carries it.
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("at most 4")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    }
    // The count covers all three refused runs together: none of them put a frame on the line.
    EXPECT_EQ(server.line().frameCount(), 0u);
    const CtlRun four = run({"lock", "--password", "abcd", "--model", "4x4", "-q"});
    EXPECT_EQ(four.exitCode, 0) << four.err.toStdString();
    // Exactly four characters pass and reach the unit unchanged in the first command 235 frame.
    EXPECT_EQ(frames(235).front().payload, QByteArray("abcd"));
}

TEST_F(CtlScripting, AnEmptyProgramIsSaidAtOnceByRecallAndDiff)
{
    VirtualUnit& u = addUnit(1, 3);
    // Only program 2 is filled, so program 4 stays empty.
    server.withLine([&](SimLine&) { UnitContent::fill(u, u.model(), {2}, 8); });
    const CtlRun recall = run({"recall", "4", "--model", "4x4", "-q"});
    EXPECT_EQ(recall.exitCode, 1);
    EXPECT_TRUE(recall.err.contains("program 4 of the unit at address 1 is empty")) << recall.err.toStdString();
    // The empty program is detected before anything is recalled, so no command 202 frame appears.
    EXPECT_TRUE(frames(202).empty()) << "no recall went out";
    expectClosingDisconnect();

    const CtlRun diff = run({"diff", "unit:4", "unit", "--model", "4x4", "-q"});
    // diff fails with 2 where recall fails with 1, and prints no partial comparison to standard
    // output.
    EXPECT_EQ(diff.exitCode, 2);
    EXPECT_TRUE(diff.out.isEmpty()) << diff.out.left(300).toStdString();
    EXPECT_TRUE(diff.err.contains("program 4 of the unit at address 1 is empty")) << diff.err.toStdString();
    expectClosingDisconnect();

    // A program in use is recalled as before.
    server.withLine([&](SimLine& l) { l.clearLog(); });
    const CtlRun used = run({"recall", "2", "--model", "4x4", "-q"});
    EXPECT_EQ(used.exitCode, 0) << used.err.toStdString();
    EXPECT_FALSE(frames(202).empty());
}

TEST_F(CtlScripting, ProgramsJsonSaysInUseAsBackupDoesWithTheNameTrimmedAndAsStored)
{
    VirtualUnit& u = addUnit(1, 3);
    server.withLine([&](SimLine&) {
        UnitContent::fill(u, u.model(), {5}, 8);
        // The first 12 bytes of the image hold the program's name, written here with leading,
        // inner and trailing spaces.
        std::memcpy(u.program(5).image.data(), "  Hall  A   ", 12);
    });
    const CtlRun r = run({"programs", "--json", "--model", "4x4", "-q"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray list = QJsonDocument::fromJson(r.out).object().value("programs").toArray();
    ASSERT_EQ(list.size(), 16);
    // Index 4 is program 5: the list is numbered from 1.
    const QJsonObject five = list.at(4).toObject();
    EXPECT_EQ(five.value("state").toString(), "in use");
    // Only the outer spaces are trimmed; the double space inside the name is kept.
    EXPECT_EQ(five.value("name").toString(), "Hall  A");
    EXPECT_EQ(five.value("storedName").toString(), "  Hall  A   ");
    EXPECT_EQ(list.at(0).toObject().value("state").toString(), "empty");
    // An empty program carries no name key at all.
    EXPECT_FALSE(list.at(0).toObject().contains("name"));
}

TEST_F(CtlScripting, TheTraceGoesToStandardOutputWhereNothingElseDoes)
{
    addUnit(1, 3);
    const QString pulled = dir.filePath("pulled.T16");
    // The working directory is the test directory, so a file named "-" would appear there if "-"
    // were taken as a path.
    const CtlRun r = run({"pull", pulled, "--model", "4x4", "--trace", "-", "-q"}, true, 0,
                         [&](QProcess& p) { p.setWorkingDirectory(dir.path()); });
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("-"))) << "no file named -";
    EXPECT_TRUE(QFile::exists(pulled));
    QList<QByteArray> sent;
    for (const QByteArray& line : r.out.split('\n')) {
        if (line.isEmpty())
            continue;
        LineItem item;
        // Each line of standard output must parse as one trace item; any other output on standard
        // output breaks this.
        ASSERT_TRUE(LineItem::fromJson(QJsonDocument::fromJson(line).object(), item)) << line.toStdString();
        if (item.direction == LineItem::Direction::Sent)
            sent << item.bytes;
    }
    QList<QByteArray> seen;
    for (const SimFrame& frame : server.line().frames())
        seen << frame.wire;
    // The sent items must match every frame the unit saw, in the same order and byte for byte.
    EXPECT_EQ(sent, seen);

    server.withLine([&](SimLine& l) { l.clearLog(); });
    for (const QStringList& args :
         {QStringList{"programs"}, QStringList{"pull", "-"}, QStringList{"pull", pulled, "--json"}}) {
        const CtlRun refused = run(args + QStringList{"--trace", "-", "--model", "4x4"});
        EXPECT_EQ(refused.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(refused.err.contains("--trace -")) << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty());
    }
    // The refusals happen before any frame is sent.
    EXPECT_EQ(server.line().frameCount(), 0u);
}

TEST_F(CtlScripting, ThePortAndAddressComeFromTheEnvironmentBelowTheOptions)
{
    addUnit(7, 3);
    auto withEnvironment = [&](const QString& port, const QString& address) {
        return [=](QProcess& p) {
            QProcessEnvironment env = p.processEnvironment();
            env.insert("TOLVAN16_PORT", port);
            env.insert("TOLVAN16_ADDRESS", address);
            p.setProcessEnvironment(env);
        };
    };
    const QString pulled = dir.filePath("seven.T16");
    const CtlRun fromEnvironment =
        run({"pull", pulled, "--model", "4x4", "-q"}, false, 0, withEnvironment(server.devicePath(), "7"));
    EXPECT_EQ(fromEnvironment.exitCode, 0) << fromEnvironment.err.toStdString();
    EXPECT_TRUE(QFile::exists(pulled));
    // Every frame going to address 7 shows that the address came from TOLVAN16_ADDRESS.
    for (const SimFrame& f : server.line().frames())
        EXPECT_EQ(f.address, 7);

    // The options win over the environment.
    const CtlRun options = run({"programs", "--model", "4x4", "-q", "--port", server.devicePath(), "--address", "7"},
                               false, 0, withEnvironment(dir.filePath("no-such-port"), "9"));
    EXPECT_EQ(options.exitCode, 0) << options.err.toStdString();

    // What the environment gave is named where it is wrong.
    const CtlRun badAddress = run({"programs", "-q"}, true, 0, withEnvironment(server.devicePath(), "300"));
    // 300 is outside 1 to 255; the message names the variable and the value it gave.
    EXPECT_EQ(badAddress.exitCode, 2);
    EXPECT_TRUE(badAddress.err.contains("TOLVAN16_ADDRESS must be a whole number from 1 to 255, not \"300\""))
        << badAddress.err.toStdString();
    const QString missing = dir.filePath("ttyUSB9");
    const CtlRun badPort = run({"programs", "-q"}, false, 0, withEnvironment(missing, "7"));
    // A port that cannot be opened fails with 1, not the 2 given to bad arguments, and the message
    // says the path came from TOLVAN16_PORT.
    EXPECT_EQ(badPort.exitCode, 1);
    EXPECT_TRUE(badPort.err.contains(
        QStringLiteral("cannot open %1 (given with TOLVAN16_PORT): %1 does not exist.").arg(missing).toUtf8()))
        << badPort.err.toStdString();
}

} // namespace
