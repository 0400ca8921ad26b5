// The windows the main window owns: its dialogs, the memory window and preset commands, the matrix
// overview and editor, the compare window and the manual.
#include "shell/MainWindow.h"

#include "editor/MatrixEdits.h"
#include "editor/widgets/EditHistory.h"
#include "editor/widgets/EditorWindow.h"
#include "editor/widgets/MatrixOverview.h"
#include "model/MatrixImageCodec.h"
#include "programs/widgets/MemoryWindow.h"
#include "programs/widgets/PresetCommands.h"
#include "shell/AboutDialog.h"
#include "shell/BannerDialog.h"
#include "shell/ComSetupDialog.h"
#include "shell/CompareWindow.h"
#include "shell/ConnectDialog.h"
#include "shell/LockDialog.h"
#include "shell/ManualWindow.h"
#include "shell/SearchDialog.h"
#include "shell/UnitBackupDialog.h"
#include "shell/UnlockDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QShortcut>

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
