#pragma once
#include "link/LineDecoder.h"
#include "platform/HandlerScope.h"
#include "shell/LineMonitorModel.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class LineTrace;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class Session;

// View > "Line monitor": what passes over the line, live. Every frame the designer hands to the
// writer and every byte that comes back is decoded (LineTrace) from the moment the window is
// created, whether it is shown or not, so the operator can look back at what just went wrong.
//
// The link never waits for the window: items are collected as they pass and put into the table
// in batches, ten times a second. Pause holds new rows back (nothing is lost) until it is released;
// the table keeps the last 100,000 rows. Rows can be filtered by unit and by command (the filters
// offer what the rows hold), copied as text, saved as JSON Lines (the format of tolvan16ctl
// --trace and tolvan16-sim --log), and a saved trace can be opened again: it is read in the
// background, with its progress and a Cancel button, and only its last 100,000 rows are kept.
class LineMonitorWindow : public QWidget {
    Q_OBJECT
public:
    explicit LineMonitorWindow(Session& session, QWidget* parent = nullptr);
    ~LineMonitorWindow() override;

    LineMonitorModel& model() { return m_model; }
    // The rows the filters let through.
    QSortFilterProxyModel& shown() { return *m_proxy; }

    // Puts the items collected so far into the table now (the batch timer does it otherwise);
    // held back while paused.
    void flushPending();
    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    // Rows held back by the pause.
    int heldRows() const { return int(m_pending.size()); }
    void clear();

    // Filters: a unit address (-1: every unit) and a command name (empty: every command).
    void setUnitFilter(int address);
    void setCommandFilter(const QString& name);

    // Writes every row to `path` as JSON Lines; false with `error` when the file cannot be written
    // (a file already there is then left as it was).
    bool saveTo(const QString& path, QString* error);
    // Starts reading the trace saved in `path` on a thread of its own and returns at once; the
    // window shows the progress and a Cancel button meanwhile. Once read, the trace is shown
    // instead of the live rows (the live view pauses): its last 100,000 rows, and how many came
    // before them. A file that cannot be read or is not a trace, and a Cancel, leave the rows as
    // they were. traceOpened() tells how it ended. A trace being read is cancelled first.
    void beginOpenTrace(const QString& path);
    bool traceLoading() const { return m_loader != nullptr; }
    // Ends the reading of a trace: the rows stay as they were.
    void cancelTraceLoad();
    // beginOpenTrace() and a wait for the end, the window's events running meanwhile; false with
    // `error` (empty after a Cancel).
    bool openTrace(const QString& path, QString* error);
    // The selected rows as readable text, one line each; what Copy puts on the clipboard.
    QString selectedText() const;
    QString statusText() const;

signals:
    // A trace was read and is shown (`opened`), or not: `error` says why, empty after a Cancel.
    void traceOpened(bool opened, const QString& error);

private:
    struct TraceLoad;

    void take(const LineItem& item);
    // The filters offer what the rows hold, and the choice in force.
    void rebuildFilterChoices();
    void finishTraceLoad();
    void updateStatus();
    void chooseSave();
    void chooseOpen();
    void copySelection();

    HandlerScope m_handlers;
    LineMonitorModel m_model;
    QSortFilterProxyModel* m_proxy;
    std::unique_ptr<LineTrace> m_trace;
    std::vector<LineItem> m_pending;
    qint64 m_pendingDropped = 0;
    QTimer m_batch;
    bool m_paused = false;
    QString m_openedFile;
    std::unique_ptr<TraceLoad> m_loader;
    QTimer m_loadProgress;

    QTableView* m_table;
    QComboBox* m_unitFilter;
    QComboBox* m_commandFilter;
    QPushButton* m_pause;
    QPushButton* m_clear;
    QPushButton* m_copy;
    QPushButton* m_save;
    QPushButton* m_open;
    QLabel* m_status;
    QWidget* m_loadRow;
    QProgressBar* m_loadBar;
    QPushButton* m_cancelLoad;
};
