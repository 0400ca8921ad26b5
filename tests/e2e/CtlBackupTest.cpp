// tolvan16ctl backup, restore and verify, run as the built program against a 16x16 virtual unit
// on a pseudo-terminal: what the unit holds afterwards is compared image for image.
#include "programs/ProgramName.h"
#include "programs/UnitBackup.h"
#include "support/CtlLineFixture.h"
#include "support/UnitContent.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <csignal>
#include <thread>

#ifdef T16_CTL_PATH

namespace {

// A unit at address 1 with programs 3, 7 and 16 in use and running settings of its own.
struct CtlBackup : CtlLineFixture {
    // The unit this fixture fills in SetUp, at address 1. The helpers read and change it only
    // inside server.withLine, so the line's own thread never sees it half changed.
    VirtualUnit* u = nullptr;
    // Model code 3 is the 4*4 configuration, as the refusal messages below show. Its images are 28
    // chunks of 16 bytes, which is why whole-image checks compare only the first 28 * 16 = 448
    // bytes.
    DeviceModel model = DeviceModel::fromCode(3);

    void SetUp() override
    {
        // The base fixture must set up first, because addUnit, server and dir come from it.
        CtlLineFixture::SetUp();
        // addUnit returns a reference to the unit it keeps for address 1, and u keeps its address
        // for the helpers below.
        u = &addUnit(1, model.code);
        // Programs 3, 7 and 16 are filled before any tolvan16ctl run starts. That is the content
        // every test here begins from.
        server.withLine([&](SimLine&) { UnitContent::fill(*u, model, {3, 7, 16}, 5); });
    }
    // The backup the unit's content makes, written here without reading the unit; without
    // `withPrograms`, its running settings only.
    QString backupOfTheUnit(bool withPrograms = true)
    {
        UnitBackup b;
        b.model = model;
        // One snapshot of the unit, taken before anything is written. Index 0 holds the running
        // settings and index p holds slot p, so each slot's image below is im[p].
        const auto im = images();
        // Set together with running, so the written backup counts the running settings as read.
        b.runningRead = true;
        b.running = im[0];
        for (int p = 1; p <= 16; ++p) {
            // programSlots is indexed by the program number itself, 1 to 16. Index 0 is left as
            // UnitBackup makes it.
            UnitBackup::Slot& slot = b.programSlots[std::size_t(p)];
            // With withPrograms false, every slot is written Empty even though the unit still
            // holds 3, 7 and 16. The later tests use this as programs stored after the backup was
            // made.
            const bool inUse = withPrograms && (p == 3 || p == 7 || p == 16);
            slot.state = inUse ? UnitBackup::SlotState::InUse : UnitBackup::SlotState::Empty;
            if (inUse) {
                slot.image = im[std::size_t(p)];
                // The name comes from the image's own bytes, so it equals the name tolvan16ctl
                // reports for that slot, for example "Prog 3" padded to 12 characters.
                slot.name = ProgramName::fromImageBytes(slot.image.data());
            }
        }
        // Every call writes the same path, so a second call in one test replaces the first file.
        const QString path = dir.filePath("made.t16b");
        QString error;
        // EXPECT rather than ASSERT, because gtest's ASSERT cannot return a QString. If the write
        // fails, the path is still returned and the test goes on to fail later.
        EXPECT_TRUE(BackupArchive::write(path, b, &error)) << error.toStdString();
        return path;
    }
    // A thread that makes the unit quiet once it has seen more than `after` frames of `command`
    // for program `program`. The test's thread waits for tolvan16ctl meanwhile, so this one polls
    // on its own, for two minutes at most.
    std::thread silenceWhen(int command, int program, int after)
    {
        // The thread captures this, so each test joins it before the fixture is torn down.
        return std::thread([this, command, program, after] {
            QElapsedTimer clock;
            clock.start();
            bool done = false;
            // The two-minute bound lets the thread end on its own if the count is never passed, so
            // join cannot hang.
            while (!done && clock.elapsed() < 120000) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                server.withLine([&](SimLine& l) {
                    // The count starts from zero at each poll and covers the whole frame log,
                    // including frames logged before this run began.
                    int seen = 0;
                    for (const SimFrame& f : l.frames())
                        if (f.valid && f.command == command && f.selector == program)
                            ++seen;
                    // The test is strictly greater than: with after = 5, the unit goes quiet once
                    // the sixth matching frame is in the log.
                    if (seen > after) {
                        // A fresh SimFaults with only silent set replaces whatever faults the line
                        // had before.
                        SimFaults silent;
                        silent.silent = true;
                        l.setFaults(silent);
                        done = true;
                    }
                });
            }
        });
    }
    // Empties all 16 slots and gives the running settings a different image (seed 99). After this,
    // only a complete restore can make images() match its earlier snapshot.
    void wipe()
    {
        server.withLine([&](SimLine&) {
            for (int p = 1; p <= 16; ++p)
                u->program(p) = VirtualUnit::Program{};
            u->running() = UnitContent::varied(model, 99);
        });
    }
    // The running settings and the 16 slots (zeros where empty), as the unit holds them now.
    std::vector<MatrixImage> images()
    {
        // Filled with 17 images, in the order that backupOfTheUnit and the tests index them.
        std::vector<MatrixImage> out;
        server.withLine([&](SimLine&) {
            out.push_back(u->running());
            for (int p = 1; p <= 16; ++p)
                out.push_back(u->program(p).present ? u->program(p).image : MatrixImage{});
        });
        return out;
    }
    std::size_t framesOnLine()
    {
        // Counts what was logged since the last clearLog. The checks that nothing went out rely on
        // a clearLog just before.
        std::size_t n = 0;
        server.withLine([&](SimLine& l) { n = l.frames().size(); });
        return n;
    }
};

