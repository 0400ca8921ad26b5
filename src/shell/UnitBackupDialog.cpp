/*
 * A modal dialog that runs three unit procedures of m_procedures and shows their outcome. backUp()
 * reads the unit into a backup file. prepareRestore() reads a backup and the unit's program names
 * and shows a preview. restore(), started by the Restore button, writes the backup to the unit,
 * and it acts only after prepareRestore() has put the dialog in Preview. A Phase value (Idle,
 * Running, Preview, Done) decides which controls show, and the one table is rebuilt with different
 * columns for each view. Every procedure goes through run(), which opens the dialog and runs the
 * procedure inside the session; a cancel during Running asks the session's pump to abort.
 */
#include "shell/UnitBackupDialog.h"

#include "link/Session.h"
#include "programs/ProgramMemory.h"
#include "programs/RestoreRecovery.h"
#include "programs/SafeSave.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString shownName(const QString& name)
{
    // Names are shown trimmed; a blank or all-space name shows as "(no name)".
    const QString t = name.trimmed();
    return t.isEmpty() ? QStringLiteral("(no name)") : t;
}

QString slotText(int slot)
{
    // Slot 0 is the running settings; slot 3 reads "Program 3".
    return slot == 0 ? QStringLiteral("Running settings") : QStringLiteral("Program %1").arg(slot);
}

} // namespace

UnitBackupDialog::UnitBackupDialog(Session& session, ProgramMemory& memory, QWidget* parent)
    : QDialog(parent), m_session(session), m_memory(memory), m_procedures(session, memory)
{
    setModal(true);
    resize(640, 560);
    // The step line and the message are read out by their text, which is their accessible name.
    m_step = new QLabel(this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_table = new QTableWidget(0, 3, this);
    m_table->setAccessibleName(QStringLiteral("Slots"));
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Slot"), QStringLiteral("State"), QStringLiteral("Name")});
    m_running =
        new QCheckBox(QStringLiteral("Also make the backup's running settings the unit's running settings"), this);
    m_running->setAccessibleName(m_running->text());
    m_exact = new QCheckBox(QStringLiteral("Delete the programs on the unit that the backup does not have"), this);
    m_exact->setAccessibleName(m_exact->text());
    // Its text is set for each backup in showPreview(), and it shows only when the backup came
    // from another address.
    m_otherUnit = new QCheckBox(this);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_blocked = new QLabel(this);
    m_blocked->setWordWrap(true);
    m_blocked->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_restore = new QPushButton(QStringLiteral("Restore"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {m_restore, m_cancel, m_close})
        b->setAccessibleName(b->text());

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_blocked, 1);
    buttons->addWidget(m_restore);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_step);
    layout->addWidget(m_progress);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_running);
    layout->addWidget(m_exact);
    layout->addWidget(m_otherUnit);
    layout->addWidget(m_message);
    layout->addLayout(buttons);

    m_handlers.on(m_restore, &QPushButton::clicked, [this] { restore(); });
    // Ticking or clearing the other-unit box decides again whether Restore may be pressed.
    m_handlers.on(m_otherUnit, &QCheckBox::toggled, [this] { updateRestoreButton(); });
    m_handlers.on(m_cancel, &QPushButton::clicked, [this] { reject(); });
    m_handlers.on(m_close, &QPushButton::clicked, [this] { accept(); });
    // The session reports to this dialog from here until the destructor removes it.
    m_session.addObserver(this);
    // Idle shows only Close until one of the entry points runs.
    setPhase(Phase::Idle);
}

UnitBackupDialog::~UnitBackupDialog()
{
    // Handlers are cut before the observer is removed, so neither a control signal nor a session
    // notice reaches a dialog being destroyed.
    m_handlers.cut();
    m_session.removeObserver(this);
}

void UnitBackupDialog::fitColumns()
{
    // Every column but the last keeps fitting its contents, and the last takes the remaining
    // width. The column count may be 3 or 4 here.
    m_table->resizeColumnsToContents();
    for (int c = 0; c + 1 < m_table->columnCount(); ++c)
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(m_table->columnCount() - 1, QHeaderView::Stretch);
}

