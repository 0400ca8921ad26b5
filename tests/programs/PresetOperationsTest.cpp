// New, Open, Save and the close question against a virtual unit on a virtual clock, with real
// files in temporary folders.
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"
#include "support/ScriptedPrompts.h"
#include "support/UnitContent.h"
#include "support/VirtualRig.h"

#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "programs/MemoryOperations.h"
#include "programs/PresetOperations.h"
#include "programs/ProgramMemory.h"
#include "programs/UnitBackup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Command numbers of the read and write frames, used to pick them out of the rig's frame log
// through frames().
constexpr int kRead = 204, kWrite = 205;
using Answer = OperatorPrompts::Answer;
using Icon = OperatorPrompts::Icon;
using Outcome = PresetOperations::OpenOutcome;

// Copies the image's bytes so they can be compared with what readAll() returns from disk; the size
// is narrowed to int for the QByteArray constructor.
QByteArray bytesOf(const MatrixImage& im)
{
    return QByteArray(reinterpret_cast<const char*>(im.data()), int(im.size()));
}

// A file that cannot be opened yields an empty array, so a missing file shows up as a failed
// comparison rather than as an error.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT here returns only from this helper, so the calling test goes on and fails later
// on its own checks.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Settings that differ from the New defaults everywhere it shows.
void editSomething(MatrixParameters& p)
{
    // Each edit touches a different block at a non-zero index, so a comparison of whole images
    // notices the change wherever it is encoded.
    p.inputGain[1] = 0x0200;
    p.crosspoint[2][3] = 0x8300;
    p.delay[4] = 4321;
    p.peq[5][2].gain = 700;
    p.dynamics[6][DynamicsBlock::LimiterThreshold] = 90;
}

// Members are built in declaration order and each operations object takes references to the ones
// above it, so memory, the views and prompts must stay declared before memoryOps, and memoryOps
// before presets.
struct PresetRig : VirtualRig {
    ProgramMemory memory{session};
    ScriptedMemoryView memoryView;
    ScriptedPresetView presetView;
    ScriptedPrompts prompts;
    MemoryOperations memoryOps{session, memory, memoryView, prompts};
    PresetOperations presets{session, memoryOps, presetView, prompts};
    // Each rig gets its own empty temporary folder, which is removed with its contents when the
    // rig is destroyed, so every case starts without files.
    QTemporaryDir dir;

    // The silent fault is set on unit 1 before online(1), so the unit is already silent when it is
    // brought online.
    explicit PresetRig(bool connected = false, bool silent = false) : VirtualRig(11)
    {
        unit(1).faults().silent = silent;
        if (connected)
            online(1);
    }
    // Builds a path inside the rig's temporary folder; the name is taken as Latin-1.
    QString file(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Encodes the current parameters for the current model; a successful Save is expected to write
    // exactly these bytes.
    MatrixImage settings() const { return BuildMatrixImage(session.store.params, session.store.model); }
};

} // namespace

TEST(PresetOperations, SaveWritesTheCurrentSettingsAndAddsT16OnlyToANameWithoutExtension)
{
    // Worked cases: "show" becomes "show.T16", "show.bin" keeps its extension, and "show.T16" is
    // not given a second ".T16".
    const std::pair<const char*, const char*> names[] = {
        {"show", "show.T16"}, {"show.bin", "show.bin"}, {"show.T16", "show.T16"}};
    // A fresh rig per name, so the folder holds only the file this save wrote.
    for (const auto& [typed, written] : names) {
        PresetRig rig;
        editSomething(rig.session.store.params);
        rig.prompts.saveFiles = {rig.file(typed)};
        EXPECT_TRUE(rig.presets.save());
        EXPECT_EQ(rig.prompts.saveFilters, QStringList{QStringLiteral("*.T16(tolvan 16) (*.T16)")});
        EXPECT_EQ(readAll(rig.file(written)), bytesOf(rig.settings())) << typed;
        // Hidden files are listed too, so a temporary file left next to the target would make the
        // count larger than one.
        EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        // The file did not exist before, so no overwrite question and no error may be shown.
        EXPECT_TRUE(rig.prompts.asked.empty());
    }
}

