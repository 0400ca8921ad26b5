#pragma once
#include "link/BannerSender.h"
#include "link/DeviceSearch.h"
#include "link/LinkSession.h"
#include "link/LockProcedures.h"
#include "link/PacedWriter.h"
#include "link/PortSettings.h"
#include "link/Session.h"
#include "link/SessionObserver.h"
#include "platform/HandlerScope.h"
#include "platform/QtEventPump.h"
#include "platform/SettingsStore.h"
#include "programs/ProgramMemory.h"
#include "shell/ConfigurationSettings.h"
#include "shell/HelpCommand.h"
#include "shell/LinkStatusDisplay.h"
#include "shell/RecentFiles.h"
#include "shell/StartupOptions.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <map>

class AboutDialog;
class CompareWindow;
class LineMonitorWindow;
class ManualWindow;
class UnitBackupDialog;
class EditorWindow;
class MatrixOverview;
class BannerDialog;
class ComSetupDialog;
class ConnectDialog;
class HelpViewer;
class LockDialog;
class MemoryWindow;
class OnlineLed;
class PresetCommands;
class QActionGroup;
class QDialog;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QShortcut;
class QToolBar;
class SearchDialog;
class UnlockDialog;

// The designer's frame (object name Form1). Owns for the whole run the pump, the paced writer with the serial
// port, the Session (command and reply records, link state, parameter store) and every link
// procedure, and creates every other window hidden. GUI thread only.
//
// Closing (the window's close button, File > Exit): first the questions, while whatever runs
// waits underneath: when a procedure (a transfer) is running, whether to exit all the same; then
// the close question (when one is hooked in). Only a confirmed exit goes on: a running procedure
// is asked to abort and ends at its next wait (leaving the link consistent), open dialogs and
// message boxes are closed, Disconnect runs (the disconnect frame twice when sending is enabled),
// the writer finishes the frame it is writing, and shutdownFinished() is emitted. A signal
// (SIGTERM) asks nothing and goes on at once, also while a question is on screen.
//
// Defined in one file per concern: MainWindow.cpp (construction, layout, first show),
// MainWindowMenus.cpp, MainWindowStatusBar.cpp, MainWindowProcedures.cpp, MainWindowWindows.cpp,
// MainWindowFiles.cpp, MainWindowCompare.cpp and MainWindowShutdown.cpp.
class MainWindow : public QMainWindow, public SessionObserver, public StatusDisplaySink {
    Q_OBJECT
public:
    enum class Action {
        New,
        Open,
        Save,
        Memory,
        Exit,
        ComSetup,
        Search,
        Connect,
        Disconnect,
        Lock,
        Unlock,
        Content,
        About,
    };
    enum class CloseReason { Operator, Signal };
    // Asked before the window closes on the operator's request; false keeps it open.
    using CloseQuestion = std::function<bool()>;

    static constexpr int kVirtualUnitCom = 97;

    MainWindow(const StartupOptions& options, HelpViewer& helpViewer, QWidget* parent = nullptr);
    ~MainWindow() override;

    Session& session() { return m_session; }
    PortSettings& ports() { return m_ports; }
    LinkSession& link() { return m_link; }
    ProgramMemory& programs() { return m_programs; }
    QtEventPump& pump() { return m_pump; }

    QAction* action(Action which) const { return m_actions.at(which); }
    // Options menu item of a configuration code 3..11.
    QAction* configurationAction(int code) const;
    // The client panel that holds the configuration's layout (the matrix overview).
    QFrame* layoutPanel() const { return m_box; }
    // Places `panel` (the matrix overview) into the layout panel, filling it.
    void setLayoutContent(QWidget* panel);
    // The editor window and its hidden-row reveal, for Ctrl+Shift+Alt+L.
    void setEditorWindow(QWidget* editor, std::function<void()> revealHoldRow);
    void setCloseQuestion(CloseQuestion question) { m_closeQuestion = std::move(question); }
    // Called once the settings were read from a unit and applied; by default it redraws the
    // overview (the editor reloads its controls whenever it is shown).
    void setSettingsLoadedHandler(std::function<void()> handler) { m_settingsLoaded = std::move(handler); }

    ConnectDialog* connectDialog() const { return m_connectDialog; }
    ComSetupDialog* comSetupDialog() const { return m_comSetupDialog; }
    SearchDialog* searchDialog() const { return m_searchDialog; }
    BannerDialog* bannerDialog() const { return m_bannerDialog; }
    LockDialog* lockDialog() const { return m_lockDialog; }
    UnlockDialog* unlockDialog() const { return m_unlockDialog; }
    AboutDialog* aboutDialog() const { return m_aboutDialog; }
    UnitBackupDialog* unitBackupDialog() const { return m_unitBackupDialog; }
    // Tools > "Back up unit..." and "Restore unit...".
    QAction* backUpUnitAction() const { return m_backUpUnit; }
    QAction* restoreUnitAction() const { return m_restoreUnit; }
    // What they do once a file is chosen (the menu items ask for it first): the dialog opens,
    // the backup (or the names for the preview) is read, and the dialog stays open.
    void backUpUnitTo(const QString& path);
    void restoreUnitFrom(const QString& path);

