/*
 * Builds and runs the modal memory window: a two-column table with one row per program, a column
 * of eight buttons and a hidden closing note, all held at a fixed size. Each click goes through
 * onButton to the MemoryOperations object made at the end of the constructor, which is handed this
 * window as its MemoryView and drives it through showRow, selectRow, setOperationsEnabled,
 * runNameDialog, closeWindow and the rest. Session callbacks refresh the texts or reset the rows,
 * and each window activation re-enables the buttons unless an operation is still busy.
 */
#include "programs/widgets/MemoryWindow.h"

#include "link/Session.h"
#include "programs/widgets/ProgramNameDialog.h"
#include "programs/widgets/QtOperatorPrompts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Indexed by the same b as Button(b), so the order here must match the Button enum.
constexpr const char* kCaptions[MemoryWindow::kButtonCount] = {
    "Refresh", "Upload", "File Down", "Setup Down", "Delete", "Delete All", "Save", "OK",
};
constexpr int kVisibleRows = 12;
// mayOpen needs LockState strictly below this, so a lock of 127 or more keeps the window shut.
constexpr std::uint8_t kLockLimit = 127;
} // namespace

MemoryWindow::MemoryWindow(Session& session, ProgramMemory& memory, QWidget* parent, OperatorPrompts* prompts)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("Form38"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // With no prompts given, the window owns a QtOperatorPrompts in m_ownPrompts and uses that
    // instead.
    if (!prompts) {
        m_ownPrompts = std::make_unique<QtOperatorPrompts>(this);
        prompts = m_ownPrompts.get();
    }

    m_list = new QTableWidget(MemoryOperations::kPrograms, 2, this);
    m_list->setObjectName(QStringLiteral("StringGrid1"));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->horizontalHeader()->setHighlightSections(false);
    m_list->setColumnWidth(0, 90);
    m_list->setColumnWidth(1, 123);
    m_list->setWordWrap(false);
    // Every cell gets an item up front (number 1 to kPrograms, empty name), so showRow can call
    // item() without a null check.
    for (int r = 0; r < MemoryOperations::kPrograms; ++r) {
        m_list->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
        m_list->setItem(r, 1, new QTableWidgetItem(QString()));
    }
    // Row height follows the font plus 8 pixels; a 16-pixel font gives 24-pixel rows.
    const int rowHeight = m_list->fontMetrics().height() + 8;
    m_list->verticalHeader()->setMinimumSectionSize(rowHeight);
    m_list->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Sized to show exactly kVisibleRows rows: width is both column widths plus the always-on
    // scroll bar and frames, and height is the header plus 12 rows (288 pixels at 24 each) plus
    // frames.
    m_list->setFixedSize(90 + 123 + m_list->verticalScrollBar()->sizeHint().width() + 2 * m_list->frameWidth(),
                         m_list->horizontalHeader()->sizeHint().height() + kVisibleRows * rowHeight +
                             2 * m_list->frameWidth());
    m_list->setCurrentCell(0, 0);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    for (int b = 0; b < kButtonCount; ++b) {
        auto* button = new QPushButton(this);
        button->setObjectName(QStringLiteral("Button%1").arg(b + 1));
        button->setAutoDefault(false);
        button->setMinimumWidth(96);
        m_buttons[std::size_t(b)] = button;
        // The stretch goes in just before OK, pushing OK to the bottom apart from the operation
        // buttons.
        if (b == Ok)
            buttons->addStretch(1);
        buttons->addWidget(button);
        // Copied per button into the lambda, so each click reports its own button.
        const Button which = Button(b);
        m_handlers.on(button, &QPushButton::clicked, [this, which] { onButton(which); });
    }

    m_closingNote = new QLabel(this);
    m_closingNote->setObjectName(QStringLiteral("ClosingNote"));
    m_closingNote->setWordWrap(true);
    m_closingNote->hide();

    auto* columns = new QHBoxLayout;
    columns->setSpacing(10);
    columns->addWidget(m_list);
    columns->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addLayout(columns);
    layout->addWidget(m_closingNote);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_nameDialog = new ProgramNameDialog(this);
    // Made only after every widget and the name dialog exist, because it receives this window as
    // its view.
    m_operations = std::make_unique<MemoryOperations>(session, memory, *this, *prompts);

    refreshTexts();
    // Registered last; the destructor removes it again.
    m_session.addObserver(this);
}

MemoryWindow::~MemoryWindow()
{
    // Before anything else: the hide that destruction brings moves the focus and may raise
    // signals of the controls, which must not reach a handler of this window any more.
    m_handlers.cut();
    m_session.removeObserver(this);
}

bool MemoryWindow::mayOpen() const
{
    // All three must hold: the link reports connected, the lock is below the limit, and no
    // procedure runs.
    return m_session.link.LinkConnected == kSet && m_session.link.LockState < kLockLimit &&
           !m_session.procedureRunning();
}

bool MemoryWindow::showIfAllowed()
{
    // A visible window is not shown again; otherwise exec() blocks until the window closes.
    if (!mayOpen() || isVisible())
        return false;
    exec();
    return true;
}