TEST(PresetOperations, AnExistingFileIsAskedAboutFirstAndCancelLeavesItUntouched)
{
    PresetRig rig;
    // The file exists before the save, so the name the operator types must trigger the overwrite
    // question.
    writeRaw(rig.file("old.T16"), "old bytes");
    rig.prompts.saveFiles = {rig.file("old")}; // the extension is added before the check
    // With no scripted answer the question is treated as Cancel; the name dialog then opens again,
    // finds no name queued and the save returns false.
    EXPECT_FALSE(rig.presets.save());
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0].icon, Icon::Warning);
    EXPECT_EQ(rig.prompts.asked[0].buttons, OperatorPrompts::Buttons::OkCancel);
    EXPECT_EQ(rig.prompts.asked[0].text, QDir::toNativeSeparators(rig.file("old.T16")) +
                                             QStringLiteral(" already existing, Overwrite this file?"));
    EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("Save file"));
    EXPECT_EQ(rig.prompts.saveFilters.size(), 2); // Cancel asked for a name again
    EXPECT_EQ(readAll(rig.file("old.T16")), QByteArray("old bytes"));

    // Cancel, then another name.
    rig.prompts.saveFiles = {rig.file("old.T16"), rig.file("other.T16")};
    // The first name is refused by the unanswered question, and the second, new name is written
    // without any question.
    EXPECT_TRUE(rig.presets.save());
    EXPECT_EQ(readAll(rig.file("old.T16")), QByteArray("old bytes"));
    EXPECT_EQ(readAll(rig.file("other.T16")), bytesOf(rig.settings()));

    // OK replaces it.
    rig.prompts.saveFiles = {rig.file("old.T16")};
    // Ok on the question lets the save replace the old content.
    rig.prompts.answers = {Answer::Ok};
    EXPECT_TRUE(rig.presets.save());
    EXPECT_EQ(readAll(rig.file("old.T16")), bytesOf(rig.settings()));
}

TEST(PresetOperations, AFailedSaveIsReportedAndLeavesNoFile)
{
    PresetRig rig;
    // A regular file named "plain" is used as a folder in the path below, so the file cannot be
    // created.
    writeRaw(rig.file("plain"), "x");
    rig.prompts.saveFiles = {rig.file("plain") + QStringLiteral("/a.T16")};
    EXPECT_FALSE(rig.presets.save());
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0].icon, Icon::Critical);
    EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("Save file"));
    EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("a.T16"))) << rig.prompts.asked[0].text.toStdString();
    // Only "plain" remains: a failed save must not leave a partial or temporary file behind.
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("plain")});
}

TEST(PresetOperations, ASaveOntoAFullDiskSaysSoAndLeavesTheOldPresetAsItWas)
{
    PresetRig rig;
    // The old preset is 1600 bytes of one value, so any partial overwrite would show in the byte
    // comparison.
    writeRaw(rig.file("show.T16"), QByteArray(1600, char(0x42)));
    editSomething(rig.session.store.params);
    rig.prompts.saveFiles = {rig.file("show.T16")};
    rig.prompts.answers = {Answer::Ok}; // replace it
    bool saved = true;
    {
        // The limit holds only inside this block, so the file checks that follow run without it;
        // active() confirms that it took effect before the save is tried.
        FileSizeLimit full(1000);
        ASSERT_TRUE(full.active());
        saved = rig.presets.save();
    }
    EXPECT_FALSE(saved);
    ASSERT_EQ(rig.prompts.asked.size(), 2u); // the overwrite question, then the failure
    EXPECT_EQ(rig.prompts.asked[1].icon, Icon::Critical);
    EXPECT_EQ(rig.prompts.asked[1].caption, QStringLiteral("Save file"));
    EXPECT_TRUE(rig.prompts.asked[1].text.contains(QStringLiteral("show.T16")))
        << rig.prompts.asked[1].text.toStdString();
    // The old content is intact, so the save must not truncate the existing file before the new
    // content is completely written.
    EXPECT_EQ(readAll(rig.file("show.T16")), QByteArray(1600, char(0x42)));
    // System entries are listed as well, so no leftover file of any kind may remain beside the
    // preset.
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QStringLiteral("show.T16")});
}

