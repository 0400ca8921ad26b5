// The memory window's operations that store a file or the current settings in the unit (File
// Down, Setup Down) and save a program to a file, on a virtual clock against a virtual unit: what
// is asked, what reaches the unit and what reaches the files.
#include "support/MemoryRig.h"

#include <gtest/gtest.h>

// File Down reads a 1600-byte file, offers the file's own name bytes in the name box, puts the
// entered name over them and stores the result in slot 7.
TEST(MemoryOperations, FileDownStoresOnlyAFileOfExactly1600BytesUnderTheNameEntered)
{
    MemoryRig rig;
    const MatrixImage onDisk = namedProgram(90, "From disk   ");
    // The file holds program 90's image with its 12-byte name, and writeRaw puts those bytes on
    // disk unchanged.
    writeRaw(rig.file("good.T16"), bytesOf(onDisk));
    rig.prompts.openFiles = {rig.file("good.T16")};
    // One name-dialog answer is queued: the dialog is closed with OK and "AB" is entered.
    rig.view.nameAnswers = {{true, QStringLiteral("AB")}};
    // run succeeds whether or not anything is stored, as the refusal tests below show. It only
    // reports that the operation ran on slot 7.
    ASSERT_TRUE(rig.run(Op::FileDown, 7));

    // The open dialog is offered exactly one filter, for .T16 files.
    EXPECT_EQ(rig.prompts.openFilters, QStringList{QStringLiteral("*.T16(TOLVAN 16) (*.T16)")});
    // The name box was given the file's 12 name bytes.
    EXPECT_EQ(rig.view.nameAtShow, std::vector<QString>{QStringLiteral("From disk   ")});
    ASSERT_TRUE(rig.u().program(7).present);
    // The expected image is the file's bytes with three changes. Bytes 0 to 11 are replaced by
    // "AB" padded with spaces to 12 characters, and byte 12 is set to 128. Everything from byte 13
    // on is the file's own.
    MatrixImage expected = onDisk;
    // copy_n takes 12 of the literal's 13 characters, so its terminating zero is not copied over
    // byte 12.
    std::copy_n("AB          ", 12, expected.begin());
    expected[12] = 128;
    EXPECT_EQ(bytesOf(rig.u().program(7).image), bytesOf(expected));
    // Marked as just stored, then re-read from the unit.
    bool sawStored = false;
    // After the store the row is re-read: the number gains kInUse, and the name is the padded 12
    // bytes as the slot now holds them.
    EXPECT_EQ(rig.ops.row(7).number, QStringLiteral("7") + kInUse);
    EXPECT_EQ(rig.ops.row(7).name, QStringLiteral("AB          "));
    // shownRows records every program the view was asked to show, and slot 7 must be among them.
    for (int p : rig.view.shownRows)
        sawStored = sawStored || p == 7;
    EXPECT_TRUE(sawStored);
}

