// Start-up, configuration, menus, toolbar, status bar, layout timer, help, hot keys and About,
// without a unit.
#include "editor/widgets/EditorWindow.h"
#include "shell/AboutDialog.h"
#include "shell/BannerDialog.h"
#include "shell/ConnectDialog.h"
#include "shell/HelpCommand.h"
#include "shell/LockDialog.h"
#include "shell/MainWindow.h"
#include "shell/ManualWindow.h"
#include "shell/OnlineLed.h"
#include "shell/UnlockDialog.h"
#include "support/Deadline.h"
#include "support/ShellTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Unlike the designer tests there is no unit behind this window; each test calls start itself
// after arranging the settings or files the constructor reads.
struct MainWindowStartup : ::testing::Test {
    SettingsSandbox settings;
    RecordingHelpViewer viewer;
    std::unique_ptr<MainWindow> window;

    void TearDown() override
    {
        cancelModalWatchers();
        window.reset();
    }
    // The window is built and shown here rather than in SetUp, so a test can write stored settings
    // or change the working directory first; the ASSERT only leaves this helper.
    void start(StartupOptions options = {})
    {
        window = std::make_unique<MainWindow>(options, viewer);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Collects the item texts of every top-level menu with the given title, writing separators as
    // "|" so a whole menu compares as one list; an unknown title gives an empty list.
    QStringList menuItems(const QString& title)
    {
        QStringList out;
        for (QAction* top : window->menuBar()->actions()) {
            if (top->text() != title)
                continue;
            for (QAction* a : top->menu()->actions())
                out << (a->isSeparator() ? QStringLiteral("|") : a->text());
        }
        return out;
    }
};

TEST_F(MainWindowStartup, FirstRunUses4x4AndPort1AndLeavesTheKeysWritten)
{
    // The sandbox starts with no user settings file, so this is a true first run.
    ASSERT_FALSE(QFile::exists(settings.userFile()));
    start();
    const DeviceModel& m = window->session().store.model;
    EXPECT_EQ(m.code, 3);
    EXPECT_EQ(m.inputs, 4);
    EXPECT_EQ(m.outputs, 4);
    EXPECT_EQ(window->ports().portNumber(), 1);
    // Both defaults are written to the settings at start, not only used: code 3 under FORM_COUNT
    // and port 1 under PATH/RS232.
    EXPECT_EQ(SettingsSandbox::value("FORM_COUNT/FORM_COUNT").toInt(), 3);
    EXPECT_EQ(SettingsSandbox::value("PATH/RS232").toInt(), 1);
    // No configuration carries a check mark at start-up.
    for (int code = 3; code <= 11; ++code)
        EXPECT_FALSE(window->configurationAction(code)->isChecked()) << code;
}

// One stored FORM_COUNT value, the configuration code the window must start with, and the value it
// must leave stored.
struct StoredModelCase {
    QVariant stored;
    int started;
    int writtenBack;
};

class StoredModel : public MainWindowStartup, public ::testing::WithParamInterface<StoredModelCase> {};

TEST_P(StoredModel, StartsWithTheLimitedCodeAndWritesItBack)
{
    SettingsSandbox::setValue("FORM_COUNT/FORM_COUNT", GetParam().stored);
    start();
    EXPECT_EQ(window->session().store.model.code, GetParam().started);
    EXPECT_EQ(SettingsSandbox::value("FORM_COUNT/FORM_COUNT").toInt(), GetParam().writtenBack);
}

// Codes below 3 and the non-number "x" fall back to 3, 15 is cut down to the largest code 11, and
// 7 and 11 pass through; each result is written back.
INSTANTIATE_TEST_SUITE_P(Codes, StoredModel,
                         ::testing::Values(StoredModelCase{0, 3, 3}, StoredModelCase{1, 3, 3}, StoredModelCase{2, 3, 3},
                                           StoredModelCase{7, 7, 7}, StoredModelCase{11, 11, 11},
                                           StoredModelCase{15, 11, 11}, StoredModelCase{QStringLiteral("x"), 3, 3}));

// The stored 15 ends up as code 11, the last Options item, whose text is 16*16, so both sides are
// 16.
TEST_F(MainWindowStartup, StoredFifteenStartsAs16x16)
{
    SettingsSandbox::setValue("FORM_COUNT/FORM_COUNT", 15);
    start();
    EXPECT_EQ(window->session().store.model.inputs, 16);
    EXPECT_EQ(window->session().store.model.outputs, 16);
}

// The Options items in menu order map to codes 3 to 11, so 8*4, the fourth item, is code 6;
// choosing it checks it alone, updates the model and writes the code at once.
TEST_F(MainWindowStartup, OptionsItemChecksOnlyItselfAndIsStoredAtOnce)
{
    start();
    QSignalSpy changed(window.get(), &MainWindow::configurationChanged);
    actionByText(window.get(), QStringLiteral("8*4"))->trigger();
    EXPECT_EQ(window->session().store.model.code, 6);
    EXPECT_EQ(window->session().store.model.inputs, 8);
    EXPECT_EQ(window->session().store.model.outputs, 4);
    EXPECT_EQ(SettingsSandbox::value("FORM_COUNT/FORM_COUNT").toInt(), 6);
    for (int code = 3; code <= 11; ++code)
        EXPECT_EQ(window->configurationAction(code)->isChecked(), code == 6) << code;

    actionByText(window.get(), QStringLiteral("16*16"))->trigger();
    actionByText(window.get(), QStringLiteral("16*16"))->trigger(); // choosing it again keeps it checked
    for (int code = 3; code <= 11; ++code)
        EXPECT_EQ(window->configurationAction(code)->isChecked(), code == 11) << code;
    EXPECT_EQ(SettingsSandbox::value("FORM_COUNT/FORM_COUNT").toInt(), 11);
    // At least two change signals are required, since the test leaves open whether reselecting the
    // checked item emits again; the last one must carry 11.
    ASSERT_GE(changed.count(), 2);
    EXPECT_EQ(changed.last().at(0).toInt(), 11);
}

TEST_F(MainWindowStartup, MenusToolbarAndStatusBarCarryTheirTexts)
{
    start();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TOLVAN Desinger V1.0A"));
    QStringList titles;
    for (QAction* a : window->menuBar()->actions())
        titles << a->text();
    // Edit and the new items join the original menus; the original texts stay as they were.
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Options", "Tools", "Help"}));
    // The original items keep their texts; Save As, the recent files and the report join them.
    EXPECT_EQ(menuItems("File"), (QStringList{"New", "Open...", "Recent files", "Save...", "Save As...", "|",
                                              "Export report...", "Compare with...", "|", "Memory...", "|", "Exit"}));
    // Menu text paired with its expected shortcut; each action is looked up by text and compared.
    const std::pair<const char*, QKeySequence> keys[] = {
        {"New", QKeySequence(Qt::CTRL | Qt::Key_N)},     {"Open...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Save...", QKeySequence(Qt::CTRL | Qt::Key_S)}, {"Save As...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Exit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const auto& [text, key] : keys)
        EXPECT_EQ(actionByText(window.get(), QString::fromLatin1(text))->shortcut(), key) << text;
    EXPECT_EQ(menuItems("Edit"), (QStringList{"Undo", "Redo"}));
    EXPECT_EQ(window->undoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(window->redoAction()->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                                                      QKeySequence(Qt::CTRL | Qt::Key_Y)}));
    EXPECT_EQ(menuItems("Options"), (QStringList{"4*4", "4*8", "4*16", "8*4", "8*8", "8*16", "16*4", "16*8", "16*16"}));
    // The unit backup items follow the original ones.
    EXPECT_EQ(menuItems("Tools"),
              (QStringList{"COM Setup...", "Search... ", "|", "Connect", "Disconnect", "|", "Lock", "UnLock", "|",
                           "Back up unit...", "Restore unit...", "Verify with unit"}));
    EXPECT_EQ(menuItems("Help"), (QStringList{"Content", "About..."}));
    EXPECT_TRUE(actionByText(window.get(), "Lock")->isEnabled());
    EXPECT_FALSE(actionByText(window.get(), "UnLock")->isEnabled());

    // Each toolbar entry must be a tool button with an icon whose accessible name equals its
    // action's tooltip; separators are recorded as "|" so the order is checked as one list.
    auto* bar = window->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    QStringList hints;
    for (QAction* a : bar->actions()) {
        if (a->isSeparator()) {
            hints << QStringLiteral("|");
            continue;
        }
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->accessibleName(), a->toolTip());
        EXPECT_FALSE(button->icon().isNull());
        hints << a->toolTip();
    }
    EXPECT_EQ(hints,
              (QStringList{"New", "Open", "Save", "|", "Connect", "Disconnect", "|", "Memory", "|", "About", "Exit"}));

    // The status bar starts offline: the text, the LED at 0, progress at 0 on a gauge running 0 to
    // 100, and the lock picture hidden.
    EXPECT_EQ(window->onlineText(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(window->onlineLed()->value(), 0);
    EXPECT_EQ(window->progress(), 0);
    auto* gauge = window->findChild<QProgressBar*>(QStringLiteral("progst1"));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->minimum(), 0);
    EXPECT_EQ(gauge->maximum(), 100);
    EXPECT_FALSE(window->lockPicture()->isVisible());
    // Only the main window is on screen.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_TRUE(w == window.get() || !w->isVisible()) << w->objectName().toStdString();
}

TEST_F(MainWindowStartup, ToolbarButtonDoesWhatItsMenuItemDoes)
{
    start();
    auto* bar = window->findChild<QToolBar*>();
    // The About toolbar button is found by name and must open the same fixed-size modal as the
    // Help item; the watcher rejects it so the click returns.
    auto* aboutButton = byName<QToolButton>(bar, QStringLiteral("About"));
    ASSERT_NE(aboutButton, nullptr);
    QString caption;
    QSize size;
    whenModal([&](QWidget* modal) {
        caption = modal->windowTitle();
        size = modal->size();
        static_cast<QDialog*>(modal)->reject();
    });
    aboutButton->click();
    EXPECT_EQ(caption, QStringLiteral("About"));
    EXPECT_EQ(size, QSize(311, 174));
}

TEST_F(MainWindowStartup, AboutBoxTexts)
{
    start();
    AboutDialog* about = window->aboutDialog();
    QString okText;
    bool okFound = false;
    // OK is found by name, its text read and then clicked; okFound stays false if the box has no
    // such button, and the test fails on it.
    whenModal([&](QWidget* modal) {
        auto* ok = byName<QAbstractButton>(modal, QStringLiteral("OK"));
        okFound = ok != nullptr;
        if (ok) {
            okText = ok->text();
            ok->click();
        }
    });
    actionByText(window.get(), QStringLiteral("About..."))->trigger();
    EXPECT_TRUE(okFound);
    EXPECT_EQ(okText, QStringLiteral("OK"));
    // The dialog object outlives its closing, so its texts are read afterwards and it must be
    // hidden again.
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(about->titleText(), QStringLiteral("TOLVAN Desinger"));
    EXPECT_EQ(about->versionText(), QStringLiteral("Version:1.0A"));
    EXPECT_EQ(about->revisionText(), QStringLiteral("Rev. 06061901"));
    EXPECT_EQ(about->dateText(), QStringLiteral("2006-06"));
    EXPECT_FALSE(about->isVisible());
}

TEST_F(MainWindowStartup, LayoutTimerKeepsThePanelAtWindowSizeLess20By120)
{
    start();
    // Worked example: 900 by 650 gives 880 by 530, and 1200 by 800 gives 1180 by 680; Eventually
    // polls because the layout timer, not the resize itself, resizes the panel.
    window->resize(900, 650);
    ASSERT_TRUE(Eventually([&] { return window->layoutPanel()->size() == QSize(880, 530); }));
    window->resize(1200, 800);
    ASSERT_TRUE(Eventually([&] { return window->layoutPanel()->size() == QSize(1180, 680); }));
    // The panel stays inside the client area.
    const QRect client = window->centralWidget()->rect();
    EXPECT_TRUE(client.contains(window->layoutPanel()->geometry()));
}

// One help scenario: where the help file lies, whether the viewer can be used, what the Content
// item must hand over, and whether it warns.
struct HelpCase {
    bool inWorkingDir;
    bool inInstallDir;
    bool viewerAvailable;
    const char* expectFrom; // "work", "install" or "" (nothing handed over)
    bool expectWarning;
    bool manualThere = false; // the designer's own manual, shown where the help file is missing
};

class HelpContent : public MainWindowStartup, public ::testing::WithParamInterface<HelpCase> {};

TEST_P(HelpContent, HandsTheRightFileOrWarns)
{
    const HelpCase c = GetParam();
    QTemporaryDir work, install;
    // Writes a stub help file under the name HelpCommand gives, in the directory passed; the
    // ASSERT only leaves the lambda.
    auto place = [](const QTemporaryDir& d) {
        QFile f(d.filePath(HelpCommand::fileName()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("help");
    };
    if (c.inWorkingDir)
        place(work);
    if (c.inInstallDir)
        place(install);
    SettingsSandbox::setValue("PATH/installpath", install.path());
    viewer.available = c.viewerAvailable;
    const QString before = QDir::currentPath();
    // The working directory is switched before start so the window sees it, and restored only
    // after the Content item has run.
    QDir::setCurrent(work.path());
    start();
    QTemporaryDir manualDir;
    const QString manual = manualDir.filePath(QStringLiteral("index.html"));
    if (c.manualThere) {
        QFile f(manual);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html><body><h1>Operator's manual</h1></body></html>");
    }
    // An empty manual path stands for no manual, so only the manualThere cases can fall back to
    // one.
    window->setManualPath(c.manualThere ? manual : QString());

    SeenMessage seen;
    bool sawBox = false;
    // A watcher is set only where a warning is expected; sawBox then shows the box really came.
    if (c.expectWarning) {
        whenModal([&](QWidget* m) {
            sawBox = true;
            seen = takeMessage(m);
        });
    }
    actionByText(window.get(), QStringLiteral("Content"))->trigger();
    QApplication::processEvents();
    QDir::setCurrent(before);

    if (*c.expectFrom == 0) {
        EXPECT_TRUE(viewer.shown.isEmpty());
    } else {
        ASSERT_EQ(viewer.shown.size(), 1);
        const QString dir = QString::fromLatin1(c.expectFrom) == "work" ? work.path() : install.path();
        // Directories are compared in canonical form so a symbolic link in the temporary path does
        // not make the same directory look different.
        EXPECT_EQ(QFileInfo(viewer.shown[0]).canonicalPath(), QFileInfo(dir).canonicalFilePath());
    }
    EXPECT_EQ(sawBox, c.expectWarning);
    const bool manualShown = window->manualWindow() && window->manualWindow()->isVisible();
    // The manual window shows only where no help file was handed over, the viewer is available and
    // a manual exists; with a help file in the working directory the manual stays closed.
    EXPECT_EQ(manualShown, c.manualThere && *c.expectFrom == 0 && c.viewerAvailable);
    if (manualShown) {
        EXPECT_EQ(window->manualWindow()->browser()->source(), QUrl::fromLocalFile(manual));
        EXPECT_TRUE(window->manualWindow()->browser()->toPlainText().contains(QStringLiteral("Operator's manual")));
    }
    if (c.expectWarning) {
        EXPECT_EQ(seen.title, QStringLiteral("TOLVAN Designer"));
        EXPECT_EQ(seen.text, QStringLiteral("Can not open TOLVAN_designer_V10A.chm."));
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
    }
}

// Cases: both files, work wins; install only; work only; none, warning; viewer unavailable,
// nothing and no warning; none with a manual, the manual instead of the warning; work file with a
// manual, work.
INSTANTIATE_TEST_SUITE_P(
    Files, HelpContent,
    ::testing::Values(HelpCase{true, true, true, "work", false}, HelpCase{false, true, true, "install", false},
                      HelpCase{true, false, true, "work", false}, HelpCase{false, false, true, "", true},
                      HelpCase{true, true, false, "", false}, HelpCase{false, false, true, "", false, true},
                      HelpCase{true, false, true, "work", false, true}));

TEST_F(MainWindowStartup, BannerHotKeyWorksOnlyWhileTheConnectDialogIsOnScreen)
{
    start();
    // Ctrl+Shift+Alt+0 is the banner hot key; watchBanner arms a watcher passed the connect
    // dialog, which notes the banner dialog if it appears and closes it.
    const QKeyCombination hotKey(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, Qt::Key_0);
    bool bannerOpened = false;
    auto watchBanner = [&] {
        whenModal(
            [&](QWidget* modal) {
                if (modal == window->bannerDialog()) {
                    bannerOpened = true;
                    window->bannerDialog()->reject();
                }
            },
            window->connectDialog());
    };

    // Connect dialog closed: nothing.
    watchBanner();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // With only the main window active the key must not open the banner.
    QTest::keyClick(window.get(), hotKey.key(), hotKey.keyboardModifiers());
    QTest::qWait(100);
    EXPECT_FALSE(bannerOpened);

    // Connect dialog on screen, as Tools > Connect shows it.
    ConnectDialog* connect = window->connectDialog();
    whenModal([&](QWidget* modal) {
        ASSERT_EQ(modal, connect);
        // The hot key is the dialog's own shortcut: it acts once the dialog is the active window.
        // On a loaded machine the main window's earlier activation can arrive after the dialog's
        // and take it back, so the dialog is activated until the application says it is active.
        EXPECT_TRUE(Eventually([&] {
            if (QApplication::activeWindow() != modal)
                modal->activateWindow();
            return QApplication::activeWindow() == modal;
        }));
        watchBanner();
        QTest::keyClick(modal, hotKey.key(), hotKey.keyboardModifiers());
        connect->reject();
    });
    // exec blocks until the watcher above has activated the dialog, sent the key and rejected it.
    connect->exec();
    EXPECT_TRUE(bannerOpened);
}

TEST_F(MainWindowStartup, LimiterHoldKeyReachesTheEditorOnlyWhileItIsVisible)
{
    start();
    EditorWindow* editor = window->ensureEditor();
    ASSERT_NE(editor, nullptr);
    const auto mods = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    // The same three modifiers with L, sent to the main window while the editor is hidden, must
    // not reveal the hold row.
    QTest::keyClick(window.get(), Qt::Key_L, mods);
    EXPECT_FALSE(editor->holdRowRevealed());

    // Opening the editor at (0, 0) and making it active lets the key reach it, and then the hold
    // row is revealed.
    editor->openAt(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    QTest::keyClick(editor, Qt::Key_L, mods);
    EXPECT_TRUE(editor->holdRowRevealed());
    editor->reject();
}

TEST_F(MainWindowStartup, ConnectDialogControlsAndSizes)
{
    start();
    ConnectDialog* d = window->connectDialog();
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Connect"));
    // The dialog and its group box have fixed widths, checked after processEvents lets the layout
    // settle.
    EXPECT_EQ(d->width(), 395);
    auto* group = d->findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->width(), 374);
    auto* address = byName<QSpinBox>(d, QStringLiteral("Address"));
    ASSERT_NE(address, nullptr);
    // Address runs 1 to 255 and starts at 1; a changed value reaches the link at once, as
    // addressBox returning 42 shows.
    EXPECT_EQ(address->minimum(), 1);
    EXPECT_EQ(address->maximum(), 255);
    EXPECT_EQ(address->value(), 1);
    for (const char* caption : {"Connect", "Disconnect", "Quick Connect", "Cancel"}) {
        auto* b = byName<QAbstractButton>(d, QString::fromLatin1(caption));
        ASSERT_NE(b, nullptr) << caption;
        EXPECT_EQ(b->text(), QString::fromLatin1(caption));
        // Nothing is cut off at the fixed width.
        EXPECT_GE(b->width(), b->sizeHint().width()) << caption;
    }
    address->setValue(42);
    EXPECT_EQ(window->link().addressBox(), 42);
    d->reject();
}

TEST_F(MainWindowStartup, LockDialogShapeFollowsTheConfigurationAndKeepsTheLevel)
{
    start();
    LockDialog* d = window->lockDialog();
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(d->height(), 140); // 4*4: no level choices
    auto* change = byName<QRadioButton>(d, QStringLiteral("Change"));
    ASSERT_NE(change, nullptr);
    EXPECT_FALSE(change->isVisible());
    // Change is the level checked by default, even in the 4*4 shape where it is hidden.
    EXPECT_TRUE(change->isChecked());
    d->reject();

    // Code 11, the 16*16 configuration, makes the dialog 210 high and shows the four level
    // choices.
    window->selectConfiguration(11);
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(d->height(), 210);
    EXPECT_TRUE(change->isVisible());
    QStringList levels;
    for (auto* r : d->findChildren<QRadioButton*>())
        levels << r->text();
    EXPECT_EQ(levels, (QStringList{"Change", "Change+View", "Change+Mute", "Everthing "}));
    byName<QRadioButton>(d, QStringLiteral("Change+Mute"))->setChecked(true);
    auto* password = byName<QLineEdit>(d, QStringLiteral("Password"));
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->maxLength(), 4);
    QTest::keyClicks(password, QStringLiteral("ab"));
    d->reject();

    // Reopening keeps the chosen level but empties the typed password, as the next checks show.
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(password->text(), QString()); // emptied on every show
    EXPECT_EQ(d->selectedLevel(), LockProcedures::Level::ChangeMute);
    d->reject();
}

TEST_F(MainWindowStartup, PasswordBoxDropsNonAsciiOnceItHoldsTwoCharacters)
{
    start();
    LockDialog* d = window->lockDialog();
    d->show();
    auto* password = byName<QLineEdit>(d, QStringLiteral("Password"));
    ASSERT_NE(password, nullptr);
    // A lone non-ASCII character survives setText; in the three-character text it is removed,
    // leaving ab.
    password->setText(QString(QChar(0xE9)));
    EXPECT_EQ(password->text(), QString(QChar(0xE9))); // a single character is left alone
    password->setText(QStringLiteral("a") + QChar(0xE9) + QStringLiteral("b"));
    EXPECT_EQ(password->text(), QStringLiteral("ab"));
    d->reject();
}

// The Lock and Unlock dialogs' password boxes follow the same rules.
TEST_F(MainWindowStartup, TheLockAndUnlockPasswordBoxesTakeTheSameText)
{
    start();
    // Both dialogs run through the same checks; the object name tags each failure with the dialog
    // it came from.
    for (QDialog* d : {static_cast<QDialog*>(window->lockDialog()), static_cast<QDialog*>(window->unlockDialog())}) {
        const std::string which = d->objectName().toStdString();
        d->show();
        auto* password = byName<QLineEdit>(d, QStringLiteral("Password"));
        ASSERT_NE(password, nullptr) << which;
        EXPECT_EQ(password->objectName(), QStringLiteral("Edit1")) << which;
        EXPECT_EQ(password->maxLength(), 4) << which;
        bool labelled = false;
        for (QLabel* label : d->findChildren<QLabel*>())
            labelled = labelled || (label->buddy() == password && label->text() == QStringLiteral("Password:"));
        EXPECT_TRUE(labelled) << which;
        // A typed key event carrying a non-ASCII character is refused even in an empty box, unlike
        // setText with a single character.
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0xE9)));
        QApplication::sendEvent(password, &typed);
        EXPECT_EQ(password->text(), QString()) << which << ": the unit cannot receive it";
        password->setText(QStringLiteral("a") + QChar(0xE9) + QStringLiteral("b"));
        EXPECT_EQ(password->text(), QStringLiteral("ab")) << which;
        // Six characters are cut to the four the box allows.
        password->setText(QStringLiteral("abcdef"));
        EXPECT_EQ(password->text(), QStringLiteral("abcd")) << which;
        d->reject();
    }
}

TEST_F(MainWindowStartup, BannerDialogPresetsAndLimits)
{
    start();
    BannerDialog* d = window->bannerDialog();
    auto* line1 = byName<QLineEdit>(d, QStringLiteral("Banner line 1"));
    auto* line2 = byName<QLineEdit>(d, QStringLiteral("Banner line 2"));
    ASSERT_NE(line1, nullptr);
    ASSERT_NE(line2, nullptr);
    // Both banner lines start with padded preset texts and accept at most 23 characters each; the
    // progress starts at 0.
    EXPECT_EQ(line1->text(), QStringLiteral("    PROFESSIONAL     "));
    EXPECT_EQ(line2->text(), QStringLiteral("   DSP AMPLIFIER   "));
    EXPECT_EQ(line1->maxLength(), 23);
    EXPECT_EQ(line2->maxLength(), 23);
    EXPECT_NE(byName<QAbstractButton>(d, QStringLiteral("SEND")), nullptr);
    EXPECT_NE(byName<QAbstractButton>(d, QStringLiteral("OK")), nullptr);
    EXPECT_EQ(d->progress(), 0);
}

} // namespace