TEST(PresetOperations, OpenLoadsAFileOfExactly1600Bytes)
{
    PresetRig rig;
    // Starting from defaults and editing them gives a file that differs from the rig's current
    // settings, so a successful load is visible.
    MatrixParameters edited{};
    ResetMatrixDefaults(edited);
    editSomething(edited);
    const MatrixImage file = BuildMatrixImage(edited, rig.session.store.model);
    writeRaw(rig.file("in.T16"), bytesOf(file));
    rig.prompts.openFiles = {rig.file("in.T16")};
    EXPECT_EQ(rig.presets.open(), Outcome::Loaded);
    EXPECT_EQ(rig.prompts.openFilters,
              QStringList{QStringLiteral("*.T16(tolvan 16) (*.T16);;Unit backups, one program (*.t16b)")});
    // Open must update both the parameters and the load image, and refresh the preset view exactly
    // once.
    EXPECT_EQ(rig.settings(), file);
    EXPECT_EQ(rig.session.store.loadImage, file);
    EXPECT_EQ(rig.presetView.replaced, 1);
    EXPECT_TRUE(rig.prompts.asked.empty()); // not connected: no download offer
    // Not even a read frame is sent when the unit is offline.
    EXPECT_TRUE(rig.sim.frames().empty());
}

TEST(PresetOperations, OpenTakesOneProgramOrTheRunningSettingsOutOfABackup)
{
    PresetRig rig;
    const DeviceModel m = rig.session.store.model;
    UnitBackup b;
    b.model = m;
    // With runningRead set, the running settings are offered as the first item of the choice.
    b.runningRead = true;
    b.running = UnitContent::varied(m, 1);
    // Only slots 3 and 7 are marked in use, so the list below offers just these two programs after
    // the running settings.
    for (int p : {3, 7}) {
        b.programSlots[std::size_t(p)].state = UnitBackup::SlotState::InUse;
        b.programSlots[std::size_t(p)].image = UnitContent::program(m, p, QStringLiteral("Prog %1").arg(p));
        // The stored name is padded to 12 characters, and the offered label shows it without the
        // padding.
        b.programSlots[std::size_t(p)].name = QStringLiteral("Prog %1").arg(p).leftJustified(12);
    }
    QString error;
    ASSERT_TRUE(BackupArchive::write(rig.file("unit.t16b"), b, &error));
    const MatrixImage before = rig.session.store.loadImage;

    rig.prompts.openFiles = {rig.file("unit.t16b")};
    // No item is scripted, so the choice is cancelled and the load image must stay as it was.
    EXPECT_EQ(rig.presets.open(), Outcome::Cancelled); // no item chosen
    EXPECT_EQ(rig.prompts.itemsOffered, (QStringList{"Running settings", QStringLiteral("Program 3 \u00B7 Prog 3"),
                                                     QStringLiteral("Program 7 \u00B7 Prog 7")}));
    EXPECT_EQ(rig.session.store.loadImage, before);

    rig.prompts.openFiles = {rig.file("unit.t16b")};
    // Index 2 picks the third offered item: 0 is the running settings, 1 is Program 3, 2 is
    // Program 7.
    rig.prompts.items = {2};
    EXPECT_EQ(rig.presets.open(), Outcome::Loaded);
    EXPECT_EQ(rig.session.store.loadImage, b.programSlots[7].image);
    EXPECT_EQ(rig.presetView.replaced, 1);

    // 500 bytes of 'x' are not an archive, so the archive reader's reason is shown and the open is
    // refused.
    writeRaw(rig.file("bad.t16b"), QByteArray(500, 'x'));
    rig.prompts.openFiles = {rig.file("bad.t16b")};
    EXPECT_EQ(rig.presets.open(), Outcome::Refused);
    ASSERT_FALSE(rig.prompts.asked.empty());
    EXPECT_TRUE(rig.prompts.asked.back().text.contains("not a zip archive"))
        << rig.prompts.asked.back().text.toStdString();
}