QString UnitBackupDialog::message() const
{
    return m_message->text();
}

void UnitBackupDialog::setMessage(const QString& text)
{
    m_message->setText(text);
    m_message->setAccessibleName(text);
}

QString UnitBackupDialog::restoreBlockedReason() const
{
    // This is empty outside Preview, or when Restore is allowed, because the label is visible only
    // then.
    return m_blocked->isVisible() ? m_blocked->text() : QString();
}

void UnitBackupDialog::updateRestoreButton()
{
    // A configuration mismatch takes precedence over the other-unit check. The other-unit box
    // blocks Restore only while it is shown and unticked, and Restore is enabled exactly when no
    // reason is left.
    QString reason = m_configurationProblem;
    if (reason.isEmpty() && m_otherUnit->isVisible() && !m_otherUnit->isChecked())
        reason = QStringLiteral("This backup was made of another unit: tick the box above to restore it here.");
    m_restore->setEnabled(reason.isEmpty());
    m_blocked->setText(reason);
    m_blocked->setAccessibleName(reason);
    // The reason shows only in Preview, though the button's state is set in every phase.
    m_blocked->setVisible(m_phase == Phase::Preview && !reason.isEmpty());
}

void UnitBackupDialog::progressChanged(int percent)
{
    // Progress that arrives outside a procedure is ignored. Values are kept in 0..100, so 130
    // shows as 100.
    if (m_phase == Phase::Running)
        m_progress->setValue(std::clamp(percent, 0, 100));
}

void UnitBackupDialog::reject()
{
    // Escape and Cancel both come here. While a procedure runs, the dialog stays open and only an
    // abort is requested; run() then reports the procedure as not completed.
    if (m_phase == Phase::Running) {
        // The running procedure ends at its next wait; the dialog stays to say so.
        m_cancelled = true;
        m_cancel->setEnabled(false);
        setStep(QStringLiteral("Cancelling..."));
        m_session.pump().requestAbort();
        return;
    }
    QDialog::reject();
}

void UnitBackupDialog::setPhase(Phase phase)
{
    // In Idle and Done only Close shows. Running shows Cancel and the progress bar, and Preview
    // shows Restore, both option boxes and Cancel. In Preview the other-unit box is left for
    // showPreview() to set. Cancel is enabled again on every phase change, because reject()
    // disables it.
    m_phase = phase;
    m_restore->setVisible(phase == Phase::Preview);
    m_running->setVisible(phase == Phase::Preview);
    m_exact->setVisible(phase == Phase::Preview);
    if (phase != Phase::Preview)
        m_otherUnit->setVisible(false);
    m_blocked->setVisible(false);
    m_cancel->setVisible(phase == Phase::Running || phase == Phase::Preview);
    m_cancel->setEnabled(true);
    m_close->setVisible(phase == Phase::Done || phase == Phase::Idle);
    m_progress->setVisible(phase == Phase::Running);
}

void UnitBackupDialog::setStep(const QString& step)
{
    QString text = step;
    // Step texts get a capital first letter, so "reading names" becomes "Reading names"; an empty
    // step stays empty.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    m_step->setText(text);
    m_step->setAccessibleName(text);
}

bool UnitBackupDialog::run(const std::function<void()>& procedure)
{
    m_cancelled = false;
    m_progress->setValue(0);
    setPhase(Phase::Running);
    // open() shows the dialog and returns at once, so a call made while the dialog is hidden still
    // shows the progress.
    if (!isVisible())
        open();
    // If a procedure is already running in the session, this returns false without starting
    // another. Otherwise the result is runProcedure()'s, and a cancel makes it false as well.
    const bool completed = !m_session.procedureRunning() && m_session.runProcedure(procedure);
    m_progress->setValue(0);
    return completed && !m_cancelled;
}

