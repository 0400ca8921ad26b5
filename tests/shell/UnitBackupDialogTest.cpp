// Tools > "Back up unit..." / "Restore unit..." on a virtual clock against a unit on an in-process
// line: the dialog's result, its preview of what a restore overwrites, and Cancel.
#include "shell/UnitBackupDialog.h"
#include "support/ShellTestSupport.h"
#include "support/UnitContent.h"
#include "support/VirtualRig.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a virtual rig whose unit 1 holds programs in slots 3, 7 and 16, and the unit is
// online. It also gets a fresh dialog over the rig's session and a ProgramMemory.
struct BackupWindow : ::testing::Test {
    VirtualRig rig;
    // memory and u are built from rig, so rig must stay declared before them.
    ProgramMemory memory{rig.session};
    VirtualUnit& u = rig.unit(1);
    QTemporaryDir dir;
    // The dialog is declared last, so it is destroyed first, before the memory and rig it was
    // built on.
    std::unique_ptr<UnitBackupDialog> dialog;

    void SetUp() override
    {
        UnitContent::fill(u, rig.session.store.model, {3, 7, 16}, 5);
        rig.online(1);
        // The dialog is made only after the unit is online.
        dialog = std::make_unique<UnitBackupDialog>(rig.session, memory);
    }
    QString cell(int row, int column) const
    {
        // A cell with no item reads as an empty string, so a check on a missing cell fails by
        // value instead of crashing.
        const QTableWidgetItem* item = dialog->table()->item(row, column);
        return item ? item->text() : QString();
    }
    // Clicks Cancel once `frames` frames have gone to the line.
    void cancelAfter(int frames)
    {
        // The counter is shared because the lambda outlives this call. The connection has the
        // dialog as context, so it goes away with the dialog, and Cancel is clicked only when the
        // count equals frames.
        auto count = std::make_shared<int>(0);
        QObject::connect(&rig.session, &Session::frameSubmitted, dialog.get(), [this, count, frames] {
            if (++*count == frames)
                dialog->cancelButton()->click();
        });
    }
};

TEST_F(BackupWindow, ABackupListsEverySlotAndSavesTheFile)
{
    const QString path = dir.filePath("unit.t16b");
    EXPECT_TRUE(dialog->backUp(path));
    EXPECT_EQ(dialog->windowTitle(), "Back up unit");
    // 17 rows are row 0 plus one per program slot 1 to 16, so row n is slot n. Rows 3 and 4 show a
    // used and an empty slot.
    EXPECT_EQ(dialog->table()->rowCount(), 17);
    EXPECT_EQ(cell(0, 1), "read");
    EXPECT_EQ(cell(3, 1), "in use");
    EXPECT_EQ(cell(3, 2), "Prog 3");
    EXPECT_EQ(cell(4, 1), "empty");
    EXPECT_TRUE(dialog->message().startsWith("Saved to")) << dialog->message().toStdString();
    EXPECT_TRUE(dialog->closeButton()->isVisibleTo(dialog.get()));
    UnitBackup b;
    QString error;
    ASSERT_TRUE(BackupArchive::read(path, b, &error)) << error.toStdString();
    // The saved archive is read back independently and its last slot must match the unit's program
    // 16 byte for byte.
    EXPECT_EQ(b.programSlots[16].image, u.program(16).image);
}

TEST_F(BackupWindow, ACancelledBackupSavesNothing)
{
    const QString path = dir.filePath("unit.t16b");
    cancelAfter(40); // during the read of the running settings
    // A cancelled backUp returns false, leaves no file at the path, and leaves no procedure
    // running on the session.
    EXPECT_FALSE(dialog->backUp(path));
    EXPECT_EQ(dialog->message(), "The backup was cancelled; nothing was saved.");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(rig.session.procedureRunning());
}