// Restores interrupted, backups cut short, units of another configuration than --model, the
// search for every unit: they wait for their results and measure no time.
struct CtlBackupSafety : CtlBackup {
    // Every slot in use with a program of the unit's own ("Own N").
    void fillEverySlot()
    {
        // With every slot in use, restoring the running settings has to borrow an occupied
        // program. The signal tests expect that program to be 1.
        server.withLine([&](SimLine&) {
            for (int p = 1; p <= 16; ++p) {
                // Seeds 41 to 56 give each slot content of its own, named "Own 1" to "Own 16", so
                // a wrong slot put back shows up in the comparison.
                u->program(p).image = UnitContent::program(model, 40 + p, QStringLiteral("Own %1").arg(p));
                u->program(p).present = true;
            }
            u->running() = UnitContent::varied(model, 99);
        });
    }
    // tolvan16ctl started with `args`; once the unit has seen a frame `command` for `selector`,
    // `signal` goes to it. Waits (seconds at most) until it has ended.
    CtlRun runAndSignal(QStringList args, int command, int selector, int signal)
    {
        // The line's device path goes last, so the caller passes only the command and its options.
        args << "--port" << server.devicePath();
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME and XDG_DATA_HOME point into the test directory, so the program's
        // settings and data stay there.
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(T16_CTL_PATH), args);
        CtlRun r;
        // If the program never starts, the result is a default CtlRun, and the caller's exit-code
        // check fails.
        if (!p.waitForStarted(10000))
            return r;
        QElapsedTimer clock;
        clock.start();
        // Polls in 5 ms steps through waitForFinished. It stops as soon as the frame is logged,
        // the program has ended, or two minutes have passed.
        while (frames(command, selector).empty() && p.state() == QProcess::Running && clock.elapsed() < 120000)
            p.waitForFinished(5);
        EXPECT_FALSE(frames(command, selector).empty()) << "the frame to signal at never came";
        ::kill(pid_t(p.processId()), signal);
        if (!p.waitForFinished(120000))
            return r;
        // An abnormal exit, as after SIGKILL, is reported as -1.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
};