    // Edit > Undo / Redo: the editor's history (the editor is built when first asked for).
    QAction* undoAction() const { return m_undo; }
    QAction* redoAction() const { return m_redo; }
    // File > "Save As...", the "Recent files" submenu and "Export report...".
    QAction* saveAsAction() const { return m_saveAs; }
    QMenu* recentFilesMenu() const { return m_recentMenu; }
    RecentFiles& recentFiles() { return m_recent; }
    QAction* exportReportAction() const { return m_exportReport; }
    // Help > "Content" shows this manual where the original help file is missing (empty: none, the
    // warning as before). Found beside the designer at start-up.
    void setManualPath(const QString& path) { m_manualPath = path; }
    ManualWindow* manualWindow() const { return m_manualWindow; }
    // What "Export report..." does once the file is chosen: the settings as Save would write
    // them, as a PDF or HTML report (by the suffix). A failure is said in a message box.
    bool exportReportTo(const QString& path);
    // What a recent file's item does: opens it as File > Open would, without the file dialog. A
    // file that is gone is said so and leaves the list.
    void openRecentFile(const QString& path);
    // File > "Compare with..." and Tools > "Verify with unit".
    QAction* compareAction() const { return m_compare; }
    QAction* verifyAction() const { return m_verify; }
    // What they do once the other side is chosen (the menu items ask for it first). A backup
    // file needs `backupSlot` (0: its running settings, 1..16: a program); a failure is said in a
    // message box. The compare window stays open.
    bool compareWithFile(const QString& path, int backupSlot = -1);
    bool compareWithUnit(int program);
    // Reads the unit's running settings and compares them with the editor. Equal: the window
    // closes again; different: it stays open with the list. Either way the status bar says it.
    bool verifyWithUnit();
    CompareWindow* compareWindow();
    // View > "Line monitor" (created with the window, hidden until asked for).
    LineMonitorWindow* lineMonitor() { return m_lineMonitor; }
    // The status bar's verdict of the last "Verify with unit" (hidden when there is none, and
    // again after an edit or a load), or what a connect found of the unit's configuration.
    QLabel* unitCheckLabel() const { return m_unitCheck; }
    // After a connect to a unit of another configuration than the designer's: the window-modal
    // offer to switch (open until answered; null otherwise). "Switch" chooses the unit's
    // configuration and reads its settings again.
    QMessageBox* configurationOffer() const { return m_configurationOffer; }
    // The matrix editor; built hidden just after the first show, or now if asked for earlier.
    EditorWindow* ensureEditor();
    MatrixOverview* overview() const { return m_overview; }
    // The memory window ("Memory...") and the File menu's New, Open..., Save... with the close question.
    MemoryWindow* memoryWindow() const { return m_memoryWindow; }
    PresetCommands* presetCommands() const { return m_presetCommands; }
    QWidget* lockPicture() const;
    OnlineLed* onlineLed() const { return m_led; }
    QString onlineText() const;
    QString activityText() const;
    int progress() const;
    const QTimer& linkStatusTimer() const { return m_linkStatusTimer; }
    const QTimer& layoutTimer() const { return m_layoutTimer; }

    // ApplyModelLayout: limits the code (above 11 -> 11), stores and writes it, sets the counts,
    // the baud rate and the layout panel. The Options check marks are not touched.
    void applyModelLayout(int code);
    // SelectConfiguration: Options item `code`: stores and writes it, sets the counts, checks the
    // item and unchecks the others, rebuilds the overview.
    void selectConfiguration(int code);
    // RefreshTexts of every window, then a 30 ms wait.
    void refreshAllTexts();
    // Help > "Content".
    void showHelp();

    // Starts the closing sequence; the window closes once it is done.
    void requestShutdown(CloseReason reason);
    bool shuttingDown() const { return m_shutdown != ShutdownState::None; }

    // RefreshTexts: every menu, caption and dialog text set again.
    void refreshTexts();
    // SessionObserver: the link asks the windows to refresh their texts.
    void refreshTexts(bool online) override;
    // SessionObserver: a connect ended because its network port could not be opened again; the
    // port error box says so once the connect has returned.
    void lineUnavailable() override;
    // What the link shows, as the status display maps its facts.
    const StatusView& status() const { return m_status.view(); }

    // StatusDisplaySink
    void showProgress(int percent) override;
    void showActivityText(const QString& text) override;
    void showOnline(int led, const QString& onlineText) override;
    void enableLockMenus(bool lockEnabled, bool unlockEnabled) override;
    void enableLayoutPanel(bool enabled) override;
    void enableConnectButtons(bool enabled) override;
    void showLockPicture(bool visible) override;
    void closeConnectDialog() override;

signals:
    void configurationChanged(int code);
    // The closing sequence is complete: the disconnect was sent and the window is closed.
    void shutdownFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Every handler of this window is connected through it; the destructor cuts it first.
    HandlerScope m_handlers;
    enum class ShutdownState { None, Unwinding, Disconnecting, Done };