TEST(PresetOperations, ARefusedOrUnreadableFileLeavesTheSettingsAndOffersNoDownload)
{
    struct Case {
        const char* what;
        int length; // -1: no such file
        Icon icon;
    };
    // 1601 and 1599 bytes straddle the one accepted size and an empty file is refused the same
    // way, all with the plain error text and no icon; a missing file gets a warning that names it.
    const Case cases[] = {{"1601 bytes", 1601, Icon::None},
                          {"1599 bytes", 1599, Icon::None},
                          {"empty", 0, Icon::None},
                          {"missing", -1, Icon::Warning}};
    for (const Case& c : cases) {
        // Connected, so that any download offer after a failed open would show up as read frames.
        PresetRig rig(true);
        editSomething(rig.session.store.params);
        const MatrixImage before = rig.settings();
        const MatrixImage loadBefore = rig.session.store.loadImage;
        // The missing case writes nothing, so the open finds no file.
        if (c.length >= 0)
            writeRaw(rig.file("bad.T16"), QByteArray(c.length, char(0x11)));
        rig.prompts.openFiles = {rig.file("bad.T16")};
        EXPECT_EQ(rig.presets.open(), Outcome::Refused) << c.what;
        ASSERT_EQ(rig.prompts.asked.size(), 1u) << c.what;
        EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("Open File"));
        EXPECT_EQ(rig.prompts.asked[0].icon, c.icon);
        if (c.length >= 0)
            EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("File is Error!")) << c.what;
        else
            EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("bad.T16"))) << c.what;
        EXPECT_EQ(rig.settings(), before) << c.what;
        EXPECT_EQ(rig.session.store.loadImage, loadBefore) << c.what;
        EXPECT_EQ(rig.presetView.replaced, 0);
        // After the refusal the line is handed back: nothing pending, sending enabled and the port
        // open.
        EXPECT_TRUE(rig.frames(kRead).empty()) << c.what; // no download offer
        EXPECT_EQ(rig.session.link.PendingFrames.load(), 0);
        EXPECT_EQ(rig.session.link.SendEnabled.load(), 1);
        EXPECT_TRUE(rig.line->isOpen());
    }
}

TEST(PresetOperations, OpenOfANamedPipeIsRefusedAtOnceWithTheReason)
{
    PresetRig rig(true);
    editSomething(rig.session.store.params);
    const MatrixImage before = rig.settings();
    // Opening a named pipe for reading can block until a writer appears, so the open must detect
    // it and refuse without reading.
    NamedPipe pipe(rig.file("pipe.T16"));
    ASSERT_TRUE(pipe.created());
    rig.prompts.openFiles = {pipe.path()};
    Outcome outcome = Outcome::Loaded;
    {
        // stop() returns true when the watchdog had to release an open that was blocked on the
        // pipe.
        NamedPipe::Watchdog watchdog(pipe);
        outcome = rig.presets.open();
        EXPECT_FALSE(watchdog.stop()) << "Open blocked on the pipe";
    }
    EXPECT_EQ(outcome, Outcome::Refused);
    // Only one prompt is shown, so the refusal must not be followed by a download question.
    ASSERT_EQ(rig.prompts.asked.size(), 1u); // the reason, and no download question
    EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("Open File"));
    EXPECT_TRUE(rig.prompts.asked[0].text.contains(QStringLiteral("named pipe")))
        << rig.prompts.asked[0].text.toStdString();
    EXPECT_EQ(rig.settings(), before);
    EXPECT_EQ(rig.session.link.PendingFrames.load(), 0);
}

