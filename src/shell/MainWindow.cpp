#include "shell/MainWindow.h"

#include "editor/MatrixEdits.h"
#include "editor/widgets/EditHistory.h"
#include "editor/widgets/EditorWindow.h"
#include "editor/widgets/MatrixOverview.h"
#include "model/DeviceModel.h"
#include "model/MatrixImageCodec.h"
#include "model/PresetJson.h"
#include "platform/BytePort.h"
#include "platform/gui/HelpViewer.h"
#include "programs/PresetFile.h"
#include "programs/SafeSave.h"
#include "programs/UnitBackup.h"
#include "programs/widgets/MemoryWindow.h"
#include "programs/widgets/PresetCommands.h"
#include "programs/widgets/ProgramNameDialog.h"
#include "report/SettingsReport.h"
#include "shell/AboutDialog.h"
#include "shell/BannerDialog.h"
#include "shell/ComSetupDialog.h"
#include "shell/CompareWindow.h"
#include "shell/ConnectDialog.h"
#include "shell/LineMonitorWindow.h"
#include "shell/LockDialog.h"
#include "shell/ManualWindow.h"
#include "shell/OnlineLed.h"
#include "shell/SearchDialog.h"
#include "shell/ShellArtwork.h"
#include "shell/ShellLogging.h"
#include "shell/UnitBackupDialog.h"
#include "shell/UnlockDialog.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;

struct ConfigurationItem {
    const char* text;
    int code;
};
constexpr ConfigurationItem kConfigurations[9] = {
    {"4*4", 3}, {"4*8", 4}, {"4*16", 5}, {"8*4", 6}, {"8*8", 7}, {"8*16", 8}, {"16*4", 9}, {"16*8", 10}, {"16*16", 11},
};

struct ActionText {
    MainWindow::Action action;
    const char* menuText;
    const char* hint; // toolbar hint; empty for menu-only items
};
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

MainWindow::MainWindow(const StartupOptions& options, HelpViewer& helpViewer, QWidget* parent)
    : QMainWindow(parent), m_options(options), m_session(m_pump,
                                                         [this](LinkState& link) {
                                                             auto writer = std::make_unique<PacedWriter>(link);
                                                             m_writer = writer.get();
                                                             return writer;
                                                         }),
      m_configuration(m_settings), m_link(m_session, m_ports), m_programs(m_session), m_search(m_session, m_ports),
      m_banner(m_session), m_lockProcedures(m_session), m_help(helpViewer)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("TOLVAN Desinger V1.0A"));
    setWindowIcon(ShellArtwork::applicationIcon());
    resize(kDefaultWidth, kDefaultHeight);
    setMinimumSize(720, 520);

    // Creation: the records and counters start cleared; the port number comes from the settings.
    m_session.clearAtStart();
    m_ports.load();
    applyStartupPort();

    m_link.setSettingsUpload([this] {
        const bool applied = m_programs.readUnitSettings();
        if (applied)
            parametersReplaced();
        // The unit says what it is; the editor shows the configuration chosen under Options.
        const int unitModel = m_session.link.UnitModel;
        if (unitModel != 0 && unitModel != m_session.store.model.code)
            unitConfigurationFound(unitModel);
        return applied;
    });
    m_session.addObserver(&m_status);
    m_session.addObserver(this);
    // From the start, shown or not: the monitor can show what went over the line before it opened.
    m_lineMonitor = new LineMonitorWindow(m_session, this);

    buildActions();
    buildMenus();
    buildToolBar();
    buildClientArea();
    buildStatusBar();
    buildDialogs();
    buildEditor();

    m_manualPath = ManualWindow::findManual();

    m_handlers.on(&m_layoutTimer, &QTimer::timeout, [this] { layoutTick(); });
    m_layoutTimer.start(50);
    m_handlers.on(&m_linkStatusTimer, &QTimer::timeout, [this] { m_link.statusTick(); });
    m_linkStatusTimer.start(50);
    m_shutdownTimer.setInterval(20);
    m_handlers.on(&m_shutdownTimer, &QTimer::timeout, [this] { continueShutdown(); });

    // A file given on the command line opens once the window is up, as File > Open would open it.
    if (!m_options.presetPath.isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (!shuttingDown())
                m_presetCommands->operations().open(m_options.presetPath);
        });
}

MainWindow::~MainWindow()
{
    // Before anything else: the hide that destruction brings moves the focus and may raise
    // signals of the controls, which must not reach a handler of this window any more.
    m_handlers.cut();
    m_session.removeObserver(this);
    m_session.removeObserver(&m_status);
    // Every window below reads the session, which goes before QObject's own clean-up of children.
    // The compare window takes values through the editor's edits: it goes before the editor.
    delete m_compareWindow;
    delete m_lineMonitor;
    setEditorWindow(nullptr, {});
    delete m_editorWindow;
    delete m_overview;
    // The dialogs observe procedures owned here; they go first.
    delete m_connectDialog;
    delete m_comSetupDialog;
    delete m_searchDialog;
    delete m_bannerDialog;
    delete m_lockDialog;
    delete m_unlockDialog;
    delete m_aboutDialog;
    delete m_unitBackupDialog;
    delete m_presetCommands;
    delete m_memoryWindow;
    m_search.setObserver(nullptr);
    m_banner.setObserver(nullptr);
    // The session's writer finishes what it was handed (the disconnect frames) as it goes.
}

