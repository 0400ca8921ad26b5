#pragma once
#include "link/SessionObserver.h"
#include "platform/HandlerScope.h"
#include "programs/UnitBackup.h"
#include "programs/UnitBackupProcedures.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class ProgramMemory;
class Session;

// Tools > "Back up unit..." and "Restore unit...": the whole connected unit to or from a backup
// file, with a progress bar and Cancel. A restore first reads the names on the unit and shows what
// would be overwritten, kept or deleted (slot, name on the unit, name in the backup); only
// "Restore" writes. Every written slot is read back and every slot's result shown, after a Cancel
// too. GUI thread only; the procedures run inside Session::runProcedure, so Cancel (or closing the
// designer) ends them at their next wait, once the slot that carried the running settings is back.
class UnitBackupDialog : public QDialog, public SessionObserver {
    Q_OBJECT
public:
    UnitBackupDialog(Session& session, ProgramMemory& memory, QWidget* parent = nullptr);
    ~UnitBackupDialog() override;

    // Reads the unit into `path`; returns whether the backup is complete and saved. The dialog
    // shows the result until it is closed.
    bool backUp(const QString& path);
    // Reads the backup at `path` and the names on the unit, then shows the preview. False (with
    // message() saying why) when the backup cannot be used or the names could not be read.
    bool prepareRestore(const QString& path);
    // What "Restore" does: writes, reads back, shows the result per slot. True when every slot
    // reads back equal.
    bool restore();

    QString message() const;
    QTableWidget* table() const { return m_table; }
    QProgressBar* progressBar() const { return m_progress; }
    QCheckBox* runningBox() const { return m_running; }
    QCheckBox* exactBox() const { return m_exact; }
    QCheckBox* otherUnitBox() const { return m_otherUnit; }
    // Why Restore is not possible (next to the disabled button); empty when it is.
    QString restoreBlockedReason() const;
    QPushButton* restoreButton() const { return m_restore; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* closeButton() const { return m_close; }

    // SessionObserver
    void progressChanged(int percent) override;

signals:
    // A restore replaced the unit's running settings: `image` is what it runs now, as read back.
    void runningSettingsRestored(const MatrixImage& image);

protected:
    void reject() override;

private:
    enum class Phase { Idle, Running, Preview, Done };
    void setPhase(Phase phase);
    void setStep(const QString& step);
    void setMessage(const QString& text);
    // Restore is enabled only when the backup fits the unit (or the operator said it is meant).
    void updateRestoreButton();
    bool run(const std::function<void()>& procedure);
    void showBackup(const UnitBackup& backup);
    void showPreview();
    void showResults(const QList<UnitBackupProcedures::SlotResult>& results);
    // Columns as wide as their texts, the last one taking the rest.
    void fitColumns();

    HandlerScope m_handlers;
    Session& m_session;
    ProgramMemory& m_memory;
    UnitBackupProcedures m_procedures;
    UnitBackup m_backup;
    QString m_path;
    std::array<ProgramNameResult, UnitBackup::kSlots + 1> m_names{};
    Phase m_phase = Phase::Idle;
    bool m_cancelled = false;

    QLabel* m_step;
    QProgressBar* m_progress;
    QTableWidget* m_table;
    QCheckBox* m_running;
    QCheckBox* m_exact;
    QCheckBox* m_otherUnit;
    QLabel* m_message;
    QLabel* m_blocked;
    QString m_configurationProblem;
    QPushButton* m_restore;
    QPushButton* m_cancel;
    QPushButton* m_close;
};
