// Tools > "Back up unit..." / "Restore unit..." on a virtual clock against a unit on an in-process
// line: the dialog's result, its preview of what a restore overwrites, and Cancel.
#include "shell/UnitBackupDialog.h"
#include "support/ShellTestSupport.h"
#include "support/UnitContent.h"
#include "support/VirtualRig.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct BackupWindow : ::testing::Test {
    VirtualRig rig;
    ProgramMemory memory{rig.session};
    VirtualUnit& u = rig.unit(1);
    QTemporaryDir dir;
    std::unique_ptr<UnitBackupDialog> dialog;

    void SetUp() override
    {
        UnitContent::fill(u, rig.session.store.model, {3, 7, 16}, 5);
        rig.online(1);
        dialog = std::make_unique<UnitBackupDialog>(rig.session, memory);
    }
    QString cell(int row, int column) const
    {
        const QTableWidgetItem* item = dialog->table()->item(row, column);
        return item ? item->text() : QString();
    }
    // Clicks Cancel once `frames` frames have gone to the line.
    void cancelAfter(int frames)
    {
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
    EXPECT_EQ(b.programSlots[16].image, u.program(16).image);
}

TEST_F(BackupWindow, ACancelledBackupSavesNothing)
{
    const QString path = dir.filePath("unit.t16b");
    cancelAfter(40); // during the read of the running settings
    EXPECT_FALSE(dialog->backUp(path));
    EXPECT_EQ(dialog->message(), "The backup was cancelled; nothing was saved.");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(rig.session.procedureRunning());
}

TEST_F(BackupWindow, RestoreShowsWhatItOverwritesThenWritesAndVerifies)
{
    const QString path = dir.filePath("unit.t16b");
    ASSERT_TRUE(dialog->backUp(path));
    const MatrixImage running = u.running();
    u.program(3).image = UnitContent::program(rig.session.store.model, 30, "Now three");
    u.program(7) = VirtualUnit::Program{};
    u.running() = UnitContent::varied(rig.session.store.model, 99);

    ASSERT_TRUE(dialog->prepareRestore(path)) << dialog->message().toStdString();
    EXPECT_EQ(dialog->windowTitle(), "Restore unit");
    ASSERT_EQ(dialog->table()->rowCount(), 3);
    EXPECT_EQ(cell(0, 0), "Program 3");
    EXPECT_EQ(cell(0, 1), "Now three");
    EXPECT_EQ(cell(0, 2), "Prog 3");
    EXPECT_EQ(cell(1, 1), "(empty)");
    EXPECT_TRUE(dialog->restoreButton()->isVisibleTo(dialog.get()));
    EXPECT_EQ(rig.frames(205).size(), 0u) << "nothing written before Restore";

    dialog->runningBox()->setChecked(true);
    dialog->restoreButton()->click();
    EXPECT_EQ(dialog->message(), "Every slot was restored and reads back as backed up.");
    ASSERT_EQ(dialog->table()->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(cell(row, 2), "equal") << row;
    EXPECT_EQ(cell(2, 1), "Prog 7");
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
        f.resize(f.size() - 30);
    }
    EXPECT_FALSE(dialog->prepareRestore(path));
    EXPECT_TRUE(dialog->message().contains("Not a usable backup")) << dialog->message().toStdString();

    ASSERT_TRUE(dialog->backUp(path));
    rig.sim.clearLog();
    rig.session.store.model = DeviceModel::fromCode(7);
    EXPECT_FALSE(dialog->prepareRestore(path));
    EXPECT_TRUE(dialog->message().contains("16 x 16 unit; the designer is set to 8 x 8"))
        << dialog->message().toStdString();
    EXPECT_EQ(rig.sim.frameCount(), 0u);
}

} // namespace