QAction* MainWindow::configurationAction(int code) const
{
    if (code < 3 || code > 11)
        return nullptr;
    return m_configurationActions[code - 3];
}

void MainWindow::buildActions()
{
    for (const auto& t : kActionTexts) {
        auto* a = new QAction(QString::fromLatin1(t.menuText), this);
        if (*t.hint)
            a->setToolTip(QString::fromLatin1(t.hint));
        m_actions[t.action] = a;
    }
    using TI = ShellArtwork::ToolIcon;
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
    m_configurationGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    for (int i = 0; i < 9; ++i) {
        auto* a = new QAction(QString::fromLatin1(kConfigurations[i].text), m_configurationGroup);
        a->setCheckable(true);
        a->setChecked(false);
        const int code = kConfigurations[i].code;
        m_handlers.on(a, &QAction::triggered, [this, code] { selectConfiguration(code); });
        m_configurationActions[i] = a;
    }
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(action(Action::New));
    file->addAction(action(Action::Open));
    m_recentMenu = file->addMenu(QStringLiteral("Recent files"));
    m_recentMenu->setObjectName(QStringLiteral("RecentFilesMenu"));
    m_handlers.on(m_recentMenu, &QMenu::aboutToShow, [this] { fillRecentFilesMenu(); });
    file->addAction(action(Action::Save));
    m_saveAs = file->addAction(QStringLiteral("Save As..."));
    m_saveAs->setObjectName(QStringLiteral("SaveAs"));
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
    m_undo->setEnabled(false);
    m_redo = edit->addAction(QStringLiteral("Redo"));
    m_redo->setObjectName(QStringLiteral("Redo"));
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    m_redo->setEnabled(false);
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
    m_handlers.on(m_showLineMonitor, &QAction::triggered, [this] {
        m_lineMonitor->show();
        m_lineMonitor->raise();
        m_lineMonitor->activateWindow();
    });

    QMenu* options = bar->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("OptionsMenu"));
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
    m_handlers.on(m_backUpUnit, &QAction::triggered, [this] {
        if (!unitConnectedForBackup())
            return;
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Back up unit"), QString(),
                                                          QStringLiteral("Unit backups (*.t16b)"));
        if (!path.isEmpty())
            backUpUnitTo(path.endsWith(QLatin1String(".t16b"), Qt::CaseInsensitive) ? path
                                                                                    : path + QStringLiteral(".t16b"));
    });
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
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action(a))))
            button->setAccessibleName(action(a)->toolTip());
    }
}

void MainWindow::buildClientArea()
{
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(m_client);

    m_box = new QFrame(m_client);
    m_box->setObjectName(QStringLiteral("BOX"));
    m_box->setAccessibleName(QStringLiteral("Matrix layout"));
    m_box->setFrameShape(QFrame::StyledPanel);
    m_box->setFrameShadow(QFrame::Sunken);
    auto* boxLayout = new QVBoxLayout(m_box);
    boxLayout->setContentsMargins(0, 0, 0, 0);

    m_lockPicture = new QLabel(m_client);
    m_lockPicture->setObjectName(QStringLiteral("LOCK_image"));
    m_lockPicture->setAccessibleName(QStringLiteral("Unit locked"));
    m_lockPicture->setToolTip(QStringLiteral("The unit's front panel is locked"));
    m_lockPicture->setPixmap(ShellArtwork::lockPicture(64));
    m_lockPicture->setFixedSize(64, 64);
    m_lockPicture->hide();
    layoutTick();
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);

    auto* indicator = new QFrame(bar);
    indicator->setObjectName(QStringLiteral("iPanel1"));
    indicator->setFrameShape(QFrame::StyledPanel);
    indicator->setFrameShadow(QFrame::Sunken);
    auto* il = new QHBoxLayout(indicator);
    il->setContentsMargins(6, 1, 8, 1);
    il->setSpacing(6);
    m_led = new OnlineLed(indicator);
    m_led->setObjectName(QStringLiteral("ONLINELED"));
    m_onlineText = new QLabel(QStringLiteral("OFFLINE"), indicator);
    m_onlineText->setObjectName(QStringLiteral("Panel4"));
    const QFontMetrics fm(m_onlineText->font());
    m_onlineText->setMinimumWidth(
        std::max(fm.horizontalAdvance(QStringLiteral("OFFLINE")), fm.horizontalAdvance(QStringLiteral("ONLINE"))) + 4);
    il->addWidget(m_led);
    il->addWidget(m_onlineText);

    m_activity = new QLabel(bar);
    m_activity->setObjectName(QStringLiteral("RX232TEXT"));
    m_activity->setFrameShape(QFrame::StyledPanel);
    m_activity->setFrameShadow(QFrame::Sunken);
    m_activity->setMinimumWidth(200);
    m_activity->setContentsMargins(4, 0, 4, 0);

    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("progst1"));
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(220, 16);
    // A navy bar on a button-face background.
    m_progress->setStyleSheet(QStringLiteral(
        "QProgressBar#progst1 { background: palette(button); border: 1px solid palette(mid); border-radius: 2px; }"
        "QProgressBar#progst1::chunk { background: #000080; }"));

    bar->addWidget(indicator);
    bar->addWidget(m_activity, 1);
    m_unitCheck = new QLabel(bar);
    m_unitCheck->setObjectName(QStringLiteral("UnitCheck"));
    m_unitCheck->setAccessibleName(QStringLiteral("Unit check"));
    m_unitCheck->setContentsMargins(4, 0, 4, 0);
    m_unitCheck->hide();
    bar->addPermanentWidget(m_unitCheck);
    bar->addPermanentWidget(m_progress);
}

