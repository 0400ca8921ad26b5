// The File menu's additions: recent files, Save As and Export report.
#include "editor/widgets/EditHistory.h"
#include "editor/widgets/EditorWindow.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "programs/PresetFile.h"
#include "programs/widgets/PresetCommands.h"
#include "shell/CompareWindow.h"
#include "shell/MainWindow.h"
#include "shell/RecentFiles.h"
#include "support/FileSizeLimit.h"
#include "support/ShellTestSupport.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Ten adds keep the eight newest, p10 down to p3. Adding p5 again moves it to the front instead of
// repeating it, giving p5, p10, p9, p8, p7, p6, p4, p3, so p1 and p2 are gone.
TEST(RecentFiles, NewestFirstWithoutRepeatsAtMostEightAndKeptInTheSettings)
{
    SettingsSandbox sandbox;
    SettingsStore store;
    RecentFiles recent(store);
    for (int i = 1; i <= 10; ++i)
        recent.add(QStringLiteral("/site/p%1.T16").arg(i));
    recent.add(QStringLiteral("/site/p5.T16"));
    const QStringList expected{"/site/p5.T16", "/site/p10.T16", "/site/p9.T16", "/site/p8.T16",
                               "/site/p7.T16", "/site/p6.T16",  "/site/p4.T16", "/site/p3.T16"};
    EXPECT_EQ(recent.files(), expected);

    // A second list over the same store sees what the first one saved.
    RecentFiles again(store);
    again.load();
    EXPECT_EQ(again.files(), expected);
    // Both the removal and the clearing reach the store: a list loaded afterwards is empty.
    again.remove(QStringLiteral("/site/p9.T16"));
    again.clear();
    RecentFiles cleared(store);
    cleared.load();
    EXPECT_TRUE(cleared.files().isEmpty());

    // The menu shows only the file name, with an "&n" shortcut counted from 1. An ampersand in the
    // name is doubled so Qt shows it instead of taking it as a mnemonic.
    EXPECT_EQ(RecentFiles::menuText(0, QStringLiteral("/a/Rock & Roll.T16")), QStringLiteral("&1 Rock && Roll.T16"));
}

// Each test gets a real main window on screen with its settings sandboxed, help requests recorded
// and files kept in a temporary directory.
struct FileMenu : ::testing::Test {
    SettingsSandbox settings;
    RecordingHelpViewer viewer;
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;

    void SetUp() override
    {
        // Default startup options, so no port or file is given at start.
        window = std::make_unique<MainWindow>(StartupOptions{}, viewer);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // Runs before the window is destroyed, so a watcher left over from a test does not act
        // during teardown.
        cancelModalWatchers();
        window.reset();
    }
    // Writes a default preset that differs only in output 1's delay, so the file that was opened
    // can be told from the session's settings.
    QString writePreset(const char* name, int delayOfOutput1)
    {
        MatrixParameters params;
        ResetMatrixDefaults(params);
        params.delay[1] = std::uint16_t(delayOfOutput1);
        const QString path = dir.filePath(QString::fromLatin1(name));
        QString error;
        EXPECT_TRUE(PresetFile::writeFile(path, BuildMatrixImage(params, window->session().store.model), &error));
        return path;
    }
    // Types `path` into the save dialog on screen and confirms it.
    static void chooseFile(QWidget* modal, const QString& path)
    {
        // ASSERT works here because the helper returns void.
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Drops the selection of the file the dialog proposed, which would win over a typed name.
        dialog->selectFile(path);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
        auto* box = dialog->findChild<QDialogButtonBox*>();
        // The same helper serves open and save dialogs: it clicks Open if there is one, else Save.
        QPushButton* accept = box->button(QDialogButtonBox::Open);
        if (!accept)
            accept = box->button(QDialogButtonBox::Save);
        accept->click();
    }
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so a following contains or left check fails
        // instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList recentItems()
    {
        QMenu* menu = window->recentFilesMenu();
        // The menu's items are built when it is about to show, so the signal is emitted by hand.
        // Separators come out as "|".
        emit menu->aboutToShow();
        QStringList out;
        for (QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("|") : a->text());
        return out;
    }
};