// The whole job over the line as it is paced, in short: a 4x4 unit. The 16x16 unit of the same
// procedures is on the virtual clock (UnitBackupProcedures), where its minutes take milliseconds.
TEST_F(CtlBackup, ABackupVerifiesEqualUntilOneProgramChanges)
{
    const QString file = dir.filePath("unit.t16b");
    // --json puts the result as one object on stdout, while progress stays on stderr and is
    // checked below.
    const CtlRun backup = run({"backup", file, "--json"});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    const QJsonObject unit = QJsonDocument::fromJson(backup.out).object().value("units").toArray().at(0).toObject();
    // at(3) and at(4) are programs 3 and 4, so the array's index is the program number.
    EXPECT_EQ(unit.value("slots").toArray().at(3).toObject().value("state").toString(), "in use");
    EXPECT_EQ(unit.value("slots").toArray().at(3).toObject().value("name").toString(), "Prog 3      ");
    EXPECT_EQ(unit.value("slots").toArray().at(4).toObject().value("state").toString(), "empty");
    EXPECT_TRUE(backup.err.contains("unit 1: reading program 16")) << "progress on stderr";
    // The names, then the running settings and programs 3, 7 and 16: about four full reads of the
    // 28 chunks a 4x4 unit holds.
    EXPECT_GE(frames(204).size(), 16u + 4u * 28u);
    EXPECT_LT(frames(204).size(), 5u * 28u + 16u);
    UnitBackup b;
    QString error;
    ASSERT_TRUE(BackupArchive::read(file, b, &error)) << error.toStdString();
    EXPECT_EQ(b.model.code, 3);
    const auto im = images();
    auto stored = [](const MatrixImage& a, const MatrixImage& onUnit) {
        // Only the 448 bytes a 4*4 unit sends are compared. The rest of a backed-up image is not
        // read from the unit.
        return std::equal(onUnit.begin(), onUnit.begin() + 28 * 16, a.begin());
    };
    EXPECT_TRUE(stored(b.running, im[0]));
    for (int p : {3, 7, 16})
        EXPECT_TRUE(stored(b.programSlots[std::size_t(p)].image, im[std::size_t(p)])) << p;

    const CtlRun verify = run({"verify", file});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString();

    // Byte 300 lies inside the 448 that are read, so verify sees this one-bit change and only in
    // program 7.
    server.withLine([&](SimLine&) { u->program(7).image[300] ^= 0x10; });
    const CtlRun changed = run({"verify", file});
    // Exit 1 means a difference was found. Exit 0 is an equal unit, and exit 2 is input refused
    // before the line is used.
    EXPECT_EQ(changed.exitCode, 1);
    EXPECT_TRUE(changed.err.contains("differs from the backup in program 7")) << changed.err.toStdString();
    EXPECT_TRUE(changed.out.contains("unit 1: program 7: differs")) << changed.out.toStdString();
    EXPECT_TRUE(changed.out.contains("unit 1: program 3: equal")) << changed.out.toStdString();
}

TEST_F(CtlBackup, ARestoreWithTheRunningSettingsGivesBackExactlyWhatTheUnitHeld)
{
    // Taken before the backup and the wipe, as the content the restore must bring back.
    const auto before = images();
    const QString file = backupOfTheUnit();
    wipe();
    // --running restores the running settings along with the programs.
    const CtlRun restore = run({"restore", file, "--running"});
    ASSERT_EQ(restore.exitCode, 0) << restore.err.toStdString() << restore.out.toStdString();
    EXPECT_TRUE(restore.out.contains("unit 1: program 7: equal")) << restore.out.toStdString();
    EXPECT_TRUE(restore.out.contains("unit 1: running settings: equal")) << restore.out.toStdString();
    // All 17 images are compared, with empty slots as zeros, so a slot left filled or wrongly
    // emptied fails too.
    EXPECT_TRUE(images() == before) << "the unit holds exactly what it held";
    const CtlRun verify = run({"verify", file});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString() << verify.out.toStdString();
}