TEST(MemoryOperations, FileDownRefusesAFileOfAnyOtherLengthBeforeTheNameIsAsked)
{
    // The lengths fall on both sides of 1600: empty, one byte short, one byte over, and far
    // larger.
    for (const int length : {0, 1599, 1601, 1799, 1800, 4096}) {
        MemoryRig rig;
        rig.session.store.stagingImage = pattern(3);
        QByteArray data = bytesOf(namedProgram(90, "Wrong size  "));
        // resize either cuts the named image short or pads it with 0x33 bytes, so only the length
        // differs from a good file.
        data.resize(length, char(0x33));
        writeRaw(rig.file("odd.T16"), data);
        rig.prompts.openFiles = {rig.file("odd.T16")};
        ASSERT_TRUE(rig.run(Op::FileDown, 2));
        EXPECT_TRUE(rig.view.nameAtShow.empty()) << length; // no name is asked for
        // There is exactly one message: a warning captioned File Down that names the file and says
        // it was not stored.
        ASSERT_EQ(rig.prompts.asked.size(), 1u) << length;
        EXPECT_EQ(rig.prompts.asked[0].icon, Icon::Warning);
        EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("File Down"));
        EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("odd.T16")))
            << rig.prompts.asked[0].text.toStdString();
        EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("not stored")))
            << rig.prompts.asked[0].text.toStdString();
        // No write or commit frame is sent, so the length is checked before anything reaches the
        // unit.
        EXPECT_TRUE(rig.frames(kWrite).empty()) << length;
        EXPECT_TRUE(rig.frames(kCommit).empty()) << length;
        EXPECT_FALSE(rig.u().program(2).present);
        EXPECT_EQ(rig.session.store.stagingImage, pattern(3)) << "staging image touched, length " << length;
        // The single read is the name read that closes the run, the same one a cancelled open
        // dialog leads to.
        EXPECT_EQ(rig.frames(kRead).size(), 1u) << length; // the closing name read
        // The row keeps its bare number because nothing was stored.
        EXPECT_EQ(rig.ops.row(2).number, QStringLiteral("2"));
    }
}

// Opening a named pipe for reading can block until a writer appears. File Down must therefore
// refuse the pipe by what it is, without opening or reading it.
TEST(MemoryOperations, FileDownRefusesANamedPipeAtOnceWithTheReason)
{
    MemoryRig rig;
    NamedPipe pipe(rig.file("pipe.T16"));
    ASSERT_TRUE(pipe.created());
    rig.prompts.openFiles = {pipe.path()};
    {
        // The watchdog's scope ends before the checks. A true result from stop() is taken to mean
        // that File Down blocked on the pipe.
        NamedPipe::Watchdog watchdog(pipe);
        ASSERT_TRUE(rig.run(Op::FileDown, 5));
        EXPECT_FALSE(watchdog.stop()) << "File Down blocked on the pipe";
    }
    EXPECT_TRUE(rig.view.nameAtShow.empty());
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    // The single message gives the reason, so the operator learns why the file was refused.
    EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("named pipe")))
        << rig.prompts.asked[0].text.toStdString();
    EXPECT_TRUE(rig.frames(kWrite).empty());
}

TEST(MemoryOperations, AStoreTheUnitDidNotCommitIsReportedAsNotStored)
{
    // The same fault is run against both storing operations, and both must report it the same way.
    for (const Op op : {Op::FileDown, Op::SetupDown}) {
        MemoryRig rig(3);
        // Every chunk is acknowledged, but as from another unit: the commit is never sent.
        rig.u().faults().wrongAddress = true;
        writeRaw(rig.file("good.T16"), bytesOf(pattern(1)));
        rig.prompts.openFiles = {rig.file("good.T16")};
        rig.view.nameAnswers = {{true, QStringLiteral("Lost")}};
        ASSERT_TRUE(rig.run(op, 7));
        // Chunks went out but no commit followed, so slot 7 stays empty.
        EXPECT_FALSE(rig.frames(kWrite).empty());
        EXPECT_TRUE(rig.frames(kCommit).empty());
        EXPECT_FALSE(rig.u().program(7).present);
        ASSERT_EQ(rig.prompts.asked.size(), 1u) << int(op);
        // The warning text names the slot that was not stored.
        EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Program 7 was not stored."));
        EXPECT_EQ(rig.prompts.asked[0].icon, Icon::Warning);
    }
}

TEST(MemoryOperations, ACommittedStoreSaysNothing)
{
    // A store that is committed ends with no message at all.
    MemoryRig rig(3);
    rig.view.nameAnswers = {{true, QStringLiteral("Kept")}};
    ASSERT_TRUE(rig.run(Op::SetupDown, 7));
    EXPECT_TRUE(rig.u().program(7).present);
    EXPECT_TRUE(rig.prompts.asked.empty());
}

