// The main window's construction, its layout panel and what happens when it is first shown.
// The class's other parts: MainWindowMenus.cpp (actions, menus, tool bar), MainWindowStatusBar.cpp,
// MainWindowProcedures.cpp (connect, search, lock, backup), MainWindowWindows.cpp (the dialogs,
// editor, compare window and manual it owns), MainWindowFiles.cpp (recent files, report),
// MainWindowCompare.cpp (compare and verify) and MainWindowShutdown.cpp (closing).
#include "shell/MainWindow.h"

#include "editor/widgets/EditorWindow.h"
#include "editor/widgets/MatrixOverview.h"
#include "model/DeviceModel.h"
#include "programs/widgets/MemoryWindow.h"
#include "programs/widgets/PresetCommands.h"
#include "shell/AboutDialog.h"
#include "shell/BannerDialog.h"
#include "shell/ComSetupDialog.h"
#include "shell/CompareWindow.h"
#include "shell/ConnectDialog.h"
#include "shell/LineMonitorWindow.h"
#include "shell/LockDialog.h"
#include "shell/ManualWindow.h"
#include "shell/SearchDialog.h"
#include "shell/ShellArtwork.h"
#include "shell/ShellLogging.h"
#include "shell/UnitBackupDialog.h"
#include "shell/UnlockDialog.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;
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

void MainWindow::refreshAllTexts()
{
    m_session.refreshTexts();
    m_pump.waitNoThrow(30);
}

void MainWindow::refreshTexts(bool /*online*/)
{
    refreshTexts();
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