void MainWindow::buildDialogs()
{
    m_connectDialog = new ConnectDialog(m_session, m_link, this);
    m_comSetupDialog = new ComSetupDialog(m_ports, this);
    m_searchDialog = new SearchDialog(m_session, m_search, this);
    m_bannerDialog = new BannerDialog(m_session, m_banner, m_link, this);
    m_lockDialog = new LockDialog(m_session, m_lockProcedures, m_link, this);
    m_unlockDialog = new UnlockDialog(m_session, m_lockProcedures, m_link, this);
    m_aboutDialog = new AboutDialog(this);
    m_unitBackupDialog = new UnitBackupDialog(m_session, m_programs, this);
    m_memoryWindow = new MemoryWindow(m_session, m_programs, this);
    m_presetCommands = new PresetCommands(m_session, m_memoryWindow->operations(), this);
    m_presetCommands->attach(action(Action::New), action(Action::Open), action(Action::Save), m_saveAs);
    m_recent.load();
    m_handlers.on(m_presetCommands, &PresetCommands::fileOpenedOrSaved,
                  [this](const QString& path) { m_recent.add(path); });
    m_handlers.on(action(Action::Memory), &QAction::triggered, [this] {
        if (!shuttingDown())
            m_memoryWindow->showIfAllowed();
    });
    // New, Open, Upload and DownloadToProgram replace the parameters as a whole.
    const auto reload = [this] { parametersReplaced(); };
    m_handlers.on(m_presetCommands, &PresetCommands::parametersReplaced, reload);
    m_handlers.on(m_memoryWindow, &MemoryWindow::parametersReplaced, reload);
    // A restore that replaced the running settings: the editor shows what the unit runs now.
    m_handlers.on(m_unitBackupDialog, &UnitBackupDialog::runningSettingsRestored, [this](const MatrixImage& image) {
        m_session.store.loadImage = image;
        ApplyMatrixImage(m_session.store);
        parametersReplaced();
    });
    if (!m_closeQuestion)
        m_closeQuestion = [this] { return m_presetCommands->closeQuestion(); };
    m_handlers.on(m_connectDialog, &ConnectDialog::bannerRequested, [this] { showBannerDialog(); });
}

void MainWindow::buildEditor()
{
    m_overview = new MatrixOverview(m_session.store);
    m_overview->setObjectName(QStringLiteral("Panel6"));
    setLayoutContent(m_overview);
    m_handlers.on(m_overview, &MatrixOverview::editorRequested, [this](int page, int tab) {
        if (!shuttingDown())
            ensureEditor()->openAt(page, tab);
    });
    m_settingsLoaded = [this] { m_overview->refreshMatrix(); };
}

EditorWindow* MainWindow::ensureEditor()
{
    if (!m_editorWindow) {
        m_editorWindow = new EditorWindow(m_session, this);
        setEditorWindow(m_editorWindow, [this] { m_editorWindow->revealHoldRow(); });
        // The Edit menu follows the editor's history; the overview follows undone steps.
        QUndoStack& stack = m_editorWindow->history().stack();
        m_handlers.on(&stack, &QUndoStack::canUndoChanged, [this](bool can) { m_undo->setEnabled(can); });
        m_handlers.on(&stack, &QUndoStack::canRedoChanged, [this](bool can) { m_redo->setEnabled(can); });
        m_handlers.on(&stack, &QUndoStack::undoTextChanged, [this](const QString& text) {
            m_undo->setText(text.isEmpty() ? QStringLiteral("Undo") : QStringLiteral("Undo ") + text);
        });
        m_handlers.on(&stack, &QUndoStack::redoTextChanged, [this](const QString& text) {
            m_redo->setText(text.isEmpty() ? QStringLiteral("Redo") : QStringLiteral("Redo ") + text);
        });
        // A verdict of "Verify with unit" is old news after the next edit.
        m_handlers.on(&stack, &QUndoStack::indexChanged, [this] { m_unitCheck->hide(); });
        m_editorWindow->edits().addFollower([this](const ParameterChanges&) {
            if (m_overview)
                m_overview->refreshMatrix();
        });
    }
    return m_editorWindow;
}

