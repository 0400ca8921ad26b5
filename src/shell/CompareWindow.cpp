/*
 * Builds and drives the compare dialog. compareWith stores the other side, and refresh runs
 * CompareParameters against the session's store; rebuild then fills a two-level tree of channel
 * groups and difference rows. Each row carries its packed ParameterId under kIdRole, which
 * applyFilter, rowOf and takeSelected read back to match rows to differences. Group ticks are
 * derived from the shown rows by showGroupTick, and onItemChanged pushes a group tick down to
 * those rows; both block the tree's signals so their own check changes do not re-enter
 * onItemChanged. Unit reads go through runRead, which disables the list while
 * Session::runProcedure runs, and reject turns Cancel into an abort request.
 */
#include "shell/CompareWindow.h"

#include "editor/MatrixEdits.h"
#include "link/Session.h"
#include "programs/ProgramMemory.h"
#include "programs/UnitBackupProcedures.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace {

// Item data role holding a row's packed ParameterId. Group items never set it; rowOf and
// applyFilter read it from child rows only.
constexpr int kIdRole = Qt::UserRole + 1;

// Puts the kind at bit 16 and above, the channel in bits 8–15 and the index in bits 0–7. For
// example, kind 2, channel 3 and index 5 give 0x020305.
int packId(ParameterId id)
{
    return (int(id.kind) << 16) | (id.channel << 8) | id.index;
}

// Reads back the three bytes that packId wrote, each masked to 8 bits.
ParameterId unpackId(int packed)
{
    return ParameterId{ParameterKind((packed >> 16) & 0xFF), std::uint8_t((packed >> 8) & 0xFF),
                       std::uint8_t(packed & 0xFF)};
}

// "PEQ 2 · Gain", "Matrix · Input 5", "Gain".
QString rowText(ParameterId id)
{
    const QString name = ParameterNameText(id);
    // A parameter with no name of its own shows the block text alone, as in the "Gain" example.
    return name.isEmpty() ? ParameterBlockText(id) : ParameterBlockText(id) + QStringLiteral(" \u00b7 ") + name;
}

} // namespace

CompareWindow::CompareWindow(Session& session, ProgramMemory& memory, MatrixEdits& edits, QWidget* parent)
    : QDialog(parent), m_session(session), m_memory(memory), m_edits(edits)
{
    setWindowTitle(QStringLiteral("Compare"));
    setObjectName(QStringLiteral("CompareWindow"));
    resize(720, 600);

    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_summary->setAccessibleName(QStringLiteral("Summary"));
    m_filter = new QLineEdit(this);
    m_filter->setPlaceholderText(QStringLiteral("Filter by channel, block or name, e.g. \"Output 3\" or \"PEQ\""));
    m_filter->setAccessibleName(QStringLiteral("Filter"));
    m_filter->setClearButtonEnabled(true);
    m_list = new QTreeWidget(this);
    m_list->setAccessibleName(QStringLiteral("Differences"));
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QStringLiteral("Parameter"), QStringLiteral("Here"), QStringLiteral("There")});
    m_list->setUniformRowHeights(true);
    // Rows are chosen through their check boxes only, so no selection state competes with the
    // ticks.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The Parameter column takes the spare width, while Here and There keep 150 pixels each.
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->resizeSection(1, 150);
    m_list->header()->resizeSection(2, 150);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAccessibleName(QStringLiteral("Message"));

    m_tickAll = new QPushButton(QStringLiteral("Tick all shown"), this);
    m_tickNone = new QPushButton(QStringLiteral("Clear ticks"), this);
    m_take = new QPushButton(QStringLiteral("Take selected"), this);
    m_take->setToolTip(QStringLiteral("Apply the ticked values of the other side here, as one step you can undo"));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {m_tickAll, m_tickNone, m_take, m_cancel, m_close}) {
        b->setAccessibleName(b->text());
        // No button becomes the default, so Enter typed in the filter box does not click Take
        // selected or Close.
        b->setAutoDefault(false);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_tickAll);
    buttons->addWidget(m_tickNone);
    buttons->addStretch(1);
    buttons->addWidget(m_take);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_filter);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_progress);
    layout->addWidget(m_message);
    layout->addLayout(buttons);

    m_handlers.on(m_filter, &QLineEdit::textChanged, [this] { applyFilter(); });
    m_handlers.on(m_list, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* item) { onItemChanged(item); });
    m_handlers.on(m_tickAll, &QPushButton::clicked, [this] { tickAllShown(true); });
    m_handlers.on(m_tickNone, &QPushButton::clicked, [this] { tickAllShown(false); });
    m_handlers.on(m_take, &QPushButton::clicked, [this] { takeSelected(); });
    m_handlers.on(m_cancel, &QPushButton::clicked, [this] { reject(); });
    m_handlers.on(m_close, &QPushButton::clicked, [this] { accept(); });
    // Registered so that progressChanged receives the session's progress during a read; the
    // destructor removes it again.
    m_session.addObserver(this);
    // Starts idle, with the progress bar and Cancel hidden and the tick and take buttons disabled
    // until a comparison has rows.
    setReading(false);
    updateButtons();
}