TEST_F(BackupWindow, RestoreShowsWhatItOverwritesThenWritesAndVerifies)
{
    const QString path = dir.filePath("unit.t16b");
    ASSERT_TRUE(dialog->backUp(path));
    // After the backup, the unit is changed: program 3 is replaced, program 7 is emptied and the
    // running settings are varied. The restore then has something to overwrite and something to
    // check against.
    const MatrixImage running = u.running();
    u.program(3).image = UnitContent::program(rig.session.store.model, 30, "Now three");
    u.program(7) = VirtualUnit::Program{};
    u.running() = UnitContent::varied(rig.session.store.model, 99);

    ASSERT_TRUE(dialog->prepareRestore(path)) << dialog->message().toStdString();
    EXPECT_EQ(dialog->windowTitle(), "Restore unit");
    // The preview has one row per item the restore would overwrite. Column 1 shows what is on the
    // unit now and column 2 what the backup would put there.
    ASSERT_EQ(dialog->table()->rowCount(), 3);
    EXPECT_EQ(cell(0, 0), "Program 3");
    EXPECT_EQ(cell(0, 1), "Now three");
    EXPECT_EQ(cell(0, 2), "Prog 3");
    EXPECT_EQ(cell(1, 1), "(empty)");
    EXPECT_TRUE(dialog->restoreButton()->isVisibleTo(dialog.get()));
    // Preparing must send nothing, and rig.frames(205) stays empty until Restore is clicked.
    EXPECT_EQ(rig.frames(205).size(), 0u) << "nothing written before Restore";

    // With the box checked, the running settings are part of the restore.
    dialog->runningBox()->setChecked(true);
    dialog->restoreButton()->click();
    EXPECT_EQ(dialog->message(), "Every slot was restored and reads back as backed up.");
    // Program 1, empty on the unit, carried the running settings and is empty again.
    ASSERT_EQ(dialog->table()->rowCount(), 5);
    EXPECT_EQ(cell(1, 0), "Program 1");
    // The remaining rows read "equal", the result of comparing each read-back slot with the
    // backup.
    EXPECT_EQ(cell(1, 2), "put back");
    for (int row : {0, 2, 3, 4})
        EXPECT_EQ(cell(row, 2), "equal") << row;
    EXPECT_EQ(cell(3, 1), "Prog 7");
    // Program 1 is left not present, the running settings equal those saved before the unit was
    // changed, and program 7 is back to its backed-up content.
    EXPECT_FALSE(u.program(1).present);
    EXPECT_EQ(u.running(), running);
    EXPECT_EQ(u.program(7).image, UnitContent::program(rig.session.store.model, 7, "Prog 7"));
}

TEST_F(BackupWindow, ADamagedOrForeignBackupIsRefusedBeforeAnythingIsSent)
{
    const QString path = dir.filePath("unit.t16b");
    ASSERT_TRUE(dialog->backUp(path));
    rig.sim.clearLog();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Cutting 30 bytes off the end leaves a file that prepareRestore must refuse.
        f.resize(f.size() - 30);
    }
    EXPECT_FALSE(dialog->prepareRestore(path));
    EXPECT_TRUE(dialog->message().contains("Not a usable backup")) << dialog->message().toStdString();

    // The log was cleared after the backup, so a count of zero shows the refusal came before any
    // frame.
    EXPECT_EQ(rig.sim.frameCount(), 0u);
}

TEST_F(BackupWindow, ABackupOfAnotherConfigurationShowsRestoreDisabledWithTheReasonBesideIt)
{
    const QString path = dir.filePath("unit.t16b");
    ASSERT_TRUE(dialog->backUp(path));
    rig.sim.clearLog();
    // The designer's model is changed after the backup, so the backup's configuration no longer
    // matches. The reason checked below names both.
    rig.session.store.model = DeviceModel::fromCode(7);
    // The dialog is shown so that isVisible can report the button.
    dialog->show();
    // prepareRestore still succeeds here: the preview is built and only the button is disabled.
    ASSERT_TRUE(dialog->prepareRestore(path)) << dialog->message().toStdString();
    EXPECT_TRUE(dialog->restoreButton()->isVisible());
    EXPECT_FALSE(dialog->restoreButton()->isEnabled());
    EXPECT_TRUE(dialog->restoreBlockedReason().contains("16 x 16 unit; the designer is set to 8 x 8"))
        << dialog->restoreBlockedReason().toStdString();
    // Clicking a disabled button does nothing, so no frames follow.
    dialog->restoreButton()->click();
    EXPECT_TRUE(rig.frames(205).empty()) << "nothing written";
}