void MainWindow::applyStartupPort()
{
    if (!m_options.virtualUnitPath.isEmpty()) {
        m_ports.registerVirtualPort(kVirtualUnitCom, m_options.virtualUnitPath);
        m_ports.setPortNumber(kVirtualUnitCom);
    } else if (m_options.portNumber > 0) {
        m_ports.setPortNumber(m_options.portNumber);
    } else if (!m_options.portPath.isEmpty()) {
        m_ports.setOneRunPath(m_options.portPath);
    }
    qCInfo(lcShell) << "port" << PortSettings::portName(m_ports.portNumber()) << "at" << m_ports.currentDevicePath();
}

void MainWindow::setLayoutContent(QWidget* panel)
{
    if (m_layoutContent == panel)
        return;
    if (m_layoutContent)
        m_layoutContent->hide();
    m_layoutContent = panel;
    if (panel) {
        panel->setParent(m_box);
        m_box->layout()->addWidget(panel);
        panel->show();
    }
}

void MainWindow::setEditorWindow(QWidget* editor, std::function<void()> revealHoldRow)
{
    delete m_holdRowKey;
    m_holdRowKey = nullptr;
    m_editor = editor;
    m_revealHoldRow = std::move(revealHoldRow);
    if (!editor)
        return;
    // Registered on the editor itself, so that it works while the editor is the active window,
    // also when the editor is shown modally over this one.
    m_holdRowKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_L), editor);
    m_holdRowKey->setContext(Qt::WindowShortcut);
    m_handlers.on(m_holdRowKey, &QShortcut::activated, [this] {
        if (m_editor && m_editor->isVisible() && m_revealHoldRow)
            m_revealHoldRow();
    });
}

QWidget* MainWindow::lockPicture() const
{
    return m_lockPicture;
}

QString MainWindow::onlineText() const
{
    return m_onlineText->text();
}

QString MainWindow::activityText() const
{
    return m_activity->text();
}

int MainWindow::progress() const
{
    return m_progress->value();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShowDone) {
        m_firstShowDone = true;
        firstShow();
    }
}

bool MainWindow::event(QEvent* event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::Paint && !m_editorScheduled) {
        // The matrix editor, the largest window, is built hidden once the main window has been
        // painted, so that start-up does not wait for it.
        m_editorScheduled = true;
        QTimer::singleShot(0, this, [this] { ensureEditor(); });
    }
    return handled;
}

void MainWindow::firstShow()
{
    m_configuration.ensurePathGroup();
    m_ports.load();
    applyStartupPort();
    const int code = m_configuration.readStartModel();
    refreshAllTexts();
    applyModelLayout(code);
}

void MainWindow::applyModelLayout(int code)
{
    if (code > 11)
        code = 11;
    const DeviceModel model = DeviceModel::fromCode(code);
    m_session.store.model = model;
    m_configuration.storeModel(model.code);
    m_writer->setBaudRate(38400);
    if (m_layoutContent)
        m_layoutContent->show();
    m_box->show();
    if (m_overview)
        m_overview->rebuild();
    layoutTick();
    emit configurationChanged(model.code);
}

void MainWindow::selectConfiguration(int code)
{
    const DeviceModel model = DeviceModel::fromCode(code);
    m_session.store.model = model;
    m_configuration.storeModel(model.code);
    for (int i = 0; i < 9; ++i)
        m_configurationActions[i]->setChecked(kConfigurations[i].code == model.code);
    if (m_overview)
        m_overview->rebuild();
    emit configurationChanged(model.code);
}

void MainWindow::refreshAllTexts()
{
    m_session.refreshTexts();
    m_pump.waitNoThrow(30);
}

void MainWindow::refreshTexts(bool /*online*/)
{
    refreshTexts();
}

void MainWindow::lineUnavailable()
{
    QTimer::singleShot(0, this, [this] {
        if (!shuttingDown())
            showPortError();
    });
}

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
    static const std::pair<const char*, const char*> kMenuTitles[] = {
        {"FileMenu", "File"},       {"EditMenu", "Edit"},   {"ViewMenu", "View"},
        {"OptionsMenu", "Options"}, {"ToolsMenu", "Tools"}, {"HelpMenu", "Help"}};
    for (QAction* top : menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (const auto& [name, title] : kMenuTitles)
            if (top->menu()->objectName() == QLatin1String(name))
                top->setText(QString::fromLatin1(title));
    }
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