CompareWindow::~CompareWindow()
{
    // Handlers are cut before the observer is removed, so no handler runs on a window that is
    // being destroyed.
    m_handlers.cut();
    m_session.removeObserver(this);
}

QString CompareWindow::message() const
{
    return m_message->text();
}

void CompareWindow::compareWith(const QString& source, const ImageParameters& there)
{
    m_source = source;
    m_there = there;
    m_haveThere = true;
    // Drops any note left by an earlier read or take.
    m_message->clear();
    refresh();
}

void CompareWindow::refresh()
{
    // Before the first compareWith there is nothing to compare against, so a refresh does nothing.
    if (!m_haveThere)
        return;
    const ParameterStore& store = m_session.store;
    // Compares the editor's live parameters and model with the stored other side, so a refresh
    // after edits reflects them without reading the unit again.
    m_comparison = CompareParameters(store.params, store.model, m_there.params, m_there.model);
    rebuild();
}

// While reading, Close and the list are disabled and Cancel is shown and enabled; updateButtons
// then turns the tick and take buttons off as well.
void CompareWindow::setReading(bool reading)
{
    m_reading = reading;
    m_progress->setVisible(reading);
    m_cancel->setVisible(reading);
    m_cancel->setEnabled(reading);
    m_close->setEnabled(!reading);
    m_list->setEnabled(!reading);
    updateButtons();
}

bool CompareWindow::runRead(const QString& what, const std::function<void()>& read)
{
    // Both refusals leave their reason in the message and change nothing else.
    if (m_session.procedureRunning()) {
        m_message->setText(QStringLiteral("Another transfer is running; try again when it has finished."));
        return false;
    }
    if (m_session.link.LinkConnected != kSet) {
        m_message->setText(QStringLiteral("Connect to a unit first (Tools > Connect)."));
        return false;
    }
    m_cancelled = false;
    m_progress->setValue(0);
    m_message->setText(what);
    setReading(true);
    // Shown so that the progress bar and Cancel are visible when a read is started before the
    // window was opened.
    if (!isVisible())
        show();
    // Returns once the procedure ends; if reject runs while it is in progress, it sets
    // m_cancelled.
    const bool completed = m_session.runProcedure(read);
    // Resets the session's progress so the next procedure starts from zero.
    m_session.setProgress(0);
    setReading(false);
    // A procedure that did not complete and a Cancel press both count as cancelled, even when the
    // read produced data.
    if (!completed || m_cancelled) {
        m_message->setText(QStringLiteral("Cancelled; nothing was read."));
        return false;
    }
    return true;
}

bool CompareWindow::readProgramNames(std::array<ProgramNameResult, 17>& names)
{
    UnitBackupProcedures procedures(m_session, m_memory);
    if (!runRead(QStringLiteral("Reading the names of the unit's programs..."),
                 [&] { names = procedures.readNames({}); }))
        return false;
    // Clears the reading text, since no comparison follows a name read.
    m_message->clear();
    return true;
}

bool CompareWindow::compareWithUnit(int program)
{
    UnitBackupProcedures procedures(m_session, m_memory);
    MatrixImage image{};
    bool complete = false;
    // Program 0 names the running settings, and any other number names a stored program. For
    // example, 3 gives "program 3 of the unit".
    const QString source = program == 0 ? QStringLiteral("the unit's running settings")
                                        : QStringLiteral("program %1 of the unit").arg(program);
    if (!runRead(QStringLiteral("Reading %1...").arg(source), [&] { complete = procedures.readImage(program, image); }))
        return false;
    // An incomplete image is not compared, so the list keeps its previous content.
    if (!complete) {
        m_message->setText(QStringLiteral("The unit did not send all of %1; nothing was compared.").arg(source));
        return false;
    }
    // The raw image is decoded into parameters before comparing.
    compareWith(source, DecodeImageParameters(image));
    return true;
}

