#include "shell/UnitBackupDialog.h"

#include "link/Session.h"
#include "programs/ProgramMemory.h"

#include <QCheckBox>
#include <QDir>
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
    const QString t = name.trimmed();
    return t.isEmpty() ? QStringLiteral("(no name)") : t;
}

QString slotText(int slot)
{
    return slot == 0 ? QStringLiteral("Running settings") : QStringLiteral("Program %1").arg(slot);
}

} // namespace

UnitBackupDialog::UnitBackupDialog(Session& session, ProgramMemory& memory, QWidget* parent)
    : QDialog(parent), m_session(session), m_memory(memory), m_procedures(session, memory)
{
    setModal(true);
    resize(640, 560);
    m_step = new QLabel(this);
    m_step->setAccessibleName(QStringLiteral("Current step"));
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
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    m_message->setAccessibleName(QStringLiteral("Result"));
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_restore = new QPushButton(QStringLiteral("Restore"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {m_restore, m_cancel, m_close})
        b->setAccessibleName(b->text());

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_restore);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_step);
    layout->addWidget(m_progress);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_running);
    layout->addWidget(m_message);
    layout->addLayout(buttons);

    m_handlers.on(m_restore, &QPushButton::clicked, [this] { restore(); });
    m_handlers.on(m_cancel, &QPushButton::clicked, [this] { reject(); });
    m_handlers.on(m_close, &QPushButton::clicked, [this] { accept(); });
    m_session.addObserver(this);
    setPhase(Phase::Idle);
}

UnitBackupDialog::~UnitBackupDialog()
{
    m_handlers.cut();
    m_session.removeObserver(this);
}

void UnitBackupDialog::fitColumns()
{
    m_table->resizeColumnsToContents();
    for (int c = 0; c + 1 < m_table->columnCount(); ++c)
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(m_table->columnCount() - 1, QHeaderView::Stretch);
}

QString UnitBackupDialog::message() const
{
    return m_message->text();
}

void UnitBackupDialog::progressChanged(int percent)
{
    if (m_phase == Phase::Running)
        m_progress->setValue(std::clamp(percent, 0, 100));
}

void UnitBackupDialog::reject()
{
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
    m_phase = phase;
    m_restore->setVisible(phase == Phase::Preview);
    m_running->setVisible(phase == Phase::Preview);
    m_cancel->setVisible(phase == Phase::Running || phase == Phase::Preview);
    m_cancel->setEnabled(true);
    m_close->setVisible(phase == Phase::Done || phase == Phase::Idle);
    m_progress->setVisible(phase == Phase::Running);
}

void UnitBackupDialog::setStep(const QString& step)
{
    QString text = step;
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    m_step->setText(text);
}

bool UnitBackupDialog::run(const std::function<void()>& procedure)
{
    m_cancelled = false;
    m_progress->setValue(0);
    setPhase(Phase::Running);
    if (!isVisible())
        open();
    const bool completed = !m_session.procedureRunning() && m_session.runProcedure(procedure);
    m_progress->setValue(0);
    return completed && !m_cancelled;
}

bool UnitBackupDialog::backUp(const QString& path)
{
    setWindowTitle(QStringLiteral("Back up unit"));
    m_path = path;
    m_message->clear();
    m_table->setRowCount(0);
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Slot"), QStringLiteral("State"), QStringLiteral("Name")});
    fitColumns();
    UnitBackup backup;
    const bool completed = run([&] { backup = m_procedures.backup([this](const QString& step) { setStep(step); }); });
    setPhase(Phase::Done);
    if (!completed) {
        setStep(QStringLiteral("Cancelled"));
        m_message->setText(QStringLiteral("The backup was cancelled; nothing was saved."));
        return false;
    }
    showBackup(backup);
    QString error;
    if (!BackupArchive::write(path, backup, &error)) {
        setStep(QStringLiteral("Not saved"));
        m_message->setText(error);
        return false;
    }
    setStep(QStringLiteral("Done"));
    if (backup.complete()) {
        m_message->setText(QStringLiteral("Saved to %1.").arg(QDir::toNativeSeparators(path)));
        return true;
    }
    QStringList missing;
    if (!backup.runningRead)
        missing << QStringLiteral("the running settings");
    for (int p : backup.slotsNotRead())
        missing << QStringLiteral("program %1").arg(p);
    m_message->setText(QStringLiteral("Could not be read: %1. Everything else was saved to %2.")
                           .arg(missing.join(QStringLiteral(", ")), QDir::toNativeSeparators(path)));
    return false;
}

