#pragma once
#include "link/SessionObserver.h"
#include "model/ParameterList.h"
#include "platform/HandlerScope.h"

#include <QDialog>

#include <array>
#include <functional>

class MatrixEdits;
class ProgramMemory;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class Session;
struct ProgramNameResult;

// File > "Compare with...": every parameter where the editor's settings ("here") differ from a
// preset file, a program of the unit or the unit's running settings ("there"), grouped by
// channel, in the units the pages show, with a filter. "Take selected" applies the values of the
// other side that are shown ticked here as one undoable step, sent to the unit when connected; a
// group's tick acts on the rows it shows.
//
// Reading from the unit runs the program memory's chunk reads inside Session::runProcedure with
// a progress bar; Cancel ends the read at its next wait. GUI thread only.
class CompareWindow : public QDialog, public SessionObserver {
    Q_OBJECT
public:
    CompareWindow(Session& session, ProgramMemory& memory, MatrixEdits& edits, QWidget* parent = nullptr);
    ~CompareWindow() override;

    // Compares the editor's settings with `there` (named `source` for the operator) and shows
    // the list.
    void compareWith(const QString& source, const ImageParameters& there);
    // Reads program `program` of the connected unit (0: its running settings) and compares with
    // it. False when it was cancelled or failed (message() says which); the window then keeps
    // what it showed before.
    bool compareWithUnit(int program);
    // The names of the unit's programs (for a choice), read with the same progress and Cancel;
    // false when cancelled.
    bool readProgramNames(std::array<ProgramNameResult, 17>& names);
    // Compares again with the same other side (after edits here).
    void refresh();

    // Ticks the differences shown (not those the filter hides), or clears every tick.
    void tickAllShown(bool ticked);
    // Applies the values of the other side that are shown ticked here, as one step (a row ticked
    // and then hidden by the filter is left out). Returns how many.
    int takeSelected();

    const ParameterComparison& comparison() const { return m_comparison; }
    QString message() const;
    QString sourceName() const { return m_source; }
    QTreeWidget* list() const { return m_list; }
    QLineEdit* filter() const { return m_filter; }
    QLabel* summary() const { return m_summary; }
    QPushButton* takeButton() const { return m_take; }
    QPushButton* cancelButton() const { return m_cancel; }
    QProgressBar* progressBar() const { return m_progress; }
    // The row of a parameter in the list, or null.
    QTreeWidgetItem* rowOf(ParameterId id) const;

    // SessionObserver
    void progressChanged(int percent) override;

protected:
    void reject() override;

private:
    bool runRead(const QString& what, const std::function<void()>& read);
    void rebuild();
    void applyFilter();
    // A group's tick shows its shown rows: all ticked, none, or some.
    void showGroupTick(QTreeWidgetItem* group);
    // A group's tick acts on its shown rows only.
    void onItemChanged(QTreeWidgetItem* item);
    static bool isShownTicked(const QTreeWidgetItem* row);
    void updateButtons();
    void setReading(bool reading);

    HandlerScope m_handlers;
    Session& m_session;
    ProgramMemory& m_memory;
    MatrixEdits& m_edits;
    QString m_source;
    ImageParameters m_there;
    bool m_haveThere = false;
    ParameterComparison m_comparison;
    bool m_reading = false;
    bool m_cancelled = false;

    QLabel* m_summary;
    QLineEdit* m_filter;
    QTreeWidget* m_list;
    QProgressBar* m_progress;
    QLabel* m_message;
    QPushButton* m_tickAll;
    QPushButton* m_tickNone;
    QPushButton* m_take;
    QPushButton* m_cancel;
    QPushButton* m_close;
};