void MainWindow::layoutTick()
{
    // The client panel follows the window: its width less 20, its height less 120 pixels,
    // centred in the client area.
    const int w = std::max(0, width() - 20);
    const int h = std::max(0, height() - 120);
    const int x = std::max(0, (m_client->width() - w) / 2);
    const int y = std::max(0, (m_client->height() - h) / 2);
    const QRect box(x, y, w, h);
    if (m_box->geometry() != box)
        m_box->setGeometry(box);
    const QPoint lockAt(box.right() - m_lockPicture->width() - 12, box.top() + 12);
    if (m_lockPicture->pos() != lockAt)
        m_lockPicture->move(lockAt);
}

void MainWindow::showHelp()
{
    const QString installFolder = m_configuration.installPath();
    const auto outcome = m_help.run(QDir::currentPath(), installFolder, this);
    if (outcome != HelpCommand::Outcome::FileMissing)
        return;
    // Without the original help file, the manual that comes with the designer.
    if (!m_manualPath.isEmpty() && QFileInfo(m_manualPath).isFile()) {
        if (!m_manualWindow)
            m_manualWindow = new ManualWindow(this);
        m_manualWindow->showManual(m_manualPath);
        return;
    }
    QMessageBox::warning(this, HelpCommand::missingTitle(), HelpCommand::missingText());
}

bool MainWindow::runMenuProcedure(const std::function<void()>& procedure)
{
    if (m_session.procedureRunning() || shuttingDown())
        return false;
    return m_session.runProcedure(procedure);
}

void MainWindow::unitConfigurationFound(int code)
{
    m_offeredConfiguration = code;
    showUnitCheck(QStringLiteral("Unit is %1; designer set to %2")
                      .arg(ConfigurationCodeText(code), ConfigurationCodeText(m_session.store.model.code)),
                  false);
    m_unitCheck->setToolTip(QStringLiteral("The editor shows only what the designer's configuration has. "
                                           "Choose the unit's configuration under Options."));
    // The offer waits until the connect procedure has ended.
    QTimer::singleShot(0, this, [this] { offerConfigurationSwitch(); });
}

void MainWindow::offerConfigurationSwitch()
{
    if (shuttingDown() || m_offeredConfiguration == 0 || m_configurationOffer)
        return;
    if (m_session.procedureRunning()) {
        QTimer::singleShot(50, this, [this] { offerConfigurationSwitch(); });
        return;
    }
    const int code = m_offeredConfiguration;
    m_offeredConfiguration = 0;
    if (m_session.link.LinkConnected != kSet || code == m_session.store.model.code)
        return;
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Unit configuration"),
                        QStringLiteral("The unit at address %1 is a %2 unit; the designer is set to %3, so the "
                                       "editor shows only part of its settings.")
                            .arg(m_session.command.Address)
                            .arg(ConfigurationCodeText(code), ConfigurationCodeText(m_session.store.model.code)),
                        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("ConfigurationOffer"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* change =
        box->addButton(QStringLiteral("Switch to %1").arg(ConfigurationCodeText(code)), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Keep %1").arg(ConfigurationCodeText(m_session.store.model.code)),
                   QMessageBox::RejectRole);
    box->setDefaultButton(change);
    m_configurationOffer = box;
    connect(box, &QObject::destroyed, this, [this] { m_configurationOffer = nullptr; });
    connect(box, &QMessageBox::buttonClicked, this, [this, change, code](QAbstractButton* clicked) {
        if (clicked != change || shuttingDown())
            return;
        // Chosen as under Options, then the unit's settings read again at its size.
        selectConfiguration(code);
        bool applied = false;
        if (runMenuProcedure([&] { applied = m_programs.readUnitSettings(); }) && applied)
            parametersReplaced();
    });
    box->open();
}

void MainWindow::showPortError()
{
    // The text's carriage returns are line breaks on screen.
    QString text = m_ports.currentOpenErrorText();
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Critical, PortSettings::openErrorTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("OpenComError"));
    // Below the message itself: why the port did not open, naming what was opened (a path given
    // with --port may stand behind "COM1"), and how to put it right.
    QString reason = m_session.line().openAdvice();
    if (!BytePort::isNetworkName(m_ports.currentName()))
        reason += QStringLiteral("\n\nChoose the port the unit is connected to with Tools > COM Setup...");
    box.setInformativeText(reason.trimmed());
    box.exec();
}

void MainWindow::onConnect()
{
    bool opened = false;
    if (!runMenuProcedure([&] { opened = m_link.prepareConnect(); }))
        return;
    if (!opened) {
        showPortError();
        return;
    }
    m_connectDialog->exec();
}

void MainWindow::onDisconnect()
{
    runMenuProcedure([this] { m_link.disconnect(); });
}

void MainWindow::onComSetup()
{
    if (shuttingDown())
        return;
    refreshAllTexts();
    m_comSetupDialog->exec();
}

void MainWindow::onSearch()
{
    bool opened = false;
    if (!runMenuProcedure([&] { opened = m_search.open(); }))
        return;
    if (!opened) {
        showPortError();
        return;
    }
    m_searchDialog->exec();
}

void MainWindow::onLock()
{
    if (!shuttingDown())
        m_lockDialog->exec();
}

void MainWindow::onUnlock()
{
    if (!shuttingDown())
        m_unlockDialog->exec();
}