TEST_F(CtlBackup, ADamagedBackupIsRefusedBeforeAnythingGoesToTheUnit)
{
    const QString file = backupOfTheUnit();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // 15 is the length of "programs/07.T16". The changed byte therefore lies 40 bytes past the end
    // of that entry's name in the archive.
    const int at = int(bytes.indexOf("programs/07.T16")) + 15 + 40;
    // XOR with 0x5A changes the byte whatever value it held.
    bytes[at] = char(bytes[at] ^ 0x5A);
    f.seek(0);
    f.write(bytes);
    f.close();
    const auto before = images();
    // The log is cleared so that framesOnLine counts only what the two runs below send.
    server.withLine([](SimLine& l) { l.clearLog(); });

    for (const QStringList& args :
         {QStringList{"restore", file, "--running", "--model", "4x4"}, QStringList{"verify", file, "--model", "4x4"}}) {
        const CtlRun r = run(args);
        // Refused with exit 2, and stderr names the damaged entry.
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("programs/07.T16")) << r.err.toStdString();
    }
    EXPECT_EQ(framesOnLine(), 0u);
    EXPECT_TRUE(images() == before);
}

TEST_F(CtlBackupSafety, AUnitThatStopsAnsweringMidBackupKeepsWhatWasReadBesideTheOldBackup)
{
    // A complete backup is there from before; the incomplete one must not take its place.
    const QString file = backupOfTheUnit();
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    // Quiet once the full read of program 7 is under way.
    std::thread silencer = silenceWhen(204, 7, 5);
    // The backup is written to the path of the complete one made above.
    const CtlRun r = run({"backup", file});
    silencer.join();
    EXPECT_EQ(r.exitCode, 1);
    // The partial backup is made.partial.t16b, named after the target file.
    const QString partial = dir.filePath("made.partial.t16b");
    // Program 16 comes after 7, so it is listed as not read along with 7.
    EXPECT_TRUE(r.err.contains("not read: program 7, program 16; everything else is in " + partial.toUtf8()))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("was left as it was")) << r.err.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before) << "the complete backup is kept byte for byte";
    UnitBackup b;
    QString error;
    ASSERT_TRUE(BackupArchive::read(partial, b, &error)) << error.toStdString();
    // Only program 3 was read whole before the unit went quiet.
    EXPECT_EQ(b.slotsInUse(), QList<int>{3});
    EXPECT_EQ(b.slotsNotRead(), (QList<int>{7, 16}));
    // A 4x4 unit holds 28 chunks of an image.
    const MatrixImage onUnit = images()[3];
    EXPECT_TRUE(std::equal(onUnit.begin(), onUnit.begin() + 28 * 16, b.programSlots[3].image.begin()));
}

TEST_F(CtlBackup, AUnitThatStopsAnsweringMidRestoreCommitsNoHalfWrittenProgram)
{
    const QString file = backupOfTheUnit();
    // Slots 3, 7 and 16 are given content other than the backup's, so the restore has to write
    // each of them.
    server.withLine([&](SimLine&) {
        for (int p : {3, 7, 16})
            u->program(p).image = UnitContent::program(model, 60 + p, QStringLiteral("Other %1").arg(p));
    });
    const auto before = images();
    // The unit goes quiet at the eleventh write frame for program 7, with only part of that
    // program written.
    std::thread silencer = silenceWhen(205, 7, 10);
    const CtlRun r = run({"restore", file, "--model", "4x4"});
    silencer.join();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains("unit 1: program 3: equal")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("unit 1: program 7: failed")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("not restored as backed up: program 7, program 16")) << r.err.toStdString();
    const auto after = images();
    // Program 3 was written before the silence, so it differs from its earlier content.
    EXPECT_NE(after[3], before[3]);
    // Program 7 still holds "Other 7": the chunks that were sent were never committed.
    EXPECT_EQ(after[7], before[7]) << "program 7 was not committed half written";
    EXPECT_EQ(after[16], before[16]);
}