bool UnitBackupDialog::backUp(const QString& path)
{
    setWindowTitle(QStringLiteral("Back up unit"));
    m_path = path;
    setMessage(QString());
    // The table is emptied before anything is read, so a failure shows no rows from an earlier
    // run.
    m_table->setRowCount(0);
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Slot"), QStringLiteral("State"), QStringLiteral("Name")});
    fitColumns();
    QString error;
    // The target is checked before the unit is read, so nothing is read for a file that could not
    // be written.
    if (!CanSaveFile(path, &error)) {
        setPhase(Phase::Done);
        setStep(QStringLiteral("Not saved"));
        setMessage(error + QStringLiteral(" Nothing was read."));
        return false;
    }
    UnitBackup backup;
    // The step callback shows each step as the procedure reaches it.
    const bool completed = run([&] { backup = m_procedures.backup([this](const QString& step) { setStep(step); }); });
    setPhase(Phase::Done);
    if (!completed) {
        setStep(QStringLiteral("Cancelled"));
        setMessage(QStringLiteral("The backup was cancelled; nothing was saved."));
        return false;
    }
    // The table shows what was read even when saving fails below.
    showBackup(backup);
    // An incomplete backup never replaces a file: it goes beside it as NAME.partial.t16b.
    const QString saved = BackupArchive::savePath(path, backup);
    if (!BackupArchive::write(saved, backup, &error)) {
        setStep(QStringLiteral("Not saved"));
        setMessage(error);
        return false;
    }
    setStep(QStringLiteral("Done"));
    // Only a complete backup counts as success; a partial one saved beside the target returns
    // false.
    if (backup.complete()) {
        setMessage(QStringLiteral("Saved to %1.").arg(QDir::toNativeSeparators(path)));
        return true;
    }
    // The message names each part that was not read, for example "Could not be read: the running
    // settings, program 3. Everything else was saved to X". When the file at path exists, it adds
    // that the file was left as it was.
    QStringList missing;
    if (!backup.runningRead)
        missing << QStringLiteral("the running settings");
    for (int p : backup.slotsNotRead())
        missing << QStringLiteral("program %1").arg(p);
    setMessage(QStringLiteral("Could not be read: %1. Everything else was saved to %2%3.")
                   .arg(missing.join(QStringLiteral(", ")), QDir::toNativeSeparators(saved),
                        QFileInfo::exists(path)
                            ? QStringLiteral("; %1 was left as it was").arg(QDir::toNativeSeparators(path))
                            : QString()));
    return false;
}

void UnitBackupDialog::showBackup(const UnitBackup& backup)
{
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Slot"), QStringLiteral("State"), QStringLiteral("Name")});
    // Row 0 is the running settings and row p is program p, read from programSlots[p]. Names show
    // only for slots in use.
    m_table->setRowCount(UnitBackup::kSlots + 1);
    m_table->setItem(0, 0, new QTableWidgetItem(slotText(0)));
    m_table->setItem(0, 1,
                     new QTableWidgetItem(backup.runningRead ? QStringLiteral("read") : QStringLiteral("not read")));
    m_table->setItem(0, 2, new QTableWidgetItem(QString()));
    for (int p = 1; p <= UnitBackup::kSlots; ++p) {
        const UnitBackup::Slot& slot = backup.programSlots[std::size_t(p)];
        m_table->setItem(p, 0, new QTableWidgetItem(slotText(p)));
        m_table->setItem(p, 1, new QTableWidgetItem(UnitBackup::stateText(slot.state)));
        m_table->setItem(
            p, 2, new QTableWidgetItem(slot.state == UnitBackup::SlotState::InUse ? shownName(slot.name) : QString()));
    }
    fitColumns();
}