bool MainWindow::unitConnectedForBackup()
{
    if (shuttingDown() || m_session.procedureRunning())
        return false;
    if (m_session.link.LinkConnected == kSet)
        return true;
    QMessageBox::information(this, QStringLiteral("Unit backup"),
                             QStringLiteral("Connect to a unit first (Tools > Connect)."));
    return false;
}

void MainWindow::backUpUnitTo(const QString& path)
{
    // Window-modal and open all along: it shows the progress, then the result until closed.
    m_unitBackupDialog->open();
    m_unitBackupDialog->backUp(path);
}

void MainWindow::restoreUnitFrom(const QString& path)
{
    // The preview stays open; its "Restore" button does the writing.
    m_unitBackupDialog->open();
    m_unitBackupDialog->prepareRestore(path);
}

void MainWindow::onAbout()
{
    if (shuttingDown())
        return;
    refreshAllTexts();
    m_aboutDialog->refreshTexts();
    m_aboutDialog->exec();
}

void MainWindow::showBannerDialog()
{
    if (m_connectDialog->isVisible() && !m_bannerDialog->isVisible() && !shuttingDown())
        m_bannerDialog->exec();
}

// --- status bar and menus, as the procedures report them ---

void MainWindow::showProgress(int value)
{
    m_progress->setValue(std::clamp(value, 0, 100));
}

void MainWindow::showActivityText(const QString& text)
{
    m_activity->setText(text);
}

void MainWindow::showOnline(int led, const QString& onlineText)
{
    m_led->setValue(led);
    m_onlineText->setText(onlineText);
}

void MainWindow::enableLockMenus(bool lockEnabled, bool unlockEnabled)
{
    action(Action::Lock)->setEnabled(lockEnabled);
    action(Action::Unlock)->setEnabled(unlockEnabled);
}

void MainWindow::enableLayoutPanel(bool enabled)
{
    m_box->setEnabled(enabled);
}

void MainWindow::enableConnectButtons(bool enabled)
{
    m_connectDialog->setConnectButtonsEnabled(enabled);
}

void MainWindow::closeConnectDialog()
{
    if (m_connectDialog->isVisible())
        m_connectDialog->accept();
}

void MainWindow::showLockPicture(bool visible)
{
    m_lockPicture->setVisible(visible);
    if (visible)
        m_lockPicture->raise();
}

// --- closing ---

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_shutdown == ShutdownState::Done) {
        event->accept();
        return;
    }
    event->ignore();
    requestShutdown(CloseReason::Operator);
}

void MainWindow::requestShutdown(CloseReason reason)
{
    if (m_shutdown == ShutdownState::Done || m_shutdown == ShutdownState::Disconnecting)
        return;
    if (m_shutdown == ShutdownState::Unwinding) {
        // A signal while the operator's close is unwinding: no question will be asked then.
        if (reason == CloseReason::Signal)
            m_closeReason = reason;
        return;
    }
    if (m_askingToExit && reason == CloseReason::Operator)
        return; // the question is on screen already
    m_shutdown = ShutdownState::Unwinding;
    m_closeReason = reason;
    // Never from inside the close event itself: the window can only close once that has returned.
    QTimer::singleShot(0, this, [this] { continueShutdown(); });
    m_shutdownTimer.start();
}

bool MainWindow::confirmExit()
{
    // Asked while a running transfer waits underneath: only a confirmed exit aborts it, so
    // that a Cancel never leaves a store half done, and no transfer ends without notice.
    if (m_session.procedureRunning()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("TOLVAN Designer"), exitDuringTransferText(),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("ExitDuringTransfer"));
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        for (QAbstractButton* b : box.buttons())
            b->setAccessibleName(b->text().remove(QLatin1Char('&')));
        if (box.exec() != QMessageBox::Yes)
            return false;
    }
    return !m_closeQuestion || m_closeQuestion();
}

QString MainWindow::exitDuringTransferText()
{
    return QStringLiteral("A transfer with the unit is still running. Exit now and stop it before it is finished?");
}

void MainWindow::continueShutdown()
{
    if (m_shutdown != ShutdownState::Unwinding)
        return;
    qCDebug(lcShell) << "closing:" << (m_closeReason == CloseReason::Signal ? "signal" : "operator");

    if (m_closeReason == CloseReason::Operator && !m_exitConfirmed) {
        // The questions come first; nothing running is touched until the exit is confirmed.
        m_shutdownTimer.stop();
        m_shutdown = ShutdownState::None;
        m_askingToExit = true;
        const bool confirmed = confirmExit();
        m_askingToExit = false;
        if (m_shutdown != ShutdownState::None)
            return; // a signal arrived during the questions and has taken over
        if (!confirmed)
            return;
        m_exitConfirmed = true;
        m_shutdown = ShutdownState::Unwinding;
        m_shutdownTimer.start();
    }

    // A procedure ends at its next wait; its handler and the dialog around it unwind after it.
    // A question it waits on (a message box, a file or name dialog, the exit question itself when
    // a signal came) is closed, or the procedure would never reach that wait.
    if (m_session.procedureRunning()) {
        m_pump.requestAbort();
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<QMessageBox*>(modal) || qobject_cast<QFileDialog*>(modal) ||
            qobject_cast<ProgramNameDialog*>(modal))
            static_cast<QDialog*>(modal)->reject();
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    m_shutdownTimer.stop();

    m_shutdown = ShutdownState::Disconnecting;
    m_layoutTimer.stop();
    m_session.runProcedure([this] { m_link.disconnect(); });
    m_linkStatusTimer.stop();
    m_shutdown = ShutdownState::Done;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible())
            w->close();
    }
    close();
    emit shutdownFinished();
}