TEST_F(CtlBackup, SeveralUnitsGetAFileEachAndAreVerifiedTogether)
{
    // A second unit of the same model at address 5, with only program 2 in use.
    VirtualUnit& second = addUnit(5, model.code);
    server.withLine([&](SimLine&) { UnitContent::fill(second, model, {2}, 8); });
    const QString into = dir.filePath("site");
    const CtlRun backup =
        run({"backup", dir.filePath("hall.t16b"), "--address", "1,5", "--into", into, "--model", "4x4"});
    ASSERT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    UnitBackup one, five;
    QString error;
    ASSERT_TRUE(BackupArchive::read(QDir(into).filePath("hall-1.t16b"), one, &error)) << error.toStdString();
    ASSERT_TRUE(BackupArchive::read(QDir(into).filePath("hall-5.t16b"), five, &error)) << error.toStdString();
    EXPECT_EQ(one.slotsInUse(), (QList<int>{3, 7, 16}));
    EXPECT_EQ(five.slotsInUse(), QList<int>{2});
    EXPECT_EQ(five.address, 5);

    // One bit of byte 40 of unit 5's program 2, inside the 448 bytes that are read.
    server.withLine([&](SimLine&) { second.program(2).image[40] ^= 1; });
    const CtlRun verify =
        run({"verify", QDir(into).filePath("hall.t16b"), "--address", "1,5", "--model", "4x4", "--json"});
    EXPECT_EQ(verify.exitCode, 1);
    const QJsonArray units = QJsonDocument::fromJson(verify.out).object().value("units").toArray();
    ASSERT_EQ(units.size(), 2);
    // Units come in the order of --address, so index 0 is address 1 and index 1 is address 5.
    EXPECT_TRUE(units.at(0).toObject().value("ok").toBool());
    EXPECT_FALSE(units.at(1).toObject().value("ok").toBool());
    bool program2Differs = false;
    // The slots array is searched for slot 2 rather than indexed, and its result must be
    // "differs".
    for (const QJsonValue& v : units.at(1).toObject().value("slots").toArray())
        program2Differs = program2Differs || (v.toObject().value("slot").toInt() == 2 &&
                                              v.toObject().value("result").toString() == "differs");
    EXPECT_TRUE(program2Differs) << verify.out.toStdString();
}