    void buildActions();
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void buildClientArea();
    void buildDialogs();
    void buildEditor();
    void applyStartupPort();
    void firstShow();
    void layoutTick();
    void continueShutdown();
    // The questions before an operator's exit; true when the exit is confirmed.
    bool confirmExit();
    static QString exitDuringTransferText();
    void showPortError();
    // Runs a procedure of the main window's menus; refused while another one runs.
    bool runMenuProcedure(const std::function<void()>& procedure);
    // Connect and Search: `open` opens the port as a menu procedure; then `dialog` runs, or the
    // port error says why the port did not open.
    void openPortFor(QDialog* dialog, const std::function<bool()>& open);
    // A connect found the unit to be of configuration `code`, not the designer's: the status bar
    // says so and, once the connect has ended, the offer to switch opens.
    void unitConfigurationFound(int code);
    void offerConfigurationSwitch();

    void onConnect();
    void onDisconnect();
    void onComSetup();
    void onSearch();
    void onLock();
    void onUnlock();
    void onAbout();
    // True when a unit is connected; otherwise says so.
    bool unitConnectedForBackup();
    void showBannerDialog();
    void onCompareWith();
    void fillRecentFilesMenu();
    void onExportReport();
    // New, Open, a recall or a connect replaced the parameters as a whole: the editor's history
    // starts again, then the settings-loaded handler.
    void parametersReplaced();
    void showUnitCheck(const QString& text, bool agrees);

    StartupOptions m_options;
    QtEventPump m_pump;
    PacedWriter* m_writer = nullptr; // owned by the session
    Session m_session;
    SettingsStore m_settings;
    ConfigurationSettings m_configuration;
    PortSettings m_ports;
    LinkSession m_link;
    LinkStatusDisplay m_status{this};
    ProgramMemory m_programs;
    DeviceSearch m_search;
    BannerSender m_banner;
    LockProcedures m_lockProcedures;
    HelpCommand m_help;
    RecentFiles m_recent{m_settings};

    std::map<Action, QAction*> m_actions;
    QAction* m_configurationActions[9] = {};
    QActionGroup* m_configurationGroup = nullptr;
    QToolBar* m_toolBar = nullptr;

    QWidget* m_client = nullptr;
    QFrame* m_box = nullptr;
    QWidget* m_layoutContent = nullptr;
    QLabel* m_lockPicture = nullptr;
    OnlineLed* m_led = nullptr;
    QLabel* m_onlineText = nullptr;
    QLabel* m_activity = nullptr;
    QProgressBar* m_progress = nullptr;

    ConnectDialog* m_connectDialog = nullptr;
    ComSetupDialog* m_comSetupDialog = nullptr;
    SearchDialog* m_searchDialog = nullptr;
    BannerDialog* m_bannerDialog = nullptr;
    LockDialog* m_lockDialog = nullptr;
    UnlockDialog* m_unlockDialog = nullptr;
    AboutDialog* m_aboutDialog = nullptr;
    UnitBackupDialog* m_unitBackupDialog = nullptr;
    QAction* m_backUpUnit = nullptr;
    QAction* m_restoreUnit = nullptr;
    QAction* m_undo = nullptr;
    QAction* m_redo = nullptr;
    QAction* m_compare = nullptr;
    QAction* m_verify = nullptr;
    QAction* m_saveAs = nullptr;
    QMenu* m_recentMenu = nullptr;
    QAction* m_exportReport = nullptr;
    QString m_manualPath;
    ManualWindow* m_manualWindow = nullptr;
    LineMonitorWindow* m_lineMonitor = nullptr;
    QAction* m_showLineMonitor = nullptr;
    CompareWindow* m_compareWindow = nullptr;
    QLabel* m_unitCheck = nullptr;
    QPointer<QMessageBox> m_configurationOffer;
    int m_offeredConfiguration = 0;
    EditorWindow* m_editorWindow = nullptr;
    MatrixOverview* m_overview = nullptr;
    MemoryWindow* m_memoryWindow = nullptr;
    PresetCommands* m_presetCommands = nullptr;

    QWidget* m_editor = nullptr;
    QShortcut* m_holdRowKey = nullptr;
    std::function<void()> m_revealHoldRow;
    std::function<void()> m_settingsLoaded;
    CloseQuestion m_closeQuestion;

    QTimer m_layoutTimer;
    QTimer m_linkStatusTimer;
    QTimer m_shutdownTimer;
    bool m_firstShowDone = false;
    bool m_editorScheduled = false;
    ShutdownState m_shutdown = ShutdownState::None;
    CloseReason m_closeReason = CloseReason::Operator;
    bool m_askingToExit = false;
    bool m_exitConfirmed = false;
};
