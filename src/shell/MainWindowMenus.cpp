// The main window's actions, menus and tool bar, their texts, and the Options menu's
// configurations.
#include "shell/MainWindow.h"

#include "editor/widgets/EditHistory.h"
#include "editor/widgets/EditorWindow.h"
#include "editor/widgets/MatrixOverview.h"
#include "model/DeviceModel.h"
#include "model/PresetJson.h"
#include "shell/AboutDialog.h"
#include "shell/BannerDialog.h"
#include "shell/ComSetupDialog.h"
#include "shell/ConnectDialog.h"
#include "shell/LineMonitorWindow.h"
#include "shell/LockDialog.h"
#include "shell/SearchDialog.h"
#include "shell/ShellArtwork.h"
#include "shell/UnlockDialog.h"

#include <QActionGroup>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

namespace {
// Pairs an action with its menu text and tool-bar hint; buildActions and refreshTexts both read
// these.
struct ActionText {
    MainWindow::Action action;
    const char* menuText;
    const char* hint; // toolbar hint; empty for menu-only items
};
// The order here sets neither menu nor tool-bar order, because those add their actions explicitly.
constexpr ActionText kActionTexts[] = {
    {MainWindow::Action::New, "New", "New"},
    {MainWindow::Action::Open, "Open...", "Open"},
    {MainWindow::Action::Save, "Save...", "Save"},
    {MainWindow::Action::Memory, "Memory...", "Memory"},
    {MainWindow::Action::Exit, "Exit", "Exit"},
    {MainWindow::Action::ComSetup, "COM Setup...", ""},
    {MainWindow::Action::Search, "Search... ", ""},
    {MainWindow::Action::Connect, "Connect", "Connect"},
    {MainWindow::Action::Disconnect, "Disconnect", "Disconnect"},
    {MainWindow::Action::Lock, "Lock", ""},
    {MainWindow::Action::Unlock, "UnLock", ""},
    {MainWindow::Action::Content, "Content", ""},
    {MainWindow::Action::About, "About...", "About"},
};
} // namespace

// Maps configuration codes 3 to 11 onto action slots 0 to 8; any other code gives nullptr. For
// example, code 7 gives slot 4.
QAction* MainWindow::configurationAction(int code) const
{
    if (code < 3 || code > 11)
        return nullptr;
    return m_configurationActions[code - 3];
}

// Creates one action for each entry of kActionTexts and stores it under its Action key. It then
// adds icons, shortcuts and the handlers this window owns, and builds the nine checkable
// configuration actions.
void MainWindow::buildActions()
{
    for (const auto& t : kActionTexts) {
        auto* a = new QAction(QString::fromLatin1(t.menuText), this);
        // Only entries with a hint get a tool tip; buildToolBar later copies that tool tip into
        // the button's accessible name.
        if (*t.hint)
            a->setToolTip(QString::fromLatin1(t.hint));
        m_actions[t.action] = a;
    }
    using TI = ShellArtwork::ToolIcon;
    // Icons go only to the eight actions that buildToolBar places on the tool bar.
    const std::pair<Action, TI> icons[] = {
        {Action::New, TI::New},
        {Action::Open, TI::Open},
        {Action::Save, TI::Save},
        {Action::Connect, TI::Connect},
        {Action::Disconnect, TI::Disconnect},
        {Action::Memory, TI::Memory},
        {Action::About, TI::About},
        {Action::Exit, TI::Exit},
    };
    for (const auto& [a, icon] : icons)
        m_actions[a]->setIcon(ShellArtwork::toolIcon(icon));

    // Unlock starts disabled while Lock starts enabled.
    action(Action::Unlock)->setEnabled(false);
    // The usual keys of a desktop program's File menu; the menu texts stay as they are.
    action(Action::New)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    action(Action::Open)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    action(Action::Save)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    action(Action::Exit)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    m_handlers.on(action(Action::Exit), &QAction::triggered, [this] { close(); });
    m_handlers.on(action(Action::Connect), &QAction::triggered, [this] { onConnect(); });
    m_handlers.on(action(Action::Disconnect), &QAction::triggered, [this] { onDisconnect(); });
    m_handlers.on(action(Action::ComSetup), &QAction::triggered, [this] { onComSetup(); });
    m_handlers.on(action(Action::Search), &QAction::triggered, [this] { onSearch(); });
    m_handlers.on(action(Action::Lock), &QAction::triggered, [this] { onLock(); });
    m_handlers.on(action(Action::Unlock), &QAction::triggered, [this] { onUnlock(); });
    m_handlers.on(action(Action::Content), &QAction::triggered, [this] { showHelp(); });
    m_handlers.on(action(Action::About), &QAction::triggered, [this] { onAbout(); });
    // New, Open..., Save... and Memory... belong to the preset files and the memory window, which
    // connect to these actions themselves.

    m_configurationGroup = new QActionGroup(this);
    // With no exclusion the group does not uncheck the others; selectConfiguration sets every
    // check itself.
    m_configurationGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (int i = 0; i < 9; ++i) {
        // Codes 3..11 in order, each named as everywhere else (ConfigurationCodeText).
        const int code = 3 + i;
        auto* a = new QAction(ConfigurationCodeText(code), m_configurationGroup);
        a->setCheckable(true);
        a->setChecked(false);
        // The code is captured by value, so each action selects its own code.
        m_handlers.on(a, &QAction::triggered, [this, code] { selectConfiguration(code); });
        m_configurationActions[i] = a;
    }
}

