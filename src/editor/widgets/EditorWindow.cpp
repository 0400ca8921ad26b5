/*
 * Builds and runs the matrix editor dialog: the undo history and its actions, six pages added in a
 * fixed order (two of them a channel tab bar over an empty container whose content is installed
 * later), and OK and Cancel, which both close it. Each non-spontaneous show runs showSequence,
 * which reloads every control under LoadWithoutSending, restores the remembered page and enters
 * it. Page and tab changes go through enterPage and onChannelTab to loadTabChannel, which sends
 * pending marks before pointing the deferred send's selection at the new channel. An
 * application-wide event filter ends undo gestures and routes the Undo and Redo keys. followStep,
 * a follower of MatrixEdits, brings the page and channel of each undone or redone change on
 * screen.
 */
#include "editor/widgets/EditorWindow.h"

#include "editor/LoadWithoutSending.h"
#include "editor/widgets/CompLimitPage.h"
#include "editor/widgets/DelayPage.h"
#include "editor/widgets/EditHistory.h"
#include "editor/widgets/EditorPageContent.h"
#include "editor/widgets/InputGainPage.h"
#include "editor/widgets/MatrixControlPage.h"
#include "editor/widgets/OutputGainPage.h"
#include "editor/widgets/ValueBox.h"
#include "editor/widgets/XoverEditorParts.h"
#include "model/ParameterList.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Pixel size passed to setFixedSize, so the dialog cannot be resized.
constexpr int kWidth = 1010;
constexpr int kHeight = 660;

// Indexed by page number in buildTabPage and setCaptions, so its order must follow the order in
// which the constructor adds the tabs.
const char* const kPageCaptions[6] = {"Input Gain", "Matrix Control", "XOVER", "Delay", "Output Gain", "Comp/Limit"};

// Tabs 1..count captioned prefix + number; the current tab is kept where it still exists.
void setTabCount(QTabBar* tabs, int count, const QString& prefix)
{
    // Without the blocker, adding or removing tabs would emit currentChanged into onChannelTab,
    // which sends pending marks and loads a channel in the middle of the update.
    const QSignalBlocker blocker(tabs);
    // A count of 0 still leaves one tab and 20 gives 16, which keeps a later clamp to count - 1
    // from getting an upper bound below 0.
    count = std::clamp(count, 1, 16);
    while (tabs->count() > count)
        tabs->removeTab(tabs->count() - 1);
    while (tabs->count() < count)
        tabs->addTab(QString());
    // Every tab is renamed: prefix "CH " and count 3 give "CH 1", "CH 2", "CH 3".
    for (int i = 0; i < tabs->count(); ++i)
        tabs->setTabText(i, prefix + QString::number(i + 1));
}

// Only these two pages get their QTabBar and pluggable content from buildTabPage; the matrix
// page's tabs belong to the page itself.
bool isTabPage(int page)
{
    return page == EditorSelection::XoverPage || page == EditorSelection::CompLimitPage;
}
} // namespace

// The configuration text of the model decoded from the code, with a fixed suffix.
QString EditorWindow::titleFor(int deviceModel)
{
    return ConfigurationText(DeviceModel::fromCode(deviceModel)) + QStringLiteral(" Way Crossover");
}