TEST_F(BackupWindow, ABackupOfAnotherUnitIsRestoredOnlyOnceTheOperatorSaysSo)
{
    const QString path = dir.filePath("unit.t16b");
    ASSERT_TRUE(dialog->backUp(path));
    UnitBackup b;
    QString error;
    ASSERT_TRUE(BackupArchive::read(path, b, &error));
    // Rewriting the stored address makes the backup look as if it came from another unit. Restore
    // stays disabled until the operator ticks otherUnitBox, and then the blocking reason is empty.
    b.address = 9;
    ASSERT_TRUE(BackupArchive::write(path, b, &error));
    dialog->show();
    ASSERT_TRUE(dialog->prepareRestore(path));
    EXPECT_TRUE(dialog->otherUnitBox()->isVisible());
    EXPECT_FALSE(dialog->restoreButton()->isEnabled());
    dialog->otherUnitBox()->setChecked(true);
    EXPECT_TRUE(dialog->restoreButton()->isEnabled());
    EXPECT_TRUE(dialog->restoreBlockedReason().isEmpty());
}

TEST_F(BackupWindow, ACancelledRestoreListsEverySlotAndPutsBackTheSlotThatCarriedTheRunningSettings)
{
    const QString path = dir.filePath("unit.t16b");
    ASSERT_TRUE(dialog->backUp(path));
    const DeviceModel m = rig.session.store.model;
    // Every slot in use on the unit now: program 3, being restored, carries the running settings.
    for (int p = 1; p <= 16; ++p) {
        u.program(p).image = UnitContent::program(m, 40 + p, QStringLiteral("Own %1").arg(p));
        u.program(p).present = true;
    }
    const MatrixImage own3 = u.program(3).image;
    const MatrixImage own16 = u.program(16).image;
    ASSERT_TRUE(dialog->prepareRestore(path));
    dialog->runningBox()->setChecked(true);
    // Cancel 50 chunks into program 7, after the running settings and program 3 were done.
    auto seen = std::make_shared<int>(0);
    // Only frames longer than 3 bytes whose byte 1 is 205 and byte 2 is 7 are counted, and the
    // 50th clicks Cancel.
    QObject::connect(&rig.session, &Session::frameSubmitted, dialog.get(), [this, seen](const QByteArray& f) {
        if (f.size() > 3 && std::uint8_t(f[1]) == 205 && std::uint8_t(f[2]) == 7 && ++*seen == 50)
            dialog->cancelButton()->click();
    });
    QSignalSpy restored(dialog.get(), &UnitBackupDialog::runningSettingsRestored);
    dialog->restoreButton()->click();
    // The count stays at exactly 50, which shows no further matching frame went out after Cancel.
    EXPECT_EQ(*seen, 50);
    // Every slot of the restore is listed with what happened to it.
    ASSERT_EQ(dialog->table()->rowCount(), 4) << dialog->message().toStdString();
    EXPECT_EQ(cell(0, 0), "Running settings");
    EXPECT_EQ(cell(0, 2), "equal");
    EXPECT_EQ(cell(1, 0), "Program 3");
    EXPECT_EQ(cell(1, 2), "equal");
    EXPECT_EQ(cell(2, 0), "Program 7");
    EXPECT_EQ(cell(2, 2), "not written");
    EXPECT_EQ(cell(3, 2), "not written");
    EXPECT_TRUE(dialog->message().startsWith("The restore was cancelled.")) << dialog->message().toStdString();
    EXPECT_EQ(u.program(3).image, UnitContent::program(m, 3, "Prog 3"));
    EXPECT_EQ(u.program(7).image, UnitContent::program(m, 47, "Own 7")) << "a half-written program is not stored";
    EXPECT_EQ(u.program(16).image, own16);
    // Program 3 was overwritten by the backup's content, not left as the unit's own.
    EXPECT_NE(u.program(3).image, own3);
    // The editor is told what the unit now runs, as read back.
    ASSERT_EQ(restored.size(), 1);
    EXPECT_EQ(restored.at(0).at(0).value<MatrixImage>(), u.running());
    // No file matching *.recovery-* is left beside the backup.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.recovery-*"}).isEmpty());
}

TEST_F(BackupWindow, TheStepAndTheResultAreReadOutByTheirText)
{
    const QString path = dir.filePath("unit.t16b");
    ASSERT_TRUE(dialog->backUp(path));
    // The accessible names of all labels with text are collected. The step label "Done" and the
    // result message must both be among them, so they are read out by their text.
    const auto labels = dialog->findChildren<QLabel*>();
    QStringList names;
    for (QLabel* label : labels)
        if (!label->text().isEmpty())
            names << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    EXPECT_TRUE(names.contains("Done")) << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains(dialog->message())) << names.join(" | ").toStdString();
}

} // namespace