TEST(MemoryOperations, FileDownClosedWithoutOkOrCancelledStoresNothing)
{
    MemoryRig rig;
    writeRaw(rig.file("good.T16"), bytesOf(pattern(1)));
    rig.prompts.openFiles = {rig.file("good.T16")};
    // The file is accepted, but the name dialog is closed without OK, so this first run writes
    // nothing.
    rig.view.nameAnswers = {{false, QStringLiteral("Typed")}};
    ASSERT_TRUE(rig.run(Op::FileDown, 4));
    EXPECT_TRUE(rig.frames(kWrite).empty());
    // A cancelled open dialog goes straight to the closing name read.
    ASSERT_TRUE(rig.run(Op::FileDown, 4));
    // The name box is still counted once, so the second run never showed it.
    EXPECT_EQ(rig.view.nameAtShow.size(), 1u);
    EXPECT_TRUE(rig.frames(kWrite).empty());
    // Each run adds its one closing name read, giving two.
    EXPECT_EQ(rig.frames(kRead).size(), 2u);
}

TEST(MemoryOperations, SetupDownStoresTheCurrentSettingsUnderAPaddedName)
{
    // A shorter name is padded with spaces to 12 bytes, and a name of exactly 12 characters is
    // stored as typed.
    const std::pair<QString, QByteArray> names[] = {
        {QStringLiteral("AB"), QByteArray("AB          ")},
        {QStringLiteral("Twelve chars"), QByteArray("Twelve chars")},
    };
    for (const auto& [typed, stored] : names) {
        MemoryRig rig;
        // Two settings are moved off their defaults. The check from byte 13 on then proves that
        // the live parameters were stored and not a default image.
        rig.session.store.params.delay[3] = 1234;
        rig.session.store.params.inputGain[2] = 0x0200;
        rig.view.nameAnswers = {{true, typed}};
        ASSERT_TRUE(rig.run(Op::SetupDown, 9));
        ASSERT_TRUE(rig.u().program(9).present);
        const MatrixImage& inUnit = rig.u().program(9).image;
        // The first 12 bytes in the slot are the padded name.
        EXPECT_EQ(bytesOf(inUnit, 12), stored);
        EXPECT_EQ(inUnit[12], 128);
        // params() builds an image from the current settings. Only the name and byte 12 may differ
        // from what the slot holds.
        const MatrixImage built = rig.params();
        EXPECT_EQ(bytesOf(inUnit).mid(13), bytesOf(built).mid(13));
        EXPECT_EQ(rig.ops.row(9).number, QStringLiteral("9") + kInUse);
        EXPECT_EQ(rig.ops.row(9).name, QString::fromLatin1(stored));
    }
}

TEST(MemoryOperations, SetupDownClosedWithoutOkWritesNothing)
{
    MemoryRig rig;
    // The name dialog is closed without OK and returns no name at all.
    rig.view.nameAnswers = {{false, std::nullopt}};
    ASSERT_TRUE(rig.run(Op::SetupDown, 9));
    EXPECT_TRUE(rig.frames(kWrite).empty());
    EXPECT_FALSE(rig.u().program(9).present);
}