TEST(PresetOperations, OpenHoldsTheLineWhileItsDialogIsUpAndGivesItBack)
{
    PresetRig rig(true);
    int pendingDuring = -1, sendDuring = -1;
    bool openDuring = true;
    // The callback runs while a dialog is shown; only its first run is recorded, so a later dialog
    // cannot overwrite the values.
    rig.prompts.whileShown = [&] {
        if (pendingDuring == -1) {
            pendingDuring = rig.session.link.PendingFrames.load();
            sendDuring = rig.session.link.SendEnabled.load();
            openDuring = rig.line->isOpen();
        }
    };
    EXPECT_EQ(rig.presets.open(), Outcome::Cancelled);
    // While the dialog is up, the frames are held, sending is off and the port is closed; after
    // it, all three are restored.
    EXPECT_EQ(pendingDuring, 10);
    EXPECT_EQ(sendDuring, 0);
    EXPECT_FALSE(openDuring);
    EXPECT_EQ(rig.session.link.PendingFrames.load(), 0);
    EXPECT_EQ(rig.session.link.SendEnabled.load(), 1);
    EXPECT_TRUE(rig.line->isOpen());

    // Not sending: the port is left alone.
    rig.session.link.SendEnabled = 0;
    rig.line->close();
    pendingDuring = -1;
    EXPECT_EQ(rig.presets.open(), Outcome::Cancelled);
    EXPECT_EQ(pendingDuring, 10);
    EXPECT_FALSE(rig.line->isOpen());
    EXPECT_EQ(rig.session.link.SendEnabled.load(), 0);
}

TEST(PresetOperations, OpenWhileConnectedEndsWithTheDownloadQuestionForProgramOne)
{
    PresetRig rig(true);
    MatrixParameters edited{};
    ResetMatrixDefaults(edited);
    editSomething(edited);
    writeRaw(rig.file("in.T16"), bytesOf(BuildMatrixImage(edited, rig.session.store.model)));
    rig.prompts.openFiles = {rig.file("in.T16")};
    // Yes answers the download question, and the memory view supplies the name "Loaded" for the
    // program written to the unit.
    rig.prompts.answers = {Answer::Yes};
    rig.memoryView.nameAnswers = {{true, QStringLiteral("Loaded")}};
    EXPECT_EQ(rig.presets.open(), Outcome::Loaded);
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Do you Refresh NO.1 PROGRAM?"));
    ASSERT_TRUE(rig.sim.unit(1)->program(1).present);
    // The first 13 bytes are left out of the comparison: the name is taken from the answer above,
    // and only the settings after it must match the file.
    EXPECT_EQ(bytesOf(rig.sim.unit(1)->program(1).image).mid(13),
              bytesOf(BuildMatrixImage(edited, rig.session.store.model)).mid(13));
    // The New and Open controls are disabled during the download and enabled again after it.
    EXPECT_EQ(rig.presetView.newOpenEnabled, (std::vector<bool>{false, true}));
}

TEST(PresetOperations, NewResetsToDefaultsAndOffersTheDownloadOnlyWhenConnected)
{
    for (const bool connected : {false, true}) {
        // The unit is silent in both cases, so no download question can follow the name reads.
        PresetRig rig(connected, true);
        editSomething(rig.session.store.params);
        EXPECT_TRUE(rig.presets.newPreset());
        MatrixParameters defaults{};
        ResetMatrixDefaults(defaults);
        EXPECT_EQ(rig.settings(), BuildMatrixImage(defaults, rig.session.store.model));
        EXPECT_EQ(rig.presetView.replaced, 1);
        // A silent unit is not asked about: nothing but the two name reads.
        EXPECT_TRUE(rig.prompts.asked.empty());
        // Two name reads of three unanswered requests each give six read frames when connected,
        // and none offline.
        EXPECT_EQ(rig.frames(kRead).size(), connected ? 6u : 0u);
        EXPECT_TRUE(rig.frames(kWrite).empty());
        // Offline the controls are never toggled, so no enable states are recorded.
        EXPECT_EQ(rig.presetView.newOpenEnabled, connected ? (std::vector<bool>{false, true}) : std::vector<bool>{});
    }
}