// Builds the six menus. Each menu gets an object name that refreshTexts uses to find it again, so
// renaming one would leave its title untranslated.
void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(action(Action::New));
    file->addAction(action(Action::Open));
    m_recentMenu = file->addMenu(QStringLiteral("Recent files"));
    m_recentMenu->setObjectName(QStringLiteral("RecentFilesMenu"));
    // The recent files are filled in lazily, each time the submenu opens.
    m_handlers.on(m_recentMenu, &QMenu::aboutToShow, [this] { fillRecentFilesMenu(); });
    file->addAction(action(Action::Save));
    m_saveAs = file->addAction(QStringLiteral("Save As..."));
    m_saveAs->setObjectName(QStringLiteral("SaveAs"));
    // Save As uses Ctrl+Shift+S, next to Save's Ctrl+S.
    m_saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    m_exportReport = file->addAction(QStringLiteral("Export report..."));
    m_exportReport->setObjectName(QStringLiteral("ExportReport"));
    m_handlers.on(m_exportReport, &QAction::triggered, [this] { onExportReport(); });
    m_compare = file->addAction(QStringLiteral("Compare with..."));
    m_compare->setObjectName(QStringLiteral("CompareWith"));
    m_handlers.on(m_compare, &QAction::triggered, [this] { onCompareWith(); });
    file->addSeparator();
    file->addAction(action(Action::Memory));
    file->addSeparator();
    file->addAction(action(Action::Exit));

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    m_undo = edit->addAction(QStringLiteral("Undo"));
    m_undo->setObjectName(QStringLiteral("Undo"));
    m_undo->setShortcuts(QKeySequence::Undo);
    // Undo and Redo start disabled.
    m_undo->setEnabled(false);
    m_redo = edit->addAction(QStringLiteral("Redo"));
    m_redo->setObjectName(QStringLiteral("Redo"));
    // Redo answers to both Ctrl+Shift+Z and Ctrl+Y.
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    m_redo->setEnabled(false);
    // Undo and Redo act on the editor's history stack and are ignored during shutdown.
    m_handlers.on(m_undo, &QAction::triggered, [this] {
        if (!shuttingDown())
            ensureEditor()->history().stack().undo();
    });
    m_handlers.on(m_redo, &QAction::triggered, [this] {
        if (!shuttingDown())
            ensureEditor()->history().stack().redo();
    });

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    m_showLineMonitor = view->addAction(QStringLiteral("Line monitor"));
    m_showLineMonitor->setObjectName(QStringLiteral("ShowLineMonitor"));
    // The line monitor is only shown, raised and activated.
    m_handlers.on(m_showLineMonitor, &QAction::triggered, [this] {
        m_lineMonitor->show();
        m_lineMonitor->raise();
        m_lineMonitor->activateWindow();
    });

    QMenu* options = bar->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("OptionsMenu"));
    // The Options menu lists the configurations in code order, 3 to 11.
    for (auto* a : m_configurationActions)
        options->addAction(a);

    QMenu* tools = bar->addMenu(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("ToolsMenu"));
    tools->addAction(action(Action::ComSetup));
    tools->addAction(action(Action::Search));
    tools->addSeparator();
    tools->addAction(action(Action::Connect));
    tools->addAction(action(Action::Disconnect));
    tools->addSeparator();
    tools->addAction(action(Action::Lock));
    tools->addAction(action(Action::Unlock));
    tools->addSeparator();
    m_backUpUnit = tools->addAction(QStringLiteral("Back up unit..."));
    m_backUpUnit->setObjectName(QStringLiteral("BackUpUnit"));
    m_restoreUnit = tools->addAction(QStringLiteral("Restore unit..."));
    m_restoreUnit->setObjectName(QStringLiteral("RestoreUnit"));
    m_verify = tools->addAction(QStringLiteral("Verify with unit"));
    m_verify->setObjectName(QStringLiteral("VerifyWithUnit"));
    m_handlers.on(m_verify, &QAction::triggered, [this] {
        if (!shuttingDown())
            verifyWithUnit();
    });
    // Needs a connected unit. A path without ".t16b" gets it, so "unit" becomes "unit.t16b", while
    // "Unit.T16B" is kept, since the check ignores case.
    m_handlers.on(m_backUpUnit, &QAction::triggered, [this] {
        if (!unitConnectedForBackup())
            return;
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Back up unit"), QString(),
                                                          QStringLiteral("Unit backups (*.t16b)"));
        if (!path.isEmpty())
            backUpUnitTo(path.endsWith(QLatin1String(".t16b"), Qt::CaseInsensitive) ? path
                                                                                    : path + QStringLiteral(".t16b"));
    });
    // Needs a connected unit; the chosen backup is passed on unchanged.
    m_handlers.on(m_restoreUnit, &QAction::triggered, [this] {
        if (!unitConnectedForBackup())
            return;
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Restore unit"), QString(),
                                                          QStringLiteral("Unit backups (*.t16b)"));
        if (!path.isEmpty())
            restoreUnitFrom(path);
    });

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    help->addAction(action(Action::Content));
    help->addAction(action(Action::About));
}