// The initialisers follow the header's declaration order: m_edits takes the already built
// m_deferred, and m_context binds m_handlers, which is declared before it.
EditorWindow::EditorWindow(Session& session, QWidget* parent, DeferredSend::Clocking clocking)
    : QDialog(parent), m_deferred(session, clocking),
      m_edits(session, m_deferred), m_context{m_deferred.store(), m_deferred, m_edits, m_handlers}
{
    // First: loads and tab switches during the construction close gestures of the history.
    m_history = new EditHistory(m_edits, this);
    // Before the dialogs, which take the same actions.
    m_undo = m_history->createUndoAction(this);
    m_redo = m_history->createRedoAction(this);
    // Added to the dialog, the shortcuts work anywhere inside this window.
    addAction(m_undo);
    addAction(m_redo);
    setWindowTitle(QStringLiteral("TOLVAN Designer"));
    setAccessibleName(QStringLiteral("TOLVAN Designer"));
    setFixedSize(kWidth, kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);

    m_title = new QLabel(this);
    QFont big = m_title->font();
    // The title font is the default size times 1.9, in bold.
    big.setPointSizeF(big.pointSizeF() * 1.9);
    big.setBold(true);
    m_title->setFont(big);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);

    m_pages = new QTabWidget(this);
    m_pages->setAccessibleName(QStringLiteral("Editor pages"));
    // Created without a parent; addTab reparents each page into the tab widget, which then owns
    // it.
    m_inputPage = new InputGainPage(m_context);
    m_matrixPage = new MatrixControlPage(m_context);
    m_delayPage = new DelayPage(m_context);
    m_outputPage = new OutputGainPage(m_context);
    // This order fixes the page indexes 0 to 5 (Input, Matrix, XOVER, Delay, Output, Comp/Limit)
    // that EditorSelection's page constants and kPageCaptions rely on.
    m_pages->addTab(m_inputPage, QString());
    m_pages->addTab(m_matrixPage, QString());
    buildTabPage(EditorSelection::XoverPage, QStringLiteral("XOVER output tabs"));
    m_pages->addTab(m_delayPage, QString());
    m_pages->addTab(m_outputPage, QString());
    buildTabPage(EditorSelection::CompLimitPage, QStringLiteral("Comp/Limit channel tabs"));
    // Lets channelTabs(MatrixPage) return the matrix page's own tabs; its m_containers entry stays
    // null.
    m_tabs[EditorSelection::MatrixPage] = m_matrixPage->tabs();
    layout->addWidget(m_pages, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(this);
    m_cancel = new QPushButton(this);
    m_ok->setMinimumWidth(90);
    m_cancel->setMinimumWidth(90);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    m_handlers.on(m_ok, &QPushButton::clicked, [this] { close(); });
    m_handlers.on(m_cancel, &QPushButton::clicked, [this] { close(); });

    // showSequence blocks this signal and calls enterPage itself, so a page is entered only once
    // per show.
    m_handlers.on(m_pages, &QTabWidget::currentChanged, [this](int index) { enterPage(index); });
    m_handlers.on(m_outputPage, &OutputGainPage::outputCopyRequested, [this] { emit outputCopyRequested(); });

    // followStep later looks this up with findChild.
    new XoverEditorParts(*this);
    CompLimitPage::install(*this);

    // Runs after each step that MatrixEdits applies.
    m_edits.addFollower([this](const ParameterChanges& changes) { followStep(changes); });
    // Installed on the application, so presses and keys in the editor's dialogs, which are
    // separate windows, are seen as well.
    qApp->installEventFilter(this);
    m_handlers.on(qApp, &QApplication::focusChanged, [this] { m_history->closeGesture(); });

    setCaptions();
    applyCounts();
}

EditorWindow::~EditorWindow()
{
    // First of all: the hide and the deletion of the pages and dialogs that follow must not reach
    // a handler of this window (or of its pages and dialogs) any more.
    m_handlers.cut();
    // Removed before the members go; eventFilter also checks m_history for null.
    qApp->removeEventFilter(this);
    // The history reports to m_edits, which goes before the children do.
    delete m_history;
    // Once this is null, eventFilter, enterPage and onChannelTab leave the history alone for any
    // event that arrives during the rest of the teardown.
    m_history = nullptr;
    m_deferred.setEditorOnScreen(false);
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The history has already been deleted by the destructor.
    if (!m_history)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Clicks on one arrow button continue a run; a press on a fader starts a new drag.
        if (!qobject_cast<QAbstractButton*>(watched))
            m_history->closeGesture();
        break;
    case QEvent::ShortcutOverride:
        // Ctrl+Z in a text or value box that has nothing of its own to undo: the box may not claim
        // the key for its text, and the key press that follows is the editor's step undo.
        if (historyTakesKey(watched, static_cast<QKeyEvent*>(event))) {
            // Accepting the override keeps Qt from matching the action's shortcut, and returning
            // true keeps it from the box, so the key arrives as a KeyPress and the case below
            // triggers the action exactly once.
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        // Enter ends the gesture on both press and release; only a press can trigger an action.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            m_history->closeGesture();
        if (event->type() == QEvent::KeyPress && historyTakesKey(watched, keyEvent)) {
            // historyTakesKey only accepts an Undo or Redo key, so a key that is not Undo is Redo.
            QAction* action = isUndoKey(keyEvent) ? m_undo : m_redo;
            // A disabled action leaves the key swallowed all the same, so the box does not act on
            // it either.
            if (action->isEnabled())
                action->trigger();
            return true;
        }
        break;
    }
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

bool EditorWindow::isUndoKey(const QKeyEvent* event)
{
    // QKeySequence::Undo is the platform's standard binding, such as Ctrl+Z.
    return event->matches(QKeySequence::Undo);
}

bool EditorWindow::isRedoKey(const QKeyEvent* event) const
{
    // keyCombination includes the modifiers. The redo action's own shortcuts are checked first
    // because the platform's Redo binding may cover only one of them.
    const QKeySequence pressed(event->keyCombination());
    for (const QKeySequence& k : m_redo->shortcuts())
        if (k == pressed)
            return true;
    return event->matches(QKeySequence::Redo);
}

bool EditorWindow::historyTakesKey(QObject* watched, const QKeyEvent* event) const
{
    const bool undo = isUndoKey(event);
    if (!undo && !isRedoKey(event))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Key events also travel up to the parents of the focus widget, and those parents do not have
    // the focus, so this check keeps a single key press from being handled twice.
    if (!widget || !widget->hasFocus())
        return false;
    // The editor's own windows: the editor and its dialogs.
    const QWidget* window = widget->window();
    // Climbs from window to parent window. A dialog opened from within the editor reaches `this`,
    // while a window outside the editor, such as the main window, ends at nullptr.
    while (window && window != this)
        window = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!window)
        return false;
    // A ValueBox decides for itself whether it still has something to undo or redo.
    if (const auto* box = qobject_cast<const ValueBox*>(widget))
        return !box->hasOwnUndo(undo);
    const QLineEdit* text = qobject_cast<const QLineEdit*>(widget);
    // A spin box keeps its text in a child QLineEdit, which findChild finds recursively.
    if (!text && qobject_cast<const QAbstractSpinBox*>(widget))
        text = widget->findChild<const QLineEdit*>();
    if (!text || text->isReadOnly())
        return false; // other controls: the Undo and Redo keys reach the actions as they are
    // Once a value is taken the box has nothing left to undo, so Ctrl+Z undoes the editor's step;
    // while a value is being typed, isUndoAvailable is true and the box keeps the key.
    return undo ? !text->isUndoAvailable() : !text->isRedoAvailable();
}