bool UnitBackupDialog::prepareRestore(const QString& path)
{
    setWindowTitle(QStringLiteral("Restore unit"));
    m_path = path;
    setMessage(QString());
    m_table->setRowCount(0);
    QString error;
    // A backup that cannot be read ends in Done with the reason, and the unit is not contacted.
    if (!BackupArchive::read(path, m_backup, &error)) {
        setMessage(error);
        setPhase(Phase::Done);
        return false;
    }
    // A backup of another configuration cannot be restored here: the preview still shows what it
    // holds, with the Restore button disabled and the reason beside it.
    m_configurationProblem.clear();
    // Configurations are compared by model code, and the message gives the inputs and outputs of
    // each side.
    if (m_backup.model.code != m_session.store.model.code)
        m_configurationProblem = QStringLiteral("This is a backup of a %1 x %2 unit; the designer is set to %3 x %4. "
                                                "Choose that configuration under Options first.")
                                     .arg(m_backup.model.inputs)
                                     .arg(m_backup.model.outputs)
                                     .arg(m_session.store.model.inputs)
                                     .arg(m_session.store.model.outputs);
    // The unit's current program names feed the plan and the preview's "On the unit now" column.
    if (!run([&] { m_names = m_procedures.readNames([this](const QString& step) { setStep(step); }); })) {
        setPhase(Phase::Done);
        setStep(QStringLiteral("Cancelled"));
        setMessage(QStringLiteral("Nothing was written to the unit."));
        return false;
    }
    // The running-settings box can only be ticked when the backup holds running settings. Both
    // boxes start unticked for each backup.
    m_running->setEnabled(m_backup.runningRead);
    m_running->setChecked(false);
    m_exact->setChecked(false);
    showPreview();
    return true;
}

void UnitBackupDialog::showPreview()
{
    using Action = UnitBackupProcedures::PlannedSlot::Action;
    UnitBackupProcedures::RestoreOptions options;
    options.exact = true; // the rows of both choices: the box says which way they go
    const auto planned = UnitBackupProcedures::plan(m_backup, options, m_names);
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Slot"), QStringLiteral("On the unit now"), QStringLiteral("In the backup")});
    m_table->setRowCount(int(planned.size()));
    int row = 0;
    int written = 0;
    int notInBackup = 0;
    // Each planned row counts either as a write or as a slot the backup lacks. The exact box is
    // enabled only when there is at least one slot the backup lacks.
    for (const auto& p : planned) {
        // A slot that gave no answer shows as "(no answer)"; only otherwise does it show its name
        // or "(empty)".
        const QString now = !p.answered     ? QStringLiteral("(no answer)")
                            : p.inUseOnUnit ? shownName(p.unitName)
                                            : QStringLiteral("(empty)");
        const bool write = p.action == Action::Write;
        (write ? written : notInBackup) += 1;
        m_table->setItem(row, 0, new QTableWidgetItem(slotText(p.slot)));
        m_table->setItem(row, 1, new QTableWidgetItem(now));
        m_table->setItem(row, 2,
                         new QTableWidgetItem(write ? shownName(p.backupName)
                                                    : QStringLiteral("(empty: kept, or deleted with the box below)")));
        ++row;
    }
    fitColumns();
    m_exact->setEnabled(notInBackup > 0);
    setStep(QStringLiteral("Ready to restore %1").arg(QDir::toNativeSeparators(m_path)));
    setMessage(written == 0
                   ? QStringLiteral("The backup holds no programs; only the running settings can be restored.")
                   : QStringLiteral("Restore overwrites the %1 program(s) listed with a name from the backup. Every "
                                    "program written is read back and compared.")
                         .arg(written));
    const int unitAddress = m_session.command.Address;
    // The other-unit box appears only when the backup's address differs from the address the
    // session uses now.
    const bool otherUnit = m_backup.address != unitAddress;
    m_otherUnit->setText(QStringLiteral("This is a backup of the unit at address %1; restore it to the unit at "
                                        "address %2 all the same")
                             .arg(m_backup.address)
                             .arg(unitAddress));
    m_otherUnit->setAccessibleName(m_otherUnit->text());
    m_otherUnit->setChecked(false);
    // The order matters. setPhase() hides the blocked label and leaves the other-unit box alone in
    // Preview, then the box's visibility is set, and updateRestoreButton() reads both.
    setPhase(Phase::Preview);
    m_otherUnit->setVisible(otherUnit);
    updateRestoreButton();
    // Enter presses Restore in the preview.
    m_restore->setDefault(true);
}