void CompareWindow::rebuild()
{
    // Blocks itemChanged while rows are created with their check states, so onItemChanged does not
    // run for each new row.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    // The map only finds an existing group. Groups are appended as their channel first appears, so
    // they follow the order of the differences.
    std::map<QString, QTreeWidgetItem*> groups;
    for (const ParameterDifference& d : m_comparison.differences) {
        const QString channel = ParameterChannelText(d.id);
        QTreeWidgetItem*& group = groups[channel];
        if (!group) {
            group = new QTreeWidgetItem(m_list, {channel});
            // Not auto-tristate: that would tick the rows the filter hides as well.
            group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            group->setCheckState(0, Qt::Unchecked);
            group->setExpanded(true);
        }
        const auto [here, there] = DifferenceValueTexts(d);
        auto* row = new QTreeWidgetItem(group, {rowText(d.id), here, there});
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Every rebuild starts all rows unticked, so ticks do not survive a refresh.
        row->setCheckState(0, Qt::Unchecked);
        // Lets applyFilter, rowOf and takeSelected find the difference behind this row.
        row->setData(0, kIdRole, packId(d.id));
        row->setToolTip(0, DifferenceText(d));
    }
    const int n = int(m_comparison.differences.size());
    QString text = QStringLiteral("Here: the settings in the editor. There: %1.").arg(m_source);
    if (m_comparison.configurationDiffers()) {
        text += QStringLiteral(" Configuration %1 here, %2 there.")
                    .arg(ConfigurationText(m_comparison.here), ConfigurationText(m_comparison.there));
    }
    // For example, 3 differences give " 3 parameters differ."; one difference has its own singular
    // text.
    text += n == 0   ? QStringLiteral(" No parameter differs.")
            : n == 1 ? QStringLiteral(" 1 parameter differs.")
                     : QStringLiteral(" %1 parameters differ.").arg(n);
    m_summary->setText(text);
    // Re-applies the current filter text, so the operator's filter survives the rebuild that
    // follows a take.
    applyFilter();
    updateButtons();
}

void CompareWindow::applyFilter()
{
    const QString needle = m_filter->text().trimmed();
    for (int g = 0; g < m_list->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_list->topLevelItem(g);
        int shown = 0;
        for (int r = 0; r < group->childCount(); ++r) {
            QTreeWidgetItem* row = group->child(r);
            const QString label = ParameterLabel(unpackId(row->data(0, kIdRole).toInt()));
            // The needle also matches the group text joined to the row text, case ignored. For
            // example, "output 3" matches every row of the group "Output 3".
            const bool match = needle.isEmpty() || label.contains(needle, Qt::CaseInsensitive) ||
                               (group->text(0) + QLatin1Char(' ') + row->text(0)).contains(needle, Qt::CaseInsensitive);
            row->setHidden(!match);
            shown += match ? 1 : 0;
        }
        // A group with no matching row is hidden, and its tick is then recomputed over the rows
        // still shown.
        group->setHidden(shown == 0);
        showGroupTick(group);
    }
    updateButtons();
}

bool CompareWindow::isShownTicked(const QTreeWidgetItem* row)
{
    // Counts a row only when the row and its group are both visible and the row is fully checked.
    // Null gives false, since rowOf may return null.
    return row && !row->isHidden() && row->parent() && !row->parent()->isHidden() && row->checkState(0) == Qt::Checked;
}

void CompareWindow::showGroupTick(QTreeWidgetItem* group)
{
    int shown = 0;
    int ticked = 0;
    for (int r = 0; r < group->childCount(); ++r) {
        const QTreeWidgetItem* row = group->child(r);
        if (row->isHidden())
            continue;
        ++shown;
        ticked += row->checkState(0) == Qt::Checked ? 1 : 0;
    }
    // For example, 4 shown rows with 2 ticked give PartiallyChecked. Hidden rows are ignored, so a
    // group whose ticked rows are all hidden shows unticked.
    const Qt::CheckState state = ticked == 0 ? Qt::Unchecked : ticked == shown ? Qt::Checked : Qt::PartiallyChecked;
    // Blocked so that setting the group's state is not taken by onItemChanged as a click on the
    // group.
    const QSignalBlocker blocker(m_list);
    group->setCheckState(0, state);
}

void CompareWindow::onItemChanged(QTreeWidgetItem* item)
{
    if (!item)
        return;
    QTreeWidgetItem* group = item->parent();
    // Only top-level items have no parent, so this branch handles a group click; a row click falls
    // through and just recounts its group.
    if (!group) {
        // The operator ticked or cleared a group: its shown rows follow, the hidden ones stay.
        group = item;
        // Anything but Unchecked is taken as Checked, so a click on a group always gives all or
        // none of its shown rows.
        const Qt::CheckState state = group->checkState(0) == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
        const QSignalBlocker blocker(m_list);
        for (int r = 0; r < group->childCount(); ++r) {
            QTreeWidgetItem* row = group->child(r);
            if (!row->isHidden())
                row->setCheckState(0, state);
        }
    }
    showGroupTick(group);
    updateButtons();
}