TEST_F(FileMenu, AFileOpenedJoinsTheRecentFilesAndItsItemOpensItAgain)
{
    // An empty list still shows one disabled-looking placeholder item.
    EXPECT_EQ(recentItems(), QStringList{"No recent files"});
    const QString hall = writePreset("hall.T16", 1234);
    const QString stage = writePreset("stage.T16", 4321);
    window->findChild<PresetCommands*>()->operations().open(hall);
    window->findChild<PresetCommands*>()->operations().open(stage);
    // The file opened last comes first, and a separator divides the files from "Clear list".
    EXPECT_EQ(recentItems(), (QStringList{"&1 stage.T16", "&2 hall.T16", "|", "Clear list"}));
    EXPECT_EQ(window->session().store.params.delay[1], 4321);

    // The item of hall.T16 opens it without a dialog, and it moves to the top.
    window->recentFilesMenu()->actions().at(1)->trigger();
    EXPECT_EQ(window->session().store.params.delay[1], 1234);
    // The list keeps absolute paths, whatever path the file was opened with.
    EXPECT_EQ(window->recentFiles().files().first(), QFileInfo(hall).absoluteFilePath());

    // A file that is gone is said so and leaves the list; the settings stay as they were.
    ASSERT_TRUE(QFile::remove(stage));
    SeenMessage seen;
    whenModal([&](QWidget* m) { seen = takeMessage(m); });
    // Opened by path, as the menu item would, after the file was deleted.
    window->openRecentFile(QFileInfo(stage).absoluteFilePath());
    EXPECT_EQ(seen.title, QStringLiteral("Recent files"));
    EXPECT_TRUE(seen.text.contains(QStringLiteral("is no longer there"))) << seen.text.toStdString();
    EXPECT_EQ(window->recentFiles().files(), QStringList{QFileInfo(hall).absoluteFilePath()});
    EXPECT_EQ(window->session().store.params.delay[1], 1234);
}

TEST_F(FileMenu, ExportReportWritesAPdfOrSaysWhyNot)
{
    window->session().store.params.delay[1] = 500;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_TRUE(window->exportReportTo(pdf));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Checks the PDF header and counts page objects, so each page of the report is counted once.
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // A first run is a 4*4 configuration: the overview and four output pages.
    EXPECT_EQ(bytes.count("/Type /Page\n"), 5);

    SeenMessage seen;
    whenModal([&](QWidget* m) { seen = takeMessage(m); });
    // The parent folder does not exist, so the report cannot be written and a message box with the
    // same title explains why.
    EXPECT_FALSE(window->exportReportTo(dir.filePath(QStringLiteral("no-such-folder/report.pdf"))));
    EXPECT_EQ(seen.title, QStringLiteral("Export report"));
    EXPECT_TRUE(seen.text.contains(QStringLiteral("cannot be created"))) << seen.text.toStdString();
}