void EditorWindow::followStep(const ParameterChanges& changes)
{
    // While the editor is hidden, no page is switched.
    if (!isVisible() || changes.empty())
        return;
    // A filter dialog on screen shows a step of its own; any other dialog closes first.
    if (auto* parts = findChild<XoverEditorParts*>(); parts && parts->followStep(changes)) {
        m_history->closeGesture();
        return;
    }
    using K = ParameterKind;
    // Only the first change decides the page and the channel.
    const ParameterId id = changes.front().id;
    const int channel = id.channel;
    int page = EditorSelection::OutputGainPage;
    switch (id.kind) {
    case K::InputLevel:
    case K::InputMute: page = EditorSelection::InputGainPage; break;
    case K::CrosspointLevel:
    case K::CrosspointMute: page = EditorSelection::MatrixPage; break;
    case K::OutputLevel:
    case K::OutputMute:
    case K::Polarity:
        // The XOVER page shows its output's gain and polarity as well: stay there.
        if (m_pages->currentIndex() == EditorSelection::XoverPage &&
            shownChannel(EditorSelection::XoverPage) == channel)
            page = EditorSelection::XoverPage;
        break;
    case K::Delay: page = EditorSelection::DelayPage; break;
    case K::Dynamics: page = EditorSelection::CompLimitPage; break;
    // Every other kind goes to the XOVER page.
    default: page = EditorSelection::XoverPage; break;
    }
    // setCurrentIndex emits currentChanged into enterPage, which selects the remembered tab; the
    // switch below then moves to the step's channel.
    if (m_pages->currentIndex() != page)
        m_pages->setCurrentIndex(page);
    switch (page) {
    case EditorSelection::MatrixPage:
    case EditorSelection::XoverPage:
    // Channels are 1-based and tabs 0-based: channel 3 selects tab index 2.
    case EditorSelection::CompLimitPage: selectChannelTab(page, channel - 1); break;
    default: {
        // The three strip pages are all reloaded without sending, whichever of them was chosen.
        LoadWithoutSending scope(m_deferred);
        m_inputPage->load();
        m_delayPage->load();
        m_outputPage->load();
        break;
    }
    }
    // The next edit starts a new step instead of merging into the one just undone or redone.
    m_history->closeGesture();
}

void EditorWindow::buildTabPage(int page, const QString& tabsName)
{
    auto* w = new QWidget;
    w->setAccessibleName(QString::fromLatin1(kPageCaptions[page]));
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(8, 8, 8, 8);
    auto* tabs = new QTabBar(w);
    // onChannelTab focuses the tab bar only when its focus policy is not NoFocus.
    tabs->setFocusPolicy(Qt::StrongFocus);
    tabs->setExpanding(false);
    tabs->setAccessibleName(tabsName);
    v->addWidget(tabs);
    auto* container = new QWidget(w);
    auto* cl = new QVBoxLayout(container);
    cl->setContentsMargins(0, 0, 0, 0);
    v->addWidget(container, 1);
    // Both arrays are indexed by page number; the other entries stay null.
    m_tabs[std::size_t(page)] = tabs;
    m_containers[std::size_t(page)] = container;
    m_pages->addTab(w, QString());
    // The page is captured so that one slot serves both tab bars.
    m_handlers.on(tabs, &QTabBar::currentChanged, [this, page](int index) { onChannelTab(page, index); });
}