TEST_F(CtlBackup, ADryRunListsWhatWouldBeOverwrittenAndWritesNothing)
{
    const QString file = backupOfTheUnit();
    server.withLine([&](SimLine& l) {
        // Program 3 gets another name and program 16 is emptied; the log is cleared so only the
        // dry run's frames count.
        u->program(3).image = UnitContent::program(model, 1, "Now three");
        u->program(16) = VirtualUnit::Program{};
        l.clearLog();
    });
    const auto before = images();
    // --programs 3,16 limits the listing to those two slots.
    const CtlRun r = run({"restore", file, "--dry-run", "--programs", "3,16", "--model", "4x4"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Names are shown padded to 12 characters, as the unit stores them.
    EXPECT_TRUE(r.out.contains("program 3: \"Now three   \" would become \"Prog 3      \"")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("program 16: (empty) would become \"Prog 16     \"")) << r.out.toStdString();
    EXPECT_TRUE(images() == before);
    bool wrote = false;
    server.withLine([&](SimLine& l) {
        for (const SimFrame& f : l.frames())
            wrote = wrote || f.command == 205 || f.command == 206;
    });
    EXPECT_FALSE(wrote);

    // Without --dry-run, a 16x16 --model on this 4*4 unit is refused with exit 2, and stderr
    // points to --force.
    const CtlRun other = run({"restore", file, "--model", "16x16"});
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_TRUE(other.err.contains("--force")) << other.err.toStdString();
}

TEST_F(CtlBackupSafety, ASignalDuringARestorePutsBackTheProgramThatCarriedTheRunningSettings)
{
    // A backup of the running settings only, so restoring them needs a slot, and every slot is
    // taken.
    const QString file = backupOfTheUnit(false);
    fillEverySlot();
    const auto before = images();
    // Every slot is in use: program 1 carries the running settings; SIGTERM once it is recalled.
    const CtlRun r = runAndSignal({"restore", file, "--running"}, 202, 1, SIGTERM);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("unit 1: program 1: put back")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("unit 1: running settings: failed")) << r.out.toStdString();
    const auto after = images();
    for (int p = 1; p <= 16; ++p)
        EXPECT_EQ(after[std::size_t(p)], before[std::size_t(p)]) << "program " << p;
    // Once program 1 has been put back, no recovery file may remain in the directory.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.recovery-*"}).isEmpty());
    // The program still sends its closing disconnect after SIGTERM.
    expectClosingDisconnect();
}

TEST_F(CtlBackupSafety, AKilledRestoreLeavesTheProgramOnTheDiskAndTheNextRestorePutsItBack)
{
    const QString file = backupOfTheUnit(false);
    fillEverySlot();
    const auto before = images();
    const CtlRun killed = runAndSignal({"restore", file, "--running"}, 202, 1, SIGKILL);
    // SIGKILL gives an abnormal exit, which runAndSignal reports as -1.
    EXPECT_EQ(killed.exitCode, -1);
    // Program 1 holds the running settings now; its own program waits beside the backup.
    const QString kept = file + ".recovery-unit1-slot1.T16";
    ASSERT_TRUE(QFileInfo::exists(kept));
    EXPECT_NE(images()[1], before[1]);

    // A plain rerun first puts back what the recovery file holds, then restores.
    const CtlRun again = run({"restore", file, "--running"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString() << again.out.toStdString();
    EXPECT_TRUE(again.err.contains("finishing what an interrupted restore left in program 1"))
        << again.err.toStdString();
    EXPECT_TRUE(again.out.contains("unit 1: program 1: put back")) << again.out.toStdString();
    const auto after = images();
    for (int p = 1; p <= 16; ++p)
        EXPECT_EQ(after[std::size_t(p)], before[std::size_t(p)]) << "program " << p;
    // The recovery file is removed once program 1 has been put back.
    EXPECT_FALSE(QFileInfo::exists(kept));
}

TEST_F(CtlBackupSafety, ProgramsStoredAfterTheBackupAreKeptAndVerifyAgreesWithRestore)
{
    // A backup of the running settings alone: programs 3, 7 and 16 were stored after it was made.
    const QString file = backupOfTheUnit(false);
    // A restore of the running settings keeps programs stored after the backup and reports each as
    // kept.
    const CtlRun restore = run({"restore", file, "--running"});
    EXPECT_EQ(restore.exitCode, 0) << restore.err.toStdString() << restore.out.toStdString();
    EXPECT_TRUE(restore.out.contains("unit 1: program 7: kept, not in the backup (\"Prog 7\" on the unit)"))
        << restore.out.toStdString();
    const CtlRun verify = run({"verify", file, "--running"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.toStdString() << verify.out.toStdString();
    // --exact counts programs not in the backup as differences, so program 7 differs and the exit
    // is 1.
    const CtlRun exactVerify = run({"verify", file, "--exact"});
    EXPECT_EQ(exactVerify.exitCode, 1);
    EXPECT_TRUE(exactVerify.out.contains("unit 1: program 7: differs")) << exactVerify.out.toStdString();
    const CtlRun exact = run({"restore", file, "--exact"});
    EXPECT_EQ(exact.exitCode, 0) << exact.err.toStdString() << exact.out.toStdString();
    EXPECT_TRUE(exact.out.contains("unit 1: program 7: equal (deleted: not in the backup)")) << exact.out.toStdString();
    // After an exact restore, slot 7 reads as zeros, that is, as empty.
    EXPECT_FALSE(images()[7] != MatrixImage{}) << "program 7 deleted";
    EXPECT_EQ(run({"verify", file, "--exact"}).exitCode, 0);
}

TEST_F(CtlBackupSafety, AModelThatIsNotTheUnitsStopsBeforeAnythingIsWritten)
{
    // Three commands, each naming a configuration other than the unit's 4*4.
    for (const QStringList& args : {QStringList{"backup", dir.filePath("x.t16b"), "--model", "16x16"},
                                    QStringList{"pull", dir.filePath("x.T16"), "--model", "16x16"},
                                    QStringList{"restore", backupOfTheUnit(), "--model", "8x8", "--force"}}) {
        server.withLine([](SimLine& l) { l.clearLog(); });
        const CtlRun r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("is a 4*4 unit, not ")) << r.err.toStdString();
        // At most the one read that learns the unit's configuration goes out, and nothing is
        // written.
        EXPECT_TRUE(frames(204).size() <= 1u) << "no more than the one read of the configuration";
        EXPECT_TRUE(frames(205).empty());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.t16b")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("x.T16")));
    // Without --model the unit's own configuration is used.
    const CtlRun own = run({"backup", dir.filePath("own.t16b")});
    ASSERT_EQ(own.exitCode, 0) << own.err.toStdString();
    UnitBackup b;
    QString error;
    ASSERT_TRUE(BackupArchive::read(dir.filePath("own.t16b"), b, &error)) << error.toStdString();
    EXPECT_EQ(b.model.code, 3);
    const MatrixImage onUnit = images()[7];
    EXPECT_TRUE(std::equal(onUnit.begin(), onUnit.begin() + 28 * 16, b.programSlots[7].image.begin()));
}

TEST_F(CtlBackupSafety, EveryUnitOnTheLineIsFoundInEveryPartOfTheRangeAndBackedUp)
{
    // Units in different quarters of the address range (and the unit at 1 outside the search).
    VirtualUnit& five = addUnit(5, model.code);
    VirtualUnit& twoHundred = addUnit(200, model.code);
    server.withLine([&](SimLine&) {
        UnitContent::fill(five, model, {2}, 8);
        UnitContent::fill(twoHundred, model, {9}, 9);
    });
    const QString into = dir.filePath("site");
    // --address all searches only the ranges given. Units at 5 and 200 lie inside them; the unit
    // at 1 does not.
    const CtlRun r =
        run({"backup", dir.filePath("site.t16b"), "--address", "all", "--range", "4-6,199-201", "--into", into});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("searching addresses 4..6")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("searching addresses 199..201")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("tolvan16ctl: search ")) << "the progress is labelled as the search";
    // entryList sorts by name, so "site-200" comes before "site-5".
    EXPECT_EQ(QDir(into).entryList({"*.t16b"}), (QStringList{"site-200.t16b", "site-5.t16b"}));
    UnitBackup b;
    QString error;
    ASSERT_TRUE(BackupArchive::read(QDir(into).filePath("site-200.t16b"), b, &error)) << error.toStdString();
    EXPECT_EQ(b.address, 200);
    EXPECT_EQ(b.slotsInUse(), QList<int>{9});
}

TEST_F(CtlBackupSafety, ABackupOfAnotherUnitIsRestoredOnlyWithForce)
{
    const QString file = backupOfTheUnit(); // made at address 1
    addUnit(4, model.code);
    server.withLine([](SimLine& l) { l.clearLog(); });
    // The backup records address 1, so restoring it to address 4 is refused without --force.
    const CtlRun r = run({"restore", file, "--address", "4"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("is a backup of the unit at address 1, not of the unit at address 4"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("--force")) << r.err.toStdString();
    // Nothing at all went to the line.
    EXPECT_TRUE(server.line().frames().empty());
}

} // namespace

#endif