// Builds a fixed, icon-only tool bar. Separators before Connect, Memory and About split it into
// New/Open/Save, Connect/Disconnect, Memory and About/Exit.
void MainWindow::buildToolBar()
{
    m_toolBar = addToolBar(QStringLiteral("Tools"));
    m_toolBar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    const Action order[] = {Action::New,        Action::Open,   Action::Save,  Action::Connect,
                            Action::Disconnect, Action::Memory, Action::About, Action::Exit};
    for (Action a : order) {
        if (a == Action::Connect || a == Action::Memory || a == Action::About)
            m_toolBar->addSeparator();
        m_toolBar->addAction(action(a));
        // The buttons show no text, so the tool tip also serves as their accessible name.
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action(a))))
            button->setAccessibleName(action(a)->toolTip());
    }
}

// Selects the model for a code and stores it both in the session and in the configuration. It then
// checks only the action whose code equals model.code, rebuilds the overview if it exists and
// announces the change. The model's own code is used throughout, so the checks follow the model
// rather than the requested code, and if no code matches, all nine are unchecked.
void MainWindow::selectConfiguration(int code)
{
    const DeviceModel model = DeviceModel::fromCode(code);
    m_session.store.model = model;
    m_configuration.storeModel(model.code);
    for (int i = 0; i < 9; ++i)
        m_configurationActions[i]->setChecked(3 + i == model.code);
    if (m_overview)
        m_overview->rebuild();
    emit configurationChanged(model.code);
}

// Sets the action texts, hints and accessible names again from kActionTexts, and the menu titles
// by object name. It then refreshes the online indicator, each dialog and the overview if it
// exists.
void MainWindow::refreshTexts()
{
    for (const auto& t : kActionTexts) {
        QAction* a = action(t.action);
        a->setText(QString::fromLatin1(t.menuText));
        if (*t.hint) {
            a->setToolTip(QString::fromLatin1(t.hint));
            if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(a)))
                button->setAccessibleName(QString::fromLatin1(t.hint));
        }
    }
    // The menus are matched by the object names that buildMenus set.
    static const std::pair<const char*, const char*> kMenuTitles[] = {
        {"FileMenu", "File"},       {"EditMenu", "Edit"},   {"ViewMenu", "View"},
        {"OptionsMenu", "Options"}, {"ToolsMenu", "Tools"}, {"HelpMenu", "Help"}};
    for (QAction* top : menuBar()->actions()) {
        // Menu-bar entries without a menu are skipped.
        if (!top->menu())
            continue;
        for (const auto& [name, title] : kMenuTitles)
            if (top->menu()->objectName() == QLatin1String(name))
                top->setText(QString::fromLatin1(title));
    }
    // "ONLINE" is shown only while OnlineIndicator is set; any other value shows "OFFLINE".
    m_onlineText->setText(m_session.link.OnlineIndicator == kSet ? QStringLiteral("ONLINE")
                                                                 : QStringLiteral("OFFLINE"));
    m_comSetupDialog->refreshTexts();
    m_searchDialog->refreshTexts();
    m_connectDialog->refreshTexts();
    m_aboutDialog->refreshTexts();
    m_bannerDialog->refreshTexts();
    m_lockDialog->refreshTexts();
    m_unlockDialog->refreshTexts();
    if (m_overview)
        m_overview->refreshTexts();
}