TEST(PresetOperations, NewAndOpenWaitWhileAProcedureRuns)
{
    PresetRig rig(true);
    editSomething(rig.session.store.params);
    const MatrixImage before = rig.settings();
    // Inside a running procedure New returns false and Open reports Busy before showing any
    // dialog, which is why no open filters were recorded.
    rig.session.runProcedure([&] {
        EXPECT_FALSE(rig.presets.newPreset());
        EXPECT_EQ(rig.presets.open(), Outcome::Busy);
    });
    EXPECT_EQ(rig.settings(), before);
    EXPECT_TRUE(rig.prompts.openFilters.isEmpty());
}

TEST(PresetOperations, TheCloseQuestionClosesOnlyWhenNothingIsLost)
{
    struct Case {
        const char* what;
        bool modified;
        std::deque<Answer> answers;
        const char* saveTo; // nullptr: the save dialog is cancelled
        bool closes;
        bool written;
    };
    // Unmodified settings close without a question; No closes without saving; Cancel keeps the
    // program open; after Yes, only a save that is written lets it close.
    const Case cases[] = {
        {"unmodified", false, {}, nullptr, true, false},
        {"no", true, {Answer::No}, nullptr, true, false},
        {"cancel", true, {Answer::Cancel}, nullptr, false, false},
        {"yes, saved", true, {Answer::Yes}, "exit.T16", true, true},
        {"yes, save cancelled", true, {Answer::Yes}, nullptr, false, false},
        {"yes, save failed", true, {Answer::Yes}, "plain/exit.T16", false, false},
        {"yes, disk full", true, {Answer::Yes}, "exit.T16", false, false},
    };
    for (const Case& c : cases) {
        PresetRig rig;
        // The regular file "plain" makes "plain/exit.T16" impossible to create, which is how the
        // failed-save case fails.
        writeRaw(rig.file("plain"), "x");
        rig.session.link.SettingsModified = c.modified ? kSet : 0;
        rig.prompts.answers = c.answers;
        if (c.saveTo)
            rig.prompts.saveFiles = {rig.file(c.saveTo)};
        bool closes = false;
        {
            // The limit is created only for the disk-full case and ends with this block, before
            // the checks below.
            std::optional<FileSizeLimit> full;
            if (QByteArray(c.what) == "yes, disk full")
                full.emplace(1000);
            closes = rig.presets.closeQuestion();
        }
        EXPECT_EQ(closes, c.closes) << c.what;
        if (c.modified) {
            ASSERT_FALSE(rig.prompts.asked.empty());
            EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Exit this program,Save the change to a file?"));
            EXPECT_EQ(rig.prompts.asked[0].caption, QStringLiteral("TOLVAN Designer"));
            EXPECT_EQ(rig.prompts.asked[0].icon, Icon::Question);
            EXPECT_EQ(rig.prompts.asked[0].buttons, OperatorPrompts::Buttons::YesNoCancel);
        } else {
            EXPECT_TRUE(rig.prompts.asked.empty());
        }
        // exit.T16 exists only after the successful save; the disk-full case must leave no file
        // either.
        EXPECT_EQ(QFile::exists(rig.file("exit.T16")), c.written) << c.what;
        EXPECT_EQ(rig.session.link.SettingsModified, c.modified ? kSet : 0); // a save does not clear it
    }
}