void MainWindow::parametersReplaced()
{
    if (m_editorWindow) {
        m_editorWindow->history().clear();
        m_editorWindow->deferred().clearStepMarks();
    }
    m_unitCheck->hide();
    if (m_compareWindow)
        m_compareWindow->refresh();
    if (m_settingsLoaded)
        m_settingsLoaded();
}

CompareWindow* MainWindow::compareWindow()
{
    if (!m_compareWindow) {
        // A window of its own, not a child of this one: the editor is modal to this window and
        // would block its children, and the compare window is meant to be used beside the editor.
        // Deleted by the destructor; the closing sequence closes it with every other window.
        m_compareWindow = new CompareWindow(m_session, m_programs, ensureEditor()->edits());
        m_compareWindow->setWindowIcon(windowIcon());
        m_compareWindow->move(frameGeometry().center() - m_compareWindow->rect().center());
    }
    return m_compareWindow;
}

void MainWindow::fillRecentFilesMenu()
{
    m_recentMenu->clear();
    // Like Open..., the items wait while the download offer or another procedure runs.
    const bool enabled = action(Action::Open)->isEnabled() && !m_session.procedureRunning();
    const QStringList& files = m_recent.files();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        QAction* item = m_recentMenu->addAction(RecentFiles::menuText(i, path));
        item->setToolTip(QDir::toNativeSeparators(path));
        item->setStatusTip(QDir::toNativeSeparators(path));
        item->setEnabled(enabled);
        m_handlers.on(item, &QAction::triggered, [this, path] { openRecentFile(path); });
    }
    if (files.isEmpty()) {
        m_recentMenu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
        return;
    }
    m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(QStringLiteral("Clear list"));
    m_handlers.on(clear, &QAction::triggered, [this] { m_recent.clear(); });
}

void MainWindow::openRecentFile(const QString& path)
{
    if (shuttingDown())
        return;
    if (!QFileInfo(path).isFile()) {
        m_recent.remove(path);
        QMessageBox::warning(this, QStringLiteral("Recent files"),
                             QStringLiteral("%1 is no longer there. It was taken off the list of recent files.")
                                 .arg(QDir::toNativeSeparators(path)));
        return;
    }
    m_presetCommands->operations().open(path);
}