void CompareWindow::tickAllShown(bool ticked)
{
    {
        const QSignalBlocker blocker(m_list);
        for (int g = 0; g < m_list->topLevelItemCount(); ++g) {
            QTreeWidgetItem* group = m_list->topLevelItem(g);
            for (int r = 0; r < group->childCount(); ++r) {
                QTreeWidgetItem* row = group->child(r);
                // Clearing reaches every row, hidden ones included, while ticking reaches only
                // shown rows.
                if (!ticked)
                    row->setCheckState(0, Qt::Unchecked);
                else if (!row->isHidden())
                    row->setCheckState(0, Qt::Checked);
            }
        }
    }
    // Group states cannot follow the row changes made under the blocker by themselves, so each
    // group is recounted here.
    for (int g = 0; g < m_list->topLevelItemCount(); ++g)
        showGroupTick(m_list->topLevelItem(g));
    updateButtons();
}

QTreeWidgetItem* CompareWindow::rowOf(ParameterId id) const
{
    // A linear search that compares packed ids. It returns null when the parameter has no row, for
    // example after a refresh in which it no longer differs.
    const int packed = packId(id);
    for (int g = 0; g < m_list->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = m_list->topLevelItem(g);
        for (int r = 0; r < group->childCount(); ++r)
            if (group->child(r)->data(0, kIdRole).toInt() == packed)
                return group->child(r);
    }
    return nullptr;
}

int CompareWindow::takeSelected()
{
    // Nothing is taken while a read runs.
    if (m_reading)
        return 0;
    // Exactly what is shown ticked: a row ticked and then hidden by the filter is not taken.
    // A value the editor has come to hold meanwhile is not taken again: the count is what changes.
    const MatrixParameters& now = m_session.store.params;
    ParameterChanges changes;
    int hiddenTicked = 0;
    for (const ParameterDifference& d : m_comparison.differences) {
        const QTreeWidgetItem* row = rowOf(d.id);
        if (isShownTicked(row)) {
            // The old value of each change is the editor's current value, read now rather than
            // taken from the comparison.
            const int here = ReadParameter(now, d.id);
            if (here != d.there)
                changes.push_back({d.id, here, d.there});
        } else if (row && row->checkState(0) == Qt::Checked)
            ++hiddenTicked;
    }
    // With nothing to change, no step is made and the message is left as it was.
    if (changes.empty())
        return 0;
    const int n = int(changes.size());
    // A single change names its parameter in the step text; more changes give only the count, for
    // example "Take 4 values from program 2 of the unit".
    const QString text = n == 1 ? QStringLiteral("Take %1 from %2").arg(ParameterStepText(changes.front().id), m_source)
                                : QStringLiteral("Take %1 values from %2").arg(n).arg(m_source);
    m_edits.take(changes, text);
    // Refreshing after the take drops the taken values from the list and clears every tick through
    // the rebuild.
    refresh();
    QString text2 = n == 1 ? QStringLiteral("Took 1 value; Edit > Undo takes it back.")
                           : QStringLiteral("Took %1 values; Edit > Undo takes them back.").arg(n);
    if (hiddenTicked > 0) {
        text2 += hiddenTicked == 1
                     ? QStringLiteral(" 1 ticked value that the filter hides was not taken.")
                     : QStringLiteral(" %1 ticked values that the filter hides were not taken.").arg(hiddenTicked);
    }
    m_message->setText(text2);
    return n;
}

void CompareWindow::updateButtons()
{
    bool anyTicked = false;
    // Stops at the first shown tick. Take and Clear ticks need one shown tick, Tick all needs any
    // difference, and all three are off while reading.
    for (int g = 0; g < m_list->topLevelItemCount() && !anyTicked; ++g) {
        const QTreeWidgetItem* group = m_list->topLevelItem(g);
        for (int r = 0; r < group->childCount() && !anyTicked; ++r)
            anyTicked = isShownTicked(group->child(r));
    }
    const bool any = !m_comparison.differences.empty();
    m_take->setEnabled(!m_reading && anyTicked);
    m_tickAll->setEnabled(!m_reading && any);
    m_tickNone->setEnabled(!m_reading && anyTicked);
}

void CompareWindow::progressChanged(int percent)
{
    // Progress is shown only while this window's own read runs.
    if (m_reading)
        m_progress->setValue(percent);
}

void CompareWindow::reject()
{
    if (m_reading) {
        // The read ends at its next wait; the window stays to say so.
        m_cancelled = true;
        // Disabled so that a second press does not repeat the request; setReading enables it again
        // at the next read.
        m_cancel->setEnabled(false);
        m_message->setText(QStringLiteral("Cancelling..."));
        m_session.pump().requestAbort();
        return;
    }
    // Escape and Close reach this point too, and they close the window only when no read runs.
    QDialog::reject();
}
