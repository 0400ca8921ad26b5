// tolvan16ctl as a program: its usage and help, the files, pipes and standard streams it reads
// and writes, and its ports; run as the built program.
#include "support/CtlProcessFixture.h"

#include "BuildCommit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each case must be refused with exit 2, print nothing on standard output, and print exactly one
// line on standard error that begins with the program's name. The short and long files are one
// byte either side of the 1600 bytes an image holds, and the empty file is the zero-length case.
TEST_F(CtlProcess, BadUsageAndBadFilesExitWithTwoAndOneLine)
{
    // good is a valid image, so the show and curve cases that name it fail on their arguments
    // alone and not on the file.
    const QString good = writeImage("good.T16", newDefaults(11));
    const QString shortFile = writeBytes("short.T16", QByteArray(1599, '\0'));
    const QString longFile = writeBytes("long.T16", QByteArray(1601, '\0'));
    const QString emptyFile = writeBytes("empty.T16", QByteArray());
    const QString missing = path("missing.T16");
    // The cases cover no command, an unknown command, a missing or extra file, an unknown model or
    // an option without its value, --output given to new, output numbers 0, 17 and "x", an unknown
    // option, and images one byte off in size.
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
        // what labels each failure with the whole command line, so a failing case can be told
        // apart in the test output.
        const std::string what = "tolvan16ctl " + args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 2) << what;
        EXPECT_TRUE(r.out.isEmpty()) << what;
        EXPECT_TRUE(r.err.startsWith("tolvan16ctl: ")) << what << ": " << r.err.toStdString();
        // A count of one newline together with the endsWith check below means a single, complete
        // line.
        EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.endsWith('\n')) << what;
    }
    EXPECT_FALSE(QFile::exists(path("a.T16"))) << "nothing is written on bad usage";

    // Beyond the one-line shape, a short file's message gives its actual size and a long file's
    // message gives the limit.
    EXPECT_TRUE(run({"show", shortFile}).err.contains("1599"));
    EXPECT_TRUE(run({"show", longFile}).err.contains("longer than 1600"));
}

TEST_F(CtlProcess, AFileThatCannotBeWrittenFailsWithOne)
{
    // The folder does not exist, so opening the file fails at run time; that is exit 1, which is
    // kept apart from the exit 2 of bad usage.
    const CtlRun r = run({"new", path("no/such/folder/x.T16")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
}

TEST_F(CtlProcess, NewOntoAFullDiskFailsWithOneAndLeavesTheOldFileAsItWas)
{
    // 1600 bytes of 0x42 make a file of full image size whose content a new image would not match,
    // so any partial overwrite shows.
    const QByteArray old(1600, char(0x42));
    const QString file = writeBytes("old.T16", old);
    // As with the fileSizeLimit that runWithInput takes below, 1000 caps what the program may
    // write under the 1600 bytes an image needs, so the write fails partway.
    const CtlRun r = run({"new", file}, 1000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith("tolvan16ctl: ")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("old.T16")) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);
    // Only old.T16 remains, hidden files included: the failed write leaves no temporary or partial
    // file beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"old.T16"});
}

TEST_F(CtlProcess, WhatIsNotARegularFileIsRefusedAtOnceWithTheReason)
{
    // Opening a FIFO for reading blocks while no writer has it open, so a program that opened the
    // file before judging its kind would hang here.
    const QString fifo = path("pipe.T16");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(path("folder.T16")));
    struct Case {
        QString file;
        const char* reason;
    };
    // There are three kinds of non-regular file, and each has the word its message must contain.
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
            // Under 10 seconds: the kind of file is judged before it is opened, so the pipe with
            // no writer cannot stall any of the three commands.
            EXPECT_LT(clock.elapsed(), 10000) << what;
            EXPECT_EQ(r.exitCode, 2) << what;
            EXPECT_TRUE(r.err.contains(c.reason)) << what << ": " << r.err.toStdString();
            // The message must name the file at least by its last path component.
            EXPECT_TRUE(r.err.contains(QFileInfo(c.file).fileName().toLocal8Bit()))
                << what << ": " << r.err.toStdString();
            EXPECT_EQ(r.err.count('\n'), 1) << what;
        }
    }
}

TEST_F(CtlProcess, HelpListsTheCommands)
{
    // Help is a success: exit 0, with its text on standard output.
    const CtlRun r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* command : {"new FILE.T16", "show FILE.T16", "curve FILE.T16 --output N"})
        EXPECT_TRUE(r.out.contains(command)) << command;
}

TEST_F(CtlProcess, ATraceWithoutAWritableFileIsBadUsage)
{
    // --trace as the last argument has nothing to take as its value, so it is a missing-value
    // error and not a pull without a trace.
    const CtlRun noFile = run({"pull", path("x.T16"), "--trace"});
    EXPECT_EQ(noFile.exitCode, 2);
    EXPECT_TRUE(noFile.err.contains("option --trace needs a value")) << noFile.err.toStdString();
    // The trace path is the test folder itself, which cannot be opened as a file; the pull is
    // refused before it writes x.T16.
    const CtlRun folder = run({"--trace", m_dir.path(), "pull", path("x.T16")});
    EXPECT_EQ(folder.exitCode, 2);
    EXPECT_TRUE(folder.err.contains("cannot write the trace")) << folder.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("x.T16")));
}