void MainWindow::onExportReport()
{
    if (shuttingDown())
        return;
    const QString current = m_presetCommands->operations().currentFile();
    const QString proposed =
        current.isEmpty()
            ? QString()
            : QFileInfo(current).absoluteDir().filePath(QFileInfo(current).completeBaseName() + QStringLiteral(".pdf"));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export report"), proposed,
                                                QStringLiteral("PDF report (*.pdf);;HTML report (*.html)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    exportReportTo(path);
}

bool MainWindow::exportReportTo(const QString& path)
{
    // The settings as Save would write them, under the name they carry.
    const MatrixImage image = BuildNamedImage(m_session.store);
    const QString current = m_presetCommands->operations().currentFile();
    QString source = current.isEmpty() ? QStringLiteral("the designer's settings") : QFileInfo(current).fileName();
    if (m_session.link.LinkConnected == kSet)
        source += QStringLiteral(" (connected to the unit at address %1)").arg(m_link.addressBox());
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Made whole in memory, then saved as every file is: a failed save keeps an older report.
    const std::optional<SettingsReport::Format> format = SettingsReport::formatOf(path);
    QByteArray bytes;
    bool written = false;
    if (!format)
        error = QStringLiteral("%1: a report is written as .pdf or .html").arg(QDir::toNativeSeparators(path));
    else if (!SettingsReport::render(*format, image, source, bytes, error))
        error = QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), error);
    else
        written = SaveFileSafely(path, bytes, &error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        QMessageBox::warning(this, QStringLiteral("Export report"), error);
        return false;
    }
    showActivityText(QStringLiteral("Report written to %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

void MainWindow::onCompareWith()
{
    if (shuttingDown() || m_session.procedureRunning())
        return;
    const QStringList sources{QStringLiteral("A preset file or a unit backup..."),
                              QStringLiteral("A program of the unit..."),
                              QStringLiteral("The unit's running settings")};
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(this, QStringLiteral("Compare with"),
                              QStringLiteral("Compare the settings in the editor with:"), sources, 0, false, &ok);
    if (!ok)
        return;
    const int which = int(sources.indexOf(chosen));
    if (which == 0) {
        const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("Compare with"), QString(),
                                         PresetFile::mainWindowFilter() + QStringLiteral(";;Unit backups (*.t16b)"));
        if (path.isEmpty())
            return;
        int slot = -1;
        if (path.endsWith(QLatin1String(BackupArchive::kExtension), Qt::CaseInsensitive)) {
            UnitBackup backup;
            QString error;
            if (!BackupArchive::read(path, backup, &error)) {
                QMessageBox::warning(this, QStringLiteral("Compare with"), error);
                return;
            }
            const QList<UnitBackup::Choice> choices = backup.choices();
            QStringList items;
            for (const UnitBackup::Choice& c : choices)
                items << c.text;
            const QString item =
                QInputDialog::getItem(this, QStringLiteral("Compare with"),
                                      QStringLiteral("Settings of the backup to compare with:"), items, 0, false, &ok);
            if (!ok || items.indexOf(item) < 0)
                return;
            slot = choices[items.indexOf(item)].slot;
        }
        compareWithFile(path, slot);
        return;
    }
    if (!unitConnectedForBackup())
        return;
    if (which == 2) {
        compareWithUnit(0);
        return;
    }
    CompareWindow* window = compareWindow();
    std::array<ProgramNameResult, 17> names{};
    if (!window->readProgramNames(names))
        return;
    QStringList items;
    QList<int> programs;
    for (int p = 1; p <= 16; ++p) {
        if (names[std::size_t(p)].inUse) {
            items << QStringLiteral("Program %1 \u00B7 %2")
                         .arg(p)
                         .arg(QString::fromLatin1(names[std::size_t(p)].name).trimmed());
            programs << p;
        }
    }
    if (items.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Compare with"), QStringLiteral("The unit holds no programs."));
        return;
    }
    const QString item =
        QInputDialog::getItem(this, QStringLiteral("Compare with"),
                              QStringLiteral("Program of the unit to compare with:"), items, 0, false, &ok);
    if (ok && items.indexOf(item) >= 0)
        compareWithUnit(programs[items.indexOf(item)]);
}

bool MainWindow::compareWithFile(const QString& path, int backupSlot)
{
    MatrixImage image{};
    QString source = QFileInfo(path).fileName();
    QString error;
    if (path.endsWith(QLatin1String(BackupArchive::kExtension), Qt::CaseInsensitive)) {
        UnitBackup backup;
        if (BackupArchive::read(path, backup, &error)) {
            error = QStringLiteral("%1 holds no such settings.").arg(QDir::toNativeSeparators(path));
            for (const UnitBackup::Choice& c : backup.choices()) {
                if (c.slot == backupSlot) {
                    image = *c.image;
                    source += QStringLiteral(", ") + c.text;
                    error.clear();
                }
            }
        }
    } else {
        const PresetFile::ReadResult read = PresetFile::readFile(path, image);
        if (!read.ok()) {
            error = read.status == PresetFile::Status::WrongSize
                        ? QStringLiteral("%1 is not a preset file: a preset file holds exactly 1600 bytes.")
                              .arg(QDir::toNativeSeparators(path))
                        : read.error;
        }
    }
    if (!error.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Compare with"), error);
        return false;
    }
    CompareWindow* window = compareWindow();
    window->compareWith(source, DecodeImageParameters(image));
    window->show();
    window->raise();
    return true;
}

bool MainWindow::compareWithUnit(int program)
{
    CompareWindow* window = compareWindow();
    const bool done = window->compareWithUnit(program);
    window->show();
    window->raise();
    return done;
}

bool MainWindow::verifyWithUnit()
{
    if (!unitConnectedForBackup())
        return false;
    CompareWindow* window = compareWindow();
    if (!window->compareWithUnit(0)) {
        window->show();
        return false;
    }
    const ParameterComparison& c = window->comparison();
    if (c.equal()) {
        window->hide();
        showUnitCheck(QStringLiteral("Unit agrees"), true);
        return true;
    }
    const int n = int(c.differences.size());
    showUnitCheck(n == 0 ? QStringLiteral("Unit disagrees: configuration")
                         : QStringLiteral("Unit disagrees: %1 %2").arg(n).arg(n == 1 ? "difference" : "differences"),
                  false);
    window->show();
    window->raise();
    return true;
}

void MainWindow::showUnitCheck(const QString& text, bool agrees)
{
    m_unitCheck->setText(text);
    m_unitCheck->setToolTip(agrees ? QStringLiteral("The unit runs the settings shown in the editor.")
                                   : QStringLiteral("The unit runs other settings than the editor shows; "
                                                    "the compare window lists them."));
    m_unitCheck->setStyleSheet(agrees ? QStringLiteral("color: #006400;")
                                      : QStringLiteral("color: #b00000; font-weight: bold;"));
    m_unitCheck->show();
}