TEST(MemoryOperations, SaveOfABlankSlotSaysSoAndCreatesNoFile)
{
    // Slot 11 was never stored, so Save must stop before any save dialog.
    MemoryRig rig;
    rig.prompts.saveFiles = {rig.file("blank.T16")};
    ASSERT_TRUE(rig.run(Op::Save, 11));
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("This Program is blank."));
    EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("Save file..."));
    // The blank-slot notice carries no icon, unlike the warnings for a failed read.
    EXPECT_EQ(rig.prompts.asked[0].icon, Icon::None);
    // An empty filter list shows that the save dialog was never opened.
    EXPECT_TRUE(rig.prompts.saveFilters.isEmpty()); // no save dialog
    // The folder must hold no file at all afterwards.
    EXPECT_TRUE(QDir(rig.dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(MemoryOperations, SaveFromAUnitThatDoesNotAnswerSaysSoAndNotThatTheProgramIsBlank)
{
    // The test name states that this unit does not answer.
    MemoryRig rig(11, true);
    rig.prompts.saveFiles = {rig.file("silent.T16")};
    ASSERT_TRUE(rig.run(Op::Save, 11));
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    // Silence must not be mistaken for a blank slot. The message says the unit did not answer and
    // names slot 11.
    EXPECT_NE(rig.prompts.asked[0].text, QStringLiteral("This Program is blank."));
    EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("did not answer")))
        << rig.prompts.asked[0].text.toStdString();
    EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("11"))) << rig.prompts.asked[0].text.toStdString();
    EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("Save file..."));
    EXPECT_EQ(rig.prompts.asked[0].icon, Icon::Warning);
    EXPECT_TRUE(rig.prompts.saveFilters.isEmpty());
    EXPECT_TRUE(QDir(rig.dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(MemoryOperations, SaveWritesTheStoredProgramAndAppendsTheExtension)
{
    MemoryRig rig;
    const MatrixImage program = namedProgram(60, "To a file   ");
    rig.store(12, program);
    // The name is given without an extension, and the file must appear as copy.T16.
    rig.prompts.saveFiles = {rig.file("copy")};
    ASSERT_TRUE(rig.run(Op::Save, 12));
    EXPECT_TRUE(rig.prompts.asked.empty());
    EXPECT_EQ(readAll(rig.file("copy.T16")), bytesOf(program));
    // The progress indicator is back at 0 once the save is done.
    EXPECT_EQ(rig.seen.lastProgress(), 0);
}

TEST(MemoryOperations, SaveOfAFourByFourProgramFillsTheRestFromTheDefaultImage)
{
    // Slot 2 holds a program whose bytes from 448 on are zero.
    MemoryRig rig(3);
    MatrixImage program = namedProgram(61, "Small unit  ");
    std::fill(program.begin() + 448, program.end(), 0); // what a 4*4 unit holds beyond its program
    rig.store(2, program);
    rig.prompts.saveFiles = {rig.file("small.T16")};
    ASSERT_TRUE(rig.run(Op::Save, 2));
    const QByteArray saved = readAll(rig.file("small.T16"));
    // The saved file is still a full 1600 bytes.
    ASSERT_EQ(saved.size(), 1600);
    EXPECT_EQ(saved.left(448), bytesOf(program, 448));
    // The first 448 bytes come from the slot, and the rest come from DefaultMatrixImage, not from
    // the slot's zeros.
    EXPECT_EQ(saved.mid(448), bytesOf(DefaultMatrixImage()).mid(448));
}

TEST(MemoryOperations, AnExistingFileIsAskedAboutAndCancelStartsTheSaveOverWithoutWritingIt)
{
    MemoryRig rig;
    rig.store(12, namedProgram(60, "Newer       "));
    writeRaw(rig.file("old.T16"), "old content");
    // With no answer queued, the overwrite question counts as Cancel. The save dialog then opens
    // again and finds no file queued, which ends the save.
    rig.prompts.saveFiles = {rig.file("old.T16")}; // then the second dialog is cancelled
    ASSERT_TRUE(rig.run(Op::Save, 12));
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0].text, QDir::toNativeSeparators(rig.file("old.T16")) +
                                             QStringLiteral(" already existing, Overwrite this file?"));
    EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("Save file"));
    // Two filter records mean the save dialog was shown twice, once before the question and once
    // after the Cancel.
    EXPECT_EQ(rig.prompts.saveFilters.size(), 2);
    EXPECT_EQ(readAll(rig.file("old.T16")), QByteArray("old content"));
    // The program is read from the unit only after a file name is settled. A cancelled save
    // therefore costs just the run's name read.
    EXPECT_EQ(rig.frames(kRead).size(), 2u); // the name read of each run, no program read

    rig.prompts.saveFiles = {rig.file("old.T16")};
    // The second time, the overwrite question is answered OK, and the file is replaced with the
    // stored program.
    rig.prompts.answers = {Answer::Ok};
    ASSERT_TRUE(rig.run(Op::Save, 12));
    EXPECT_EQ(readAll(rig.file("old.T16")), bytesOf(namedProgram(60, "Newer       ")));
}