TEST_F(CtlProcess, OptionsStandBeforeOrAfterTheCommandAndDashIsStandardInputOrOutput)
{
    const QString file = path("eight.T16");
    // The image written to a file is the reference for the "-" cases that follow.
    ASSERT_EQ(run({"new", file, "--model", "8x8"}).exitCode, 0);
    // A global option may come before the command, and "-" as the output sends the image to
    // standard output byte for byte.
    const CtlRun toStdout = run({"--model", "8x8", "new", "-"});
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err.toStdString();
    EXPECT_EQ(toStdout.out, bytesOf(file));

    const CtlRun fromFile = run({"show", file});
    // "-" as the input reads the image from standard input, and show must print the same as it
    // does for the file.
    const CtlRun fromStdin = runWithInput({"show", "-"}, bytesOf(file));
    ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err.toStdString();
    EXPECT_EQ(fromStdin.out, fromFile.out);

    const QString back = path("back.T16");
    // show's output is the JSON that apply reads, so applying it back must rebuild the very same
    // image bytes.
    const CtlRun apply = runWithInput({"apply", "-", back}, fromFile.out);
    ASSERT_EQ(apply.exitCode, 0) << apply.err.toStdString();
    EXPECT_EQ(bytesOf(back), bytesOf(file));

    // 100 bytes are too few for an image; the message puts "standard input" where a file name
    // would stand.
    const CtlRun shortInput = runWithInput({"show", "-"}, QByteArray(100, 'x'));
    EXPECT_EQ(shortInput.exitCode, 2);
    EXPECT_TRUE(shortInput.err.startsWith("tolvan16ctl: standard input: ")) << shortInput.err.toStdString();

    const CtlRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // T16_VERSION and T16_BUILD_COMMIT are string macros joined into the expected line by literal
    // concatenation.
    EXPECT_EQ(version.out, QByteArray("tolvan16ctl " T16_VERSION " (commit " T16_BUILD_COMMIT ")\n"));

    struct Refused {
        QStringList args;
        const char* says;
    };
    // --colour is unknown anywhere, --model is refused when it follows show, a lone --model lacks
    // its value, apply with one file lacks its output, and a .T16 handed to apply is not JSON.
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

// Standard output is where a command's result goes: a result that does not arrive is a failure.
TEST_F(CtlProcess, AResultThatCannotBeWrittenToStandardOutputIsExit1)
{
    const QString preset = writeImage("out.T16", newDefaults(11));
    // The commands cover each kind of result written to standard output, including help, a
    // command's own help, the version, new with "-" and report with -o "-".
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
    // There are three ways for standard output to fail: /dev/full, whose writes report no space; a
    // descriptor closed in the child before the program starts; and a file with a 16-byte size
    // limit, so the write fails after it has begun.
    const Destination destinations[] = {
        {"/dev/full", [](QProcess& p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); }, 0},
        {"a closed standard output", [](QProcess& p) { p.setChildProcessModifier([] { ::close(STDOUT_FILENO); }); }, 0},
        // A disk that fills up after 16 bytes.
        {"a full disk", [&](QProcess& p) { p.setStandardOutputFile(full); }, 16},
    };
    for (const Destination& d : destinations) {
        for (const QStringList& args : commands) {
            const std::string what = "tolvan16ctl " + args.join(' ').toStdString() + " onto " + d.name;
            // The input is empty, and the size limit and setup apply to this run only.
            const CtlRun r = runWithInput(args, {}, d.fileSizeLimit, d.setup);
            // Even --help and --version, which otherwise never fail, must exit 1 with a one-line
            // reason once their output is lost.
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

// A pipe is read where a file is read once and whole; writing goes through a file that replaces
// the target, which a named pipe cannot be.
TEST_F(CtlProcess, APipeIsReadWhereAFileIsReadOnceAndRefusedWhereItWouldBeReplaced)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    const QString a = writeImage("a.T16", BuildMatrixImage(params, DeviceModel::fromCode(11)));
    params.delay[7] = 256;
    // a and b differ only in the delay of output 7, so diff finds a difference and exits 1.
    const QString b = writeImage("b.T16", BuildMatrixImage(params, DeviceModel::fromCode(11)));
    // shell runs a bash line so that process substitution, <(...), hands the program a pipe path
    // in place of a file. A run that does not end normally reports exit -1.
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
    // Each <(cat file) can be read only once; the output must equal that of the file diff, with
    // nothing on standard error.
    const CtlRun pipes = shell(QStringLiteral("'%1' diff <(cat '%2') <(cat '%3')").arg(ctl, a, b));
    EXPECT_EQ(pipes.exitCode, 1) << pipes.err.toStdString();
    EXPECT_EQ(pipes.out, files.out);
    EXPECT_TRUE(pipes.err.isEmpty()) << pipes.err.toStdString();
    // A pipe compared with the file it copies is equal: exit 0.
    const CtlRun same = shell(QStringLiteral("'%1' diff <(cat '%2') '%2'").arg(ctl, a));
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString();
    const CtlRun shown = shell(QStringLiteral("'%1' show <(cat '%2')").arg(ctl, b));
    EXPECT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    EXPECT_EQ(shown.out, run({"show", b}).out);

    // Writing to a named pipe must fail with exit 1 and leave the pipe in place, because a
    // replacement file moved over it would turn it into a regular file.
    const QString fifo = path("pipe.T16");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QStringList& args : {QStringList{"new", fifo}, QStringList{"report", a, "-o", fifo + ".html"}}) {
        // The report's target pipe is made only on its own pass; new writes to the fifo made
        // above.
        if (args.first() == "report") {
            ASSERT_EQ(::mkfifo((fifo + ".html").toLocal8Bit().constData(), 0600), 0);
        }
        const CtlRun r = run(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("named pipe")) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        struct stat st {};
        // The target is the last argument; stat after the run shows it is still a FIFO.
        ASSERT_EQ(::stat(QFile::encodeName(args.last()).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is still a pipe: " << args.last().toStdString();
    }
}

TEST_F(CtlProcess, EachCommandHasItsOwnHelpAndBothProgramsNameTheirCommit)
{
    struct Case {
        QStringList args;
        const char* first;
        const char* notThere;
    };
    // Help is asked for in four forms: "CMD --help", "--help CMD", "help CMD" and "CMD -h". Each
    // must begin with that command's usage, leave out another command's text, list the shared
    // --trace FILE option and stay under 15 lines.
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
    // --help does not rescue an unknown command: it is still exit 2.
    const CtlRun unknown = run({"frobnicate", "--help"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_TRUE(unknown.err.contains("unknown command \"frobnicate\"")) << unknown.err.toStdString();

    // The path given as the last argument runs the simulator instead, which must name the same
    // version and commit.
    const CtlRun sim = runWithInput({"--version"}, {}, 0, {}, QStringLiteral(T16_SIM_PATH));
    EXPECT_EQ(sim.exitCode, 0) << sim.err.toStdString();
    EXPECT_EQ(sim.out, QByteArray("tolvan16-sim " T16_VERSION " (commit " T16_BUILD_COMMIT ")\n"));
    EXPECT_STRNE(T16_BUILD_COMMIT, "") << "the build names its commit, or says it is unknown";
}

// The ports COM Setup offers, as tolvan16ctl ports lists them, and the port COM Setup chose named
// in the message when it does not open.
TEST_F(CtlProcess, PortsListsWhatComSetupOffersAndAStoredPortThatFailsIsNamed)
{
    // A pseudo-terminal gives a device path that exists while master is open; ptsname names that
    // slave side, which becomes the port that is present.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QString pty = QString::fromLocal8Bit(::ptsname(master));
    // missing is a path in the test folder that is never created, so COM101 points at nothing.
    const QString missing = path("ttyGONE");
    ASSERT_TRUE(QDir().mkpath(path("config")));
    // RS232=100 chooses COM100, and the PORTMAP maps COM100 to the pty and COM101 to the missing
    // path.
    writeBytes("config/TOLVAN16.ini",
               QStringLiteral("[PATH]\nRS232=100\n[PORTMAP]\nCOM100=%1\nCOM101=%2\n").arg(pty, missing).toUtf8());
    // XDG_CONFIG_HOME points at the test's config folder so the ini above is the one read, and
    // TOLVAN16_PORT is removed from the inherited environment.
    auto settings = [&](QProcess& p) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", path("config"));
        env.remove("TOLVAN16_PORT");
        p.setProcessEnvironment(env);
    };
    const CtlRun listed = runWithInput({"ports"}, {}, 0, settings);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Matching whole lines, split on newlines, keeps COM100 from being found inside a longer name.
    EXPECT_TRUE(listed.out.split('\n').contains("COM100")) << listed.out.toStdString();
    EXPECT_FALSE(listed.out.contains("COM101")) << "a port that is not there is not offered";
    const CtlRun json = runWithInput({"ports", "--json"}, {}, 0, settings);
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(json.out).object();
    // The JSON names the chosen port and marks its entry: number 100, the pty's path, chosen true.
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
    // The ini now chooses COM101, whose path does not exist, so programs -q fails to open the port
    // with exit 1, and the whole message is compared.
    const CtlRun failed = runWithInput({"programs", "-q"}, {}, 0, settings);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(failed.err),
              QStringLiteral("tolvan16ctl: cannot open COM101 (the port chosen in the designer's COM Setup): %1 does "
                             "not exist. Name the unit's port with --port (tolvan16ctl ports lists them).\n")
                  .arg(missing));
}

} // namespace