QWidget* EditorWindow::pageContainer(int page) const
{
    // Out-of-range pages, and pages without a container, give nullptr.
    return (page >= 0 && page < 6) ? m_containers[std::size_t(page)] : nullptr;
}

QTabBar* EditorWindow::channelTabs(int page) const
{
    return (page >= 0 && page < 6) ? m_tabs[std::size_t(page)] : nullptr;
}

void EditorWindow::setPageContent(int page, EditorPageContent* content)
{
    // Any other page is ignored. The content is not owned, so it must outlive the window or never
    // be called after it is gone.
    if (isTabPage(page))
        m_contents[std::size_t(page)] = content;
}

int EditorWindow::shownChannel(int page) const
{
    if (page == EditorSelection::MatrixPage)
        return m_matrixPage->shownOutput();
    if (isTabPage(page))
        return m_tabs[std::size_t(page)]->currentIndex() + 1;
    return 0;
}

void EditorWindow::selectChannelTab(int page, int index)
{
    if (page == EditorSelection::MatrixPage) {
        // The matrix page picks its output through its own tabs and reports the output it shows.
        m_matrixPage->selectTab(index);
        emit channelSelected(page, m_matrixPage->shownOutput());
        return;
    }
    if (!isTabPage(page))
        return;
    QTabBar* tabs = m_tabs[std::size_t(page)];
    // With 8 tabs, an index of 15 becomes 7.
    index = std::clamp(index, 0, tabs->count() - 1);
    {
        // Blocked so that onChannelTab runs once, below, even when the index is already current
        // and no signal would come.
        const QSignalBlocker blocker(tabs);
        tabs->setCurrentIndex(index);
    }
    onChannelTab(page, index);
}

void EditorWindow::onChannelTab(int page, int index)
{
    // QTabBar reports -1 when it has no current tab.
    if (index < 0)
        return;
    if (m_history)
        m_history->closeGesture();
    QTabBar* tabs = m_tabs[std::size_t(page)];
    // Focus is only given on screen, not while the hidden dialog is being set up.
    if (tabs->focusPolicy() != Qt::NoFocus && tabs->isVisible())
        tabs->setFocus(Qt::TabFocusReason);
    // Both tab pages share this one remembered tab, so switching channels on one page also sets
    // the tab for the other.
    m_context.store.params.rememberedTab = std::uint8_t(index);
    // The channel is capped at 16: index 15 gives 16.
    loadTabChannel(page, std::min(index, 15) + 1);
    emit channelSelected(page, index + 1);
}

void EditorWindow::loadTabChannel(int page, int channel)
{
    // Marks still pending belong to the channel shown so far: send them before the switch.
    m_deferred.sendPendingNow();
    EditorSelection& sel = m_deferred.selection();
    // Only the two tab pages call this, so any page other than XOVER is Comp/Limit.
    if (page == EditorSelection::XoverPage)
        sel.peqOutput = channel;
    else
        sel.dynamicsChannel = channel;
    if (EditorPageContent* content = m_contents[std::size_t(page)]) {
        content->loadChannel(channel);
    } else {
        LoadWithoutSending scope(m_deferred);
    }
}

void EditorWindow::setCaptions()
{
    m_ok->setText(QStringLiteral("OK"));
    m_ok->setAccessibleName(QStringLiteral("OK"));
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    for (int p = 0; p < 6; ++p)
        m_pages->setTabText(p, QString::fromLatin1(kPageCaptions[p]));
    m_inputPage->setCaptions();
    m_matrixPage->setCaptions();
    m_delayPage->setCaptions();
    m_outputPage->setCaptions();
    // The current counts are kept and the texts are rewritten: "CH 1" on the XOVER page, "CH1" on
    // the Comp/Limit page.
    setTabCount(m_tabs[EditorSelection::XoverPage], m_tabs[EditorSelection::XoverPage]->count(), QStringLiteral("CH "));
    setTabCount(m_tabs[EditorSelection::CompLimitPage], m_tabs[EditorSelection::CompLimitPage]->count(),
                QStringLiteral("CH"));
    // The installed content gets its captions after the tabs.
    for (EditorPageContent* c : m_contents)
        if (c)
            c->setCaptions();
}