bool UnitBackupDialog::restore()
{
    // A direct call, not only the button, does nothing unless a preview is up and Restore is
    // allowed.
    if (m_phase != Phase::Preview || !m_restore->isEnabled())
        return false;
    UnitBackupProcedures::RestoreOptions options;
    // The running settings are written only when the box is ticked and the backup holds them.
    options.running = m_running->isChecked() && m_backup.runningRead;
    options.exact = m_exact->isChecked();
    // What the slot that carries the running settings holds stays beside the backup until it is back.
    RestoreRecovery recovery(m_path, m_session.command.Address);
    // recovery lives in this call's stack frame, so the pointer in options is valid only during
    // this call.
    options.recovery = &recovery;
    QList<UnitBackupProcedures::SlotResult> results;
    const bool completed = run([&] {
        m_procedures.restore(
            m_backup, options, [this](const QString& s) { setStep(s); }, results);
    });
    // The results are shown whether or not the procedure completed, so a cancel still lists each
    // slot that was reached.
    setPhase(Phase::Done);
    showResults(results);
    // The editor shows what the unit runs now, also after a cancel that came after the recall.
    if (options.running && m_procedures.runningReadBack())
        emit runningSettingsRestored(*m_procedures.runningReadBack());
    QStringList bad;
    QStringList putBack;
    for (const auto& r : results) {
        if (!r.ok())
            bad << slotText(r.slot);
        // Recovery advice is given only for failed slots that have something to put back: either a
        // note that the slot was empty before, or a saved recovery file. For example, a failed
        // slot 4 saved to X gives "store X as program 4 with File > Memory... (File Down)".
        if (r.result == UnitBackupProcedures::Result::Failed && (r.recoveryWasEmpty || !r.recoveryFile.isEmpty()))
            putBack
                << (r.recoveryWasEmpty
                        ? QStringLiteral("delete program %1 (it was empty before) with File > Memory...").arg(r.slot)
                        : QStringLiteral("store %1 as program %2 with File > Memory... (File Down)")
                              .arg(QDir::toNativeSeparators(r.recoveryFile))
                              .arg(r.slot));
    }
    const QString putBackText =
        putBack.isEmpty()
            ? QString()
            : QStringLiteral(" To put back what the unit held: %1.").arg(putBack.join(QStringLiteral("; ")));
    if (!completed) {
        setStep(QStringLiteral("Cancelled"));
        setMessage(QStringLiteral("The restore was cancelled. Each slot's result is listed; a program whose chunks "
                                  "were not all written was not stored.") +
                   putBackText);
        return false;
    }
    setStep(QStringLiteral("Done"));
    // The put-back text is appended only to the not-restored message, because + binds to that
    // branch of the conditional.
    setMessage(bad.isEmpty() ? QStringLiteral("Every slot was restored and reads back as backed up.")
                             : QStringLiteral("Not restored as backed up: %1.").arg(bad.join(QStringLiteral(", "))) +
                                   putBackText);
    // Returns true only when the procedure completed and every slot's result is ok.
    return bad.isEmpty();
}

void UnitBackupDialog::showResults(const QList<UnitBackupProcedures::SlotResult>& results)
{
    // The results view adds a fourth column for each slot's detail.
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Slot"), QStringLiteral("Name"), QStringLiteral("Result"), QStringLiteral("Detail")});
    m_table->setRowCount(int(results.size()));
    int row = 0;
    for (const auto& r : results) {
        // Names come from the backup, not the unit. Slot 0 (the running settings) and slots not in
        // use have none.
        const UnitBackup::Slot& slot = m_backup.programSlots[std::size_t(r.slot)];
        const QString name =
            r.slot == 0 || slot.state != UnitBackup::SlotState::InUse ? QString() : shownName(slot.name);
        m_table->setItem(row, 0, new QTableWidgetItem(slotText(r.slot)));
        m_table->setItem(row, 1, new QTableWidgetItem(name));
        m_table->setItem(row, 2, new QTableWidgetItem(UnitBackupProcedures::resultText(r.result)));
        m_table->setItem(row, 3, new QTableWidgetItem(r.detail));
        ++row;
    }
    fitColumns();
}