void MemoryWindow::refreshTexts()
{
    setWindowTitle(QStringLiteral("Memory precinct"));
    for (int b = 0; b < kButtonCount; ++b) {
        const QString caption = QString::fromLatin1(kCaptions[b]);
        m_buttons[std::size_t(b)]->setText(caption);
        m_buttons[std::size_t(b)]->setAccessibleName(caption);
    }
    m_list->setHorizontalHeaderLabels({QStringLiteral("Program"), QStringLiteral("Name")});
    m_list->setAccessibleName(QStringLiteral("Program list"));
    m_nameDialog->refreshTexts();
}

// The online state does not change any text, so the flag is ignored.
void MemoryWindow::refreshTexts(bool /*online*/)
{
    refreshTexts();
}

void MemoryWindow::disconnectStarted()
{
    m_operations->resetAllRows();
}

bool MemoryWindow::event(QEvent* event)
{
    // Also fires when a nested question or the name dialog closes, which brings this window back
    // to the front.
    if (event->type() == QEvent::WindowActivate)
        activate();
    return QDialog::event(event);
}

void MemoryWindow::activate()
{
    refreshTexts();
    // An operation that is still running (its question or the name dialog just closed) keeps
    // the buttons disabled until it ends.
    if (!m_operations->busy())
        setOperationsEnabled(true);
}

void MemoryWindow::onButton(Button which)
{
    switch (which) {
    case Refresh: m_operations->run(MemoryOperations::Operation::Refresh); break;
    case Upload: m_operations->run(MemoryOperations::Operation::Upload); break;
    case FileDown: m_operations->run(MemoryOperations::Operation::FileDown); break;
    case SetupDown: m_operations->run(MemoryOperations::Operation::SetupDown); break;
    case Delete: m_operations->run(MemoryOperations::Operation::Delete); break;
    case DeleteAll: m_operations->run(MemoryOperations::Operation::DeleteAll); break;
    case Save: m_operations->run(MemoryOperations::Operation::Save); break;
    case Ok: m_operations->ok(); break;
    // Present only to cover every enum value; it does nothing.
    case kButtonCount: break;
    }
}

void MemoryWindow::showRow(int program, const QString& number, const QString& name)
{
    // Programs are 1-based; program 16 writes row 15, and anything outside 1 to kPrograms is
    // ignored.
    if (program < 1 || program > MemoryOperations::kPrograms)
        return;
    m_list->item(program - 1, 0)->setText(number);
    m_list->item(program - 1, 1)->setText(name);
}

void MemoryWindow::selectRow(int program)
{
    if (program >= 1 && program <= MemoryOperations::kPrograms)
        m_list->setCurrentCell(program - 1, 0);
}

int MemoryWindow::selectedProgram() const
{
    const int row = m_list->currentRow();
    // With no current row the first program is assumed; row 3 gives program 4.
    return row < 0 ? 1 : row + 1;
}

void MemoryWindow::setOperationsEnabled(bool enabled)
{
    // OK is left out so it stays usable while an operation runs.
    for (int b = 0; b < kButtonCount; ++b)
        if (b != Ok)
            m_buttons[std::size_t(b)]->setEnabled(enabled);
    m_list->setEnabled(enabled);
}

void MemoryWindow::setNameText(const QString& text)
{
    m_nameDialog->setText(text);
}

QString MemoryWindow::nameText() const
{
    return m_nameDialog->text();
}

bool MemoryWindow::runNameDialog()
{
    // Over this window, or over the main window while this one is closed (DownloadToProgram).
    QWidget* anchor = isVisible() ? static_cast<QWidget*>(this) : parentWidget() ? parentWidget()->window() : nullptr;
    // The dialog is centred only over a visible anchor; otherwise it keeps its last position.
    if (anchor && anchor->isVisible()) {
        m_nameDialog->adjustSize();
        m_nameDialog->move(anchor->frameGeometry().center() - m_nameDialog->rect().center());
    }
    // Cleared first so that a dialog closed without OK yields false rather than an earlier result.
    m_nameDialog->setResultFlag(0);
    m_nameDialog->exec();
    return m_nameDialog->resultFlag() == ProgramNameDialog::kResultOk;
}

void MemoryWindow::closeWindow()
{
    // When the window is already closed, as during DownloadToProgram, nothing happens.
    if (isVisible())
        accept();
}

void MemoryWindow::reject()
{
    // True means an operation is still running and closing is deferred until it ends, so the
    // window stays open.
    if (m_operations->closeWhenDone())
        return;
    QDialog::reject();
}

void MemoryWindow::showClosingWhenDone(bool waiting)
{
    const QString text = QStringLiteral("The window closes when the operation in progress has finished.");
    // The text is cleared when not waiting, which also empties the accessible name.
    m_closingNote->setText(waiting ? text : QString());
    m_closingNote->setAccessibleName(m_closingNote->text());
    m_closingNote->setVisible(waiting);
    // Pressed once is enough: OK waits with the operation.
    m_buttons[Ok]->setEnabled(!waiting);
}

void MemoryWindow::settingsReplaced()
{
    // Passed on as a signal so the parameter editor can reload.
    emit parametersReplaced();
}