void EditorWindow::applyCounts()
{
    // With 4 outputs, both tab pages get four tabs and the delay and output pages show four
    // strips.
    const DeviceModel& m = m_context.store.model;
    m_inputPage->setVisibleCount(m.inputs);
    m_matrixPage->setCounts(m.inputs, m.outputs);
    m_delayPage->setVisibleCount(m.outputs);
    m_outputPage->setVisibleCount(m.outputs);
    setTabCount(m_tabs[EditorSelection::XoverPage], m.outputs, QStringLiteral("CH "));
    setTabCount(m_tabs[EditorSelection::CompLimitPage], m.outputs, QStringLiteral("CH"));
    for (EditorPageContent* c : m_contents)
        if (c)
            c->setCounts(m.inputs, m.outputs);
}

void EditorWindow::openAt(int page, int tab)
{
    MatrixParameters& p = m_context.store.params;
    // The stored page is clamped to 0 to 5 and the tab to 0 to 15.
    p.rememberedPage = std::uint8_t(std::clamp(page, 0, 5));
    p.rememberedTab = std::uint8_t(std::clamp(tab, 0, 15));
    if (isVisible()) {
        // An editor that is already visible gets no new showEvent, so the sequence is run
        // directly.
        showSequence();
        return;
    }
    open();
}

void EditorWindow::revealHoldRow()
{
    if (!isVisible() || m_holdRowRevealed)
        return;
    // Only the first reveal while on screen emits the signal.
    m_holdRowRevealed = true;
    emit holdRowRevealRequested();
}

void EditorWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shows that come from the window system do not reload the controls; only shows made by the
    // program do.
    if (event->spontaneous())
        return;
    if (!parentWidget()) {
        // A dialog without a parent is centred on the primary screen's available area.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    showSequence();
}

void EditorWindow::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    // The flush timers stop with the editor: what is still marked goes out now, while the editor
    // still counts as on screen, instead of waiting for a show whose load would drop it; a fresh
    // edit's second send follows on the step ticks.
    m_deferred.sendPendingNow();
    m_deferred.setEditorOnScreen(false);
}

void EditorWindow::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Regaining the focus ends the marks: what is still marked goes out now, nothing is lost.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() && !m_showing)
        m_deferred.sendPendingNow();
}

void EditorWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter ends a typed value and nothing else: the editor has no default button to press.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Swallowed here, so QDialog's default-button handling never sees Enter.
        event->accept();
        return;
    }
    // The hold-row key, as a plain key press rather than a shortcut: a shortcut the main window
    // registers for the same key on this window takes precedence and there is no ambiguity.
    const auto mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_L && mods == (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) {
        revealHoldRow();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void EditorWindow::showSequence()
{
    m_showing = true;
    {
        // Every load in this block stays unsent, so showing the editor never sends values back to
        // the unit.
        LoadWithoutSending scope(m_deferred);
        m_deferred.resetReplyWatch();
        m_deferred.setEditorOnScreen(true);
        setCaptions();
        applyCounts();
        m_delayPage->load();
        m_inputPage->load();
        m_outputPage->load();
        m_title->setText(titleFor(m_context.store.model.code));
        m_title->setAccessibleName(m_title->text());

        // Clamped again because the stored byte may hold any value.
        const int page = std::clamp(int(m_context.store.params.rememberedPage), 0, 5);
        {
            // The signal is blocked and enterPage is called directly, so the page is entered even
            // when the index does not change.
            const QSignalBlocker blocker(m_pages);
            m_pages->setCurrentIndex(page);
        }
        enterPage(page);
        // Runs after the page has been entered, still inside the scope.
        m_delayPage->refreshUnits();
    }
    m_showing = false;
}

void EditorWindow::enterPage(int index)
{
    if (m_history)
        m_history->closeGesture();
    // The deferred send is told which page is on screen before the page is loaded.
    m_deferred.selection().pageShown = index;
    const int tab = m_context.store.params.rememberedTab;
    switch (index) {
    // The Input Gain page only clears its highlights and the Delay page does nothing; the Output
    // Gain page is reloaded.
    case EditorSelection::InputGainPage: m_inputPage->repaintWhite(); break;
    case EditorSelection::MatrixPage: m_matrixPage->selectTab(tab); break;
    case EditorSelection::XoverPage:
    case EditorSelection::CompLimitPage: selectChannelTab(index, tab); break;
    case EditorSelection::OutputGainPage: m_outputPage->load(); break;
    default: break;
    }
}