void UnitBackupDialog::showBackup(const UnitBackup& backup)
{
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Slot"), QStringLiteral("State"), QStringLiteral("Name")});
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
    m_message->clear();
    m_table->setRowCount(0);
    QString error;
    if (!BackupArchive::read(path, m_backup, &error)) {
        m_message->setText(error);
        setPhase(Phase::Done);
        return false;
    }
    if (m_backup.model.code != m_session.store.model.code) {
        m_message->setText(QStringLiteral("This is a backup of a %1 x %2 unit; the designer is set to %3 x %4. "
                                          "Choose that configuration under Options first.")
                               .arg(m_backup.model.inputs)
                               .arg(m_backup.model.outputs)
                               .arg(m_session.store.model.inputs)
                               .arg(m_session.store.model.outputs));
        setPhase(Phase::Done);
        return false;
    }
    if (!run([&] { m_names = m_procedures.readNames([this](const QString& step) { setStep(step); }); })) {
        setPhase(Phase::Done);
        setStep(QStringLiteral("Cancelled"));
        m_message->setText(QStringLiteral("Nothing was written to the unit."));
        return false;
    }
    m_running->setEnabled(m_backup.runningRead);
    m_running->setChecked(false);
    showPreview();
    return true;
}

void UnitBackupDialog::showPreview()
{
    const auto planned = UnitBackupProcedures::plan(m_backup, {}, m_names);
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Slot"), QStringLiteral("On the unit now"), QStringLiteral("In the backup")});
    m_table->setRowCount(int(planned.size()));
    int row = 0;
    for (const auto& p : planned) {
        const QString now = !p.answered     ? QStringLiteral("(no answer)")
                            : p.inUseOnUnit ? shownName(p.unitName)
                                            : QStringLiteral("(empty)");
        m_table->setItem(row, 0, new QTableWidgetItem(slotText(p.slot)));
        m_table->setItem(row, 1, new QTableWidgetItem(now));
        m_table->setItem(row, 2, new QTableWidgetItem(shownName(p.backupName)));
        ++row;
    }
    fitColumns();
    setStep(QStringLiteral("Ready to restore %1").arg(QDir::toNativeSeparators(m_path)));
    m_message->setText(planned.isEmpty()
                           ? QStringLiteral("The backup holds no programs; only the running settings can be restored.")
                           : QStringLiteral("Restore overwrites the %1 program(s) listed. Every program written is "
                                            "read back and compared.")
                                 .arg(planned.size()));
    setPhase(Phase::Preview);
    m_restore->setDefault(true);
}

bool UnitBackupDialog::restore()
{
    if (m_phase != Phase::Preview)
        return false;
    UnitBackupProcedures::RestoreOptions options;
    options.running = m_running->isChecked() && m_backup.runningRead;
    QList<UnitBackupProcedures::SlotResult> results;
    const bool completed =
        run([&] { results = m_procedures.restore(m_backup, options, [this](const QString& s) { setStep(s); }); });
    setPhase(Phase::Done);
    showResults(results);
    if (!completed) {
        setStep(QStringLiteral("Cancelled"));
        m_message->setText(QStringLiteral("The restore was cancelled. A program whose chunks were not all written "
                                          "was not stored; what was stored before the cancel stays."));
        return false;
    }
    QStringList bad;
    for (const auto& r : results)
        if (r.result != UnitBackupProcedures::Result::Equal)
            bad << slotText(r.slot);
    setStep(QStringLiteral("Done"));
    m_message->setText(bad.isEmpty()
                           ? QStringLiteral("Every slot was restored and reads back as backed up.")
                           : QStringLiteral("Not restored as backed up: %1.").arg(bad.join(QStringLiteral(", "))));
    return bad.isEmpty();
}

void UnitBackupDialog::showResults(const QList<UnitBackupProcedures::SlotResult>& results)
{
    m_table->setColumnCount(4);
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("Slot"), QStringLiteral("Name"), QStringLiteral("Result"), QStringLiteral("Detail")});
    m_table->setRowCount(int(results.size()));
    int row = 0;
    for (const auto& r : results) {
        const QString name = r.slot == 0 ? QString() : shownName(m_backup.programSlots[std::size_t(r.slot)].name);
        m_table->setItem(row, 0, new QTableWidgetItem(slotText(r.slot)));
        m_table->setItem(row, 1, new QTableWidgetItem(name));
        m_table->setItem(row, 2, new QTableWidgetItem(UnitBackupProcedures::resultText(r.result)));
        m_table->setItem(row, 3, new QTableWidgetItem(r.detail));
        ++row;
    }
    fitColumns();
}