// A report that does not fit on the disk is not written at all: the older one stays as it was.
TEST_F(FileMenu, AnExportedReportThatDoesNotFitKeepsTheOlderReport)
{
    for (const char* name : {"kept.pdf", "kept.html"}) {
        const QString path = dir.filePath(QLatin1String(name));
        // 16 bytes repeated 20 times make a 320-byte old report. It is written before the size
        // limit applies.
        const QByteArray old = QByteArray("an older report\n").repeated(20);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(old), old.size());
        }
        SeenMessage seen;
        whenModal([&](QWidget* m) { seen = takeMessage(m); });
        bool written = true;
        {
            // The limit is scoped by the braces, so the file is read back below without it.
            // active() checks that the limit really took effect on this system.
            const FileSizeLimit disk(1000); // far less than a report
            ASSERT_TRUE(disk.active());
            written = window->exportReportTo(path);
        }
        EXPECT_FALSE(written) << name;
        EXPECT_EQ(seen.title, QStringLiteral("Export report"));
        // The message names the file that could not be written.
        EXPECT_TRUE(seen.text.contains(QLatin1String(name))) << seen.text.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old) << name;
    }
    // Hidden files are listed too, so a hidden temporary file beginning with "kept" would show
    // here.
    const QStringList left = QDir(dir.path()).entryList({QStringLiteral("kept*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList({"kept.html", "kept.pdf"})) << "no temporary file is left behind";
}

// The settings carry the name of the file they came from: the report shows it and Save As
// writes it, as the command-line tool's report does; New starts again with the default name.
TEST_F(FileMenu, TheReportAndSaveAsShowTheNameTheSettingsCarry)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    params.delay[1] = 77;
    MatrixImage image = BuildMatrixImage(params, window->session().store.model);
    // Overwrites the first 12 bytes of the image with the name, its last byte a space. The report
    // shows it without that space, and Save As must write the same 12 bytes back.
    std::copy_n("Client Hall ", 12, image.begin());
    const QString hall = dir.filePath(QStringLiteral("hall.T16"));
    QString error;
    ASSERT_TRUE(PresetFile::writeFile(hall, image, &error)) << error.toStdString();
    window->findChild<PresetCommands*>()->operations().open(hall);
    ASSERT_EQ(window->session().store.params.delay[1], 77);

    const QString report = dir.filePath(QStringLiteral("hall.html"));
    ASSERT_TRUE(window->exportReportTo(report));
    EXPECT_TRUE(readAll(report).contains("<td id=\"name\">Client Hall</td>"));

    const QString copy = dir.filePath(QStringLiteral("copy.T16"));
    whenModal([&](QWidget* m) { chooseFile(m, copy); });
    ASSERT_TRUE(window->findChild<PresetCommands*>()->operations().saveAs());
    EXPECT_EQ(readAll(copy).left(12), QByteArray("Client Hall "));

    // New drops the name the settings carried, so the next report shows "Preset".
    window->findChild<PresetCommands*>()->operations().newPreset();
    const QString fresh = dir.filePath(QStringLiteral("new.html"));
    ASSERT_TRUE(window->exportReportTo(fresh));
    EXPECT_TRUE(readAll(fresh).contains("<td id=\"name\">Preset</td>"));
}

// The compare window can be used while the (modal) editor is on screen: clicks reach it through
// its window, and what it takes lands in the settings the editor shows.
TEST_F(FileMenu, TheCompareWindowWorksBesideTheOpenEditor)
{
    const QString other = writePreset("other.T16", 500);
    EditorWindow* editor = window->ensureEditor();
    // Opening the editor puts it on screen as a modal window beside the main one.
    editor->openAt(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    ASSERT_TRUE(window->compareWithFile(other));
    CompareWindow* compare = window->compareWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(compare));
    ASSERT_TRUE(editor->isVisible());

    const auto click = [compare](QWidget* w) {
        // The click goes through the compare window's native window at the widget's centre, mapped
        // into the compare window's coordinates. It so takes the route a user's click takes past
        // the modal editor, which calling click() would not test.
        QTest::mouseClick(compare->windowHandle(), Qt::LeftButton, {}, w->mapTo(compare, w->rect().center()));
    };
    // The button has no accessor, so it is found by its text.
    QPushButton* tickAll = nullptr;
    for (QPushButton* b : compare->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Tick all shown"))
            tickAll = b;
    ASSERT_NE(tickAll, nullptr);
    click(tickAll);
    ASSERT_TRUE(compare->takeButton()->isEnabled()) << "the click on Tick all shown did not arrive";
    click(compare->takeButton());
    // 500 is the output 1 delay written into other.T16.
    EXPECT_EQ(window->session().store.params.delay[1], 500);
    EXPECT_TRUE(editor->isVisible());
    // The take was recorded on the editor's own undo stack.
    EXPECT_TRUE(editor->history().stack().canUndo());
    editor->close();
}

} // namespace