TEST(PresetOperations, TheCloseQuestionListsWhatChangedSinceTheLastOpenOrSave)
{
    PresetRig rig;
    rig.session.link.SettingsModified = kSet;
    rig.presets.closeQuestion();
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_TRUE(rig.prompts.asked[0].details.isEmpty()) << "nothing opened or saved yet";

    rig.prompts.asked.clear();
    // A successful save becomes the baseline for the list of changes.
    rig.prompts.saveFiles = {rig.file("saved.T16")};
    ASSERT_TRUE(rig.presets.save());
    // Worked values from the expected text below: a delay of 100 at index 2 reads "10.00ms" for
    // Output 2, and a PEQ gain of 660 reads "6dB".
    rig.session.store.params.delay[2] = 100;
    rig.session.store.params.peq[3][2].gain = 660;
    rig.presets.closeQuestion();
    ASSERT_EQ(rig.prompts.asked.size(), 1u);
    EXPECT_EQ(rig.prompts.asked[0].text, QStringLiteral("Exit this program,Save the change to a file?"));
    EXPECT_EQ(rig.prompts.asked[0].details,
              QString::fromUtf8("Changed since the file was opened or saved:\n"
                                "Output 2 \u00b7 Delay: 10.00ms now, 0.00ms before\n"
                                "Output 3 \u00b7 PEQ 2 \u00b7 Gain: 6dB now, 0dB before"));

    // Open is the new starting point.
    rig.prompts.asked.clear();
    rig.prompts.openFiles = {rig.file("saved.T16")};
    ASSERT_EQ(rig.presets.open(), PresetOperations::OpenOutcome::Loaded);
    // After the open the settings equal the file, so the list of changes is empty again.
    EXPECT_TRUE(rig.presets.changesSinceFile().isEmpty());
}

TEST(PresetOperations, SaveAsProposesThePresetOpenedOrSavedLastAndEveryFileUsedIsReported)
{
    PresetRig rig;
    const QString hall = rig.file("hall.T16");
    writeRaw(hall, bytesOf(rig.settings()));

    // Before any file, and after New, Save As proposes nothing; Save never does.
    rig.prompts.saveFiles = {};
    EXPECT_FALSE(rig.presets.saveAs());
    EXPECT_EQ(rig.prompts.saveProposals, QStringList{QString()});

    // This overload opens the given path without showing the file dialog.
    ASSERT_EQ(rig.presets.open(hall), PresetOperations::OpenOutcome::Loaded);
    EXPECT_EQ(rig.presets.currentFile(), QFileInfo(hall).absoluteFilePath());
    const QString copy = rig.file("hall copy.T16");
    rig.prompts.saveFiles = {copy};
    // Save As proposes the opened file, and afterwards the copy becomes the current file.
    EXPECT_TRUE(rig.presets.saveAs());
    EXPECT_EQ(rig.prompts.saveProposals.last(), QFileInfo(hall).absoluteFilePath());
    EXPECT_EQ(rig.presets.currentFile(), QFileInfo(copy).absoluteFilePath());

    rig.prompts.saveFiles = {};
    // Plain Save proposes an empty name even with a current file set.
    EXPECT_FALSE(rig.presets.save());
    EXPECT_EQ(rig.prompts.saveProposals.last(), QString()) << "Save... starts with an empty name, as ever";

    // Files used are reported as absolute paths, in the order they were opened and saved.
    EXPECT_EQ(rig.presetView.filesUsed,
              (QStringList{QFileInfo(hall).absoluteFilePath(), QFileInfo(copy).absoluteFilePath()}));

    // New clears the current file, so the next Save As proposes nothing.
    ASSERT_TRUE(rig.presets.newPreset());
    EXPECT_TRUE(rig.presets.currentFile().isEmpty());
    // A file that could not be opened is not reported as used.
    writeRaw(rig.file("short.T16"), "short");
    // Five bytes are refused, and the refused file is not added to the files used.
    EXPECT_EQ(rig.presets.open(rig.file("short.T16")), PresetOperations::OpenOutcome::Refused);
    EXPECT_EQ(rig.presetView.filesUsed.size(), 2);
}