TEST(MemoryOperations, AnIncompleteReadWritesNoFileAndLeavesAnExistingOneUntouched)
{
    MemoryRig rig;
    rig.store(12, namedProgram(60, "Half there  "));
    writeRaw(rig.file("keep.T16"), "previous");
    // This fault makes the unit's answer to the program read stop short.
    rig.u().faults().incompleteChunk = 50;
    // The first run saves onto an existing file and accepts the overwrite. The second run saves to
    // a new name.
    rig.prompts.saveFiles = {rig.file("keep.T16"), rig.file("fresh.T16")};
    rig.prompts.answers = {Answer::Ok, Answer::Ok};
    ASSERT_TRUE(rig.run(Op::Save, 12));
    // A short read leaves the existing file's bytes as they were.
    EXPECT_EQ(readAll(rig.file("keep.T16")), QByteArray("previous"));
    ASSERT_EQ(rig.prompts.asked.size(), 2u); // the overwrite question, then the failure
    EXPECT_TRUE(rig.prompts.asked[1].text.contains(QStringLiteral("not read completely")));
    EXPECT_EQ(rig.prompts.asked[1].caption, QStringLiteral("Save file..."));

    // This run takes fresh.T16 from the queue. The short read must leave no new file behind.
    ASSERT_TRUE(rig.run(Op::Save, 12));
    EXPECT_FALSE(QFile::exists(rig.file("fresh.T16")));
    EXPECT_TRUE(rig.prompts.asked.back().text.contains(QStringLiteral("not read completely")));
}

TEST(MemoryOperations, AFailedFileWriteIsReported)
{
    MemoryRig rig;
    rig.store(12, namedProgram(60, "Nowhere     "));
    writeRaw(rig.file("plain"), "x");
    // The parent of the target is a plain file, so the file cannot be created whoever runs the
    // test.
    rig.prompts.saveFiles = {rig.file("plain") + QStringLiteral("/p.T16")};
    ASSERT_TRUE(rig.run(Op::Save, 12));
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    // A failed write is reported as critical and names the file it was meant for.
    EXPECT_EQ(rig.prompts.asked[0].icon, Icon::Critical);
    EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("p.T16")));
}

TEST(MemoryOperations, ASaveOntoAFullDiskIsReportedAndLeavesTheOldFileAsItWas)
{
    MemoryRig rig;
    rig.store(12, namedProgram(60, "Too big     "));
    writeRaw(rig.file("old.T16"), bytesOf(pattern(9)));
    rig.prompts.saveFiles = {rig.file("old.T16")};
    rig.prompts.answers = {Answer::Ok};
    {
        // FileSizeLimit caps how large a file may grow at 1000 bytes, so writing 1600 bytes fails
        // part way. The limit is lifted when its scope ends.
        FileSizeLimit full(1000);
        ASSERT_TRUE(full.active());
        ASSERT_TRUE(rig.run(Op::Save, 12));
    }
    ASSERT_EQ(rig.prompts.asked.size(), 2u); // the overwrite question, then the failure
    EXPECT_EQ(rig.prompts.asked[1].icon, Icon::Critical);
    EXPECT_EQ(rig.prompts.asked[1].caption, QStringLiteral("Save file..."));
    EXPECT_TRUE(rig.prompts.asked[1].text.contains(QStringLiteral("old.T16")))
        << rig.prompts.asked[1].text.toStdString();
    // The old file keeps its bytes, and the listing, hidden and system entries included, shows no
    // leftover file.
    EXPECT_EQ(readAll(rig.file("old.T16")), bytesOf(pattern(9)));
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("old.T16")});
}
