/*
 * Shows live line traffic and saved traces. Items reported by LineTrace collect in m_pending
 * through take(), and flushPending() moves them into the model every kBatchMs unless paused. A
 * LineFilter proxy narrows the table to one unit and one command, with choices rebuilt whenever
 * the model's filter values change. A trace is read on a worker thread by a LineTraceReader held
 * in a TraceLoad. Its finished signal, matched by load id, leads to finishTraceLoad(), which
 * replaces the rows and pauses live traffic. openTrace() runs the same load inside a local event
 * loop for callers that need the outcome.
 */
#include "shell/LineMonitorWindow.h"

#include "link/LineTrace.h"
#include "programs/SafeSave.h"
#include "shell/LineTraceReader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace {
constexpr int kBatchMs = 100;
constexpr int kLoadProgressMs = 100;

// A filter's choices, all at once: one insertion for the list, however many there are.
void setChoices(QComboBox* box, const QString& all, const QVariant& allData,
                const QList<QPair<QString, QVariant>>& choices)
{
    // The cast relies on the constructor giving each filter box a QStandardItemModel.
    auto* model = static_cast<QStandardItemModel*>(box->model());
    QList<QStandardItem*> items;
    items.reserve(choices.size() + 1);
    auto item = [](const QString& text, const QVariant& data) {
        auto* i = new QStandardItem(text);
        i->setData(data, Qt::UserRole);
        return i;
    };
    items.append(item(all, allData));
    for (const auto& [text, data] : choices)
        items.append(item(text, data));
    // Clearing and then appending a whole column costs one removal and one insertion, not one per
    // choice. The caller sets the current index again afterwards.
    model->clear();
    model->appendColumn(items);
}

class LineFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    // An address of -1 lets every unit through.
    void setUnit(int address)
    {
        m_unit = address;
        invalidateRowsFilter();
    }
    void setName(const QString& name)
    {
        m_name = name;
        invalidateRowsFilter();
    }

protected:
    // The roles do not depend on the column, so column 0 is read. Noise gives address -1 and
    // passes only while no unit is chosen.
    bool filterAcceptsRow(int row, const QModelIndex&) const override
    {
        const QModelIndex i = sourceModel()->index(row, 0);
        if (m_unit >= 0 && i.data(LineMonitorModel::AddressRole).toInt() != m_unit)
            return false;
        // An empty name lets every row through; otherwise names must match exactly, case included.
        return m_name.isEmpty() || i.data(LineMonitorModel::NameRole).toString() == m_name;
    }

private:
    int m_unit = -1;
    QString m_name;
};
} // namespace

// A trace being read: the reader on its thread, and what it hands back.
struct LineMonitorWindow::TraceLoad {
    QString path;
    bool reportErrors = false; // opened from the window's Open button: errors in a message box
    std::shared_ptr<LineTraceReader> reader;
    std::shared_ptr<LineTraceReader::Result> result;
    QThread* thread = nullptr;
    // Tells this load apart from earlier ones whose finished signal may still be queued.
    quint64 id = 0;

    // Stops the reading (at its next record) and waits for the thread.
    void end()
    {
        // Blocks the caller until read() returns; after a normal finish this only joins the
        // thread.
        reader->cancel();
        thread->wait();
        delete thread;
        thread = nullptr;
    }
};

LineMonitorWindow::LineMonitorWindow(Session& session, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("LineMonitor"));
    setWindowTitle(QStringLiteral("Line monitor"));
    resize(1100, 600);

    auto* proxy = new LineFilter(this);
    proxy->setSourceModel(&m_model);
    m_proxy = proxy;

    m_pause = new QPushButton(QStringLiteral("Pause"), this);
    m_pause->setCheckable(true);
    m_pause->setAccessibleName(QStringLiteral("Pause"));
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    m_clear->setAccessibleName(QStringLiteral("Clear"));
    m_copy = new QPushButton(QStringLiteral("Copy"), this);
    m_copy->setAccessibleName(QStringLiteral("Copy"));
    m_save = new QPushButton(QStringLiteral("Save..."), this);
    m_save->setAccessibleName(QStringLiteral("Save..."));
    m_open = new QPushButton(QStringLiteral("Open..."), this);
    m_open->setAccessibleName(QStringLiteral("Open..."));
    m_unitFilter = new QComboBox(this);
    m_unitFilter->setAccessibleName(QStringLiteral("Unit filter"));
    m_unitFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_commandFilter = new QComboBox(this);
    m_commandFilter->setAccessibleName(QStringLiteral("Command filter"));
    m_commandFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_commandFilter->setMaxVisibleItems(24);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LineMonitorStatus"));
    // The filters' lists are filled whole (setChoices), from models of their own.
    m_unitFilter->setModel(new QStandardItemModel(m_unitFilter));
    m_commandFilter->setModel(new QStandardItemModel(m_commandFilter));
    // Filled now so "All units" and "All commands" are on offer before any row arrives.
    rebuildFilterChoices();

    // While a trace is read: how far, and Cancel.
    m_loadRow = new QWidget(this);
    m_loadBar = new QProgressBar(m_loadRow);
    m_loadBar->setRange(0, 1000);
    m_loadBar->setAccessibleName(QStringLiteral("Trace reading progress"));
    m_cancelLoad = new QPushButton(QStringLiteral("Cancel"), m_loadRow);
    m_cancelLoad->setAccessibleName(QStringLiteral("Cancel"));
    auto* loadLayout = new QHBoxLayout(m_loadRow);
    loadLayout->setContentsMargins(0, 0, 0, 0);
    loadLayout->addWidget(m_loadBar, 1);
    loadLayout->addWidget(m_cancelLoad);
    m_loadRow->hide();

    m_table = new QTableView(this);
    m_table->setAccessibleName(QStringLiteral("Line traffic"));
    m_table->setModel(m_proxy);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed row heights and column widths: a table of 100,000 rows never measures its contents.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
    m_table->verticalHeader()->hide();
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    const int widths[LineMonitorModel::ColumnCount] = {80, 64, 70, 44, 150, 40, 40, 330, 70, 76, 300};
    for (int c = 0; c < LineMonitorModel::ColumnCount; ++c)
        header->resizeSection(c, widths[c]);
    header->setStretchLastSection(true);

    auto* copyAction = new QAction(QStringLiteral("Copy"), m_table);
    copyAction->setShortcut(QKeySequence::Copy);
    // Ctrl+C copies only while focus is in the table.
    copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_table->addAction(copyAction);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_pause);
    bar->addWidget(m_clear);
    bar->addWidget(m_copy);
    bar->addWidget(m_save);
    bar->addWidget(m_open);
    bar->addSpacing(16);
    auto* unitLabel = new QLabel(QStringLiteral("Unit:"), this);
    unitLabel->setBuddy(m_unitFilter);
    bar->addWidget(unitLabel);
    bar->addWidget(m_unitFilter);
    auto* commandLabel = new QLabel(QStringLiteral("Command:"), this);
    commandLabel->setBuddy(m_commandFilter);
    bar->addWidget(commandLabel);
    bar->addWidget(m_commandFilter);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_loadRow);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);

    // Every handler goes through m_handlers, which the destructor cuts before the timers and the
    // loader are stopped.
    m_handlers.on(m_pause, &QPushButton::toggled, [this](bool on) { setPaused(on); });
    m_handlers.on(m_clear, &QPushButton::clicked, [this] { clear(); });
    m_handlers.on(m_copy, &QPushButton::clicked, [this] { copySelection(); });
    m_handlers.on(copyAction, &QAction::triggered, [this] { copySelection(); });
    m_handlers.on(m_save, &QPushButton::clicked, [this] { chooseSave(); });
    m_handlers.on(m_open, &QPushButton::clicked, [this] { chooseOpen(); });
    // activated fires only on a user's choice, not on setCurrentIndex, so rebuilding the lists
    // does not feed back into the filter.
    m_handlers.on(m_unitFilter, &QComboBox::activated,
                  [this](int i) { setUnitFilter(m_unitFilter->itemData(i).toInt()); });
    m_handlers.on(m_commandFilter, &QComboBox::activated,
                  [this](int i) { setCommandFilter(m_commandFilter->itemData(i).toString()); });
    m_handlers.on(&m_batch, &QTimer::timeout, [this] { flushPending(); });
    m_handlers.on(&m_model, &LineMonitorModel::filterValuesChanged, [this] { rebuildFilterChoices(); });
    m_handlers.on(m_cancelLoad, &QPushButton::clicked, [this] { cancelTraceLoad(); });
    // The reader runs on its own thread, so its progress is polled on a timer rather than
    // signalled.
    m_handlers.on(&m_loadProgress, &QTimer::timeout, [this] {
        if (m_loader)
            m_loadBar->setValue(m_loader->reader->progress());
    });

    // Every item the trace reports goes to take(), so it is created after the model and the buffer
    // it feeds.
    m_trace = std::make_unique<LineTrace>(session, nullptr, [this](const LineItem& item) { take(item); });
    // The timer runs the whole time; flushPending() returns at once when nothing is waiting.
    m_batch.start(kBatchMs);
    updateStatus();
}

LineMonitorWindow::~LineMonitorWindow()
{
    // The trace's end hands its last partial frames to take(): it goes while the rows it would
    // add to are still there.
    m_trace.reset();
    // Cutting the handlers first keeps a timer or signal from reaching a window that is being
    // destroyed.
    m_handlers.cut();
    m_batch.stop();
    m_loadProgress.stop();
    // A trace still being read is cancelled and its thread waited for, so the worker never
    // outlives the window.
    if (m_loader)
        m_loader->end();
}

void LineMonitorWindow::take(const LineItem& item)
{
    m_pending.push_back(item);
    // A long pause keeps only as many rows as the table could show.
    if (m_pending.size() > std::size_t(LineMonitorModel::kMaxRows) + 1000) {
        const std::size_t excess = m_pending.size() - std::size_t(LineMonitorModel::kMaxRows);
        m_pending.erase(m_pending.begin(), m_pending.begin() + qsizetype(excess));
        m_pendingDropped += qint64(excess);
    }
}

void LineMonitorWindow::flushPending()
{
    if (m_pending.empty())
        return;
    // While paused, nothing is added; only the held-back count in the status moves.
    if (m_paused) {
        updateStatus(); // the count of rows held back
        return;
    }
    QScrollBar* scroll = m_table->verticalScrollBar();
    // The scroll position is read before the append moves the maximum, so the table follows new
    // rows only if it was at the bottom.
    const bool atEnd = scroll->value() >= scroll->maximum();
    std::vector<LineItem> batch;
    // Swapping moves the items without copying and leaves m_pending empty for take().
    batch.swap(m_pending);
    m_model.append(batch);
    if (atEnd && isVisible())
        m_table->scrollToBottom();
    updateStatus();
}

void LineMonitorWindow::setPaused(bool paused)
{
    m_paused = paused;
    // The check stops the loop that setChecked would start, since toggled calls setPaused again.
    if (m_pause->isChecked() != paused)
        m_pause->setChecked(paused);
    // Releasing Pause leaves an opened file: the title goes back, and held live rows are added
    // after the file's rows.
    if (!paused) {
        m_openedFile.clear();
        setWindowTitle(QStringLiteral("Line monitor"));
        flushPending();
    }
    updateStatus();
}

void LineMonitorWindow::clear()
{
    m_model.clear();
    m_pending.clear();
    m_pendingDropped = 0;
    if (!m_openedFile.isEmpty()) {
        m_openedFile.clear();
        setWindowTitle(QStringLiteral("Line monitor"));
    }
    updateStatus();
}

void LineMonitorWindow::setUnitFilter(int address)
{
    static_cast<LineFilter*>(m_proxy)->setUnit(address);
    // Keeps the box in step when called from code; a value not on offer leaves the box as it is.
    const int i = m_unitFilter->findData(address);
    if (i >= 0)
        m_unitFilter->setCurrentIndex(i);
    updateStatus();
}

void LineMonitorWindow::setCommandFilter(const QString& name)
{
    static_cast<LineFilter*>(m_proxy)->setName(name);
    const int i = m_commandFilter->findData(name);
    if (i >= 0)
        m_commandFilter->setCurrentIndex(i);
    updateStatus();
}

void LineMonitorWindow::rebuildFilterChoices()
{
    // The choices in force are read before the lists are rebuilt; an empty box counts as "all".
    const QVariant unitData = m_unitFilter->currentData();
    const int unit = unitData.isValid() ? unitData.toInt() : -1;
    const QString name = m_commandFilter->currentData().toString();

    // The choice in force stays on offer, also when no row holds it any more.
    std::vector<int> units = m_model.units();
    // units() is ascending, so lower_bound keeps it sorted. For example, units {3, 9} with filter
    // 5 become {3, 5, 9}.
    if (unit >= 0 && !std::binary_search(units.begin(), units.end(), unit))
        units.insert(std::lower_bound(units.begin(), units.end(), unit), unit);
    QList<QPair<QString, QVariant>> unitChoices;
    unitChoices.reserve(qsizetype(units.size()));
    for (int a : units)
        unitChoices.append({QStringLiteral("Unit %1").arg(a), a});
    setChoices(m_unitFilter, QStringLiteral("All units"), -1, unitChoices);
    m_unitFilter->setCurrentIndex(std::max(0, m_unitFilter->findData(unit)));

    QStringList names = m_model.commandNames();
    // A name no row holds any more is appended at the end, outside alphabetical order.
    if (!name.isEmpty() && !names.contains(name))
        names.append(name);
    QList<QPair<QString, QVariant>> nameChoices;
    nameChoices.reserve(names.size());
    for (const QString& n : names)
        nameChoices.append({n, n});
    setChoices(m_commandFilter, QStringLiteral("All commands"), QString(), nameChoices);
    // findData() gives -1 for a missing choice, which std::max turns into "All commands".
    m_commandFilter->setCurrentIndex(name.isEmpty() ? 0 : std::max(0, m_commandFilter->findData(name)));
}

QString LineMonitorWindow::statusText() const
{
    return m_status->text();
}

void LineMonitorWindow::updateStatus()
{
    QString text = m_openedFile.isEmpty() ? QStringLiteral("%1 rows").arg(m_model.rowCount())
                                          : QStringLiteral("%1 rows from %2").arg(m_model.rowCount()).arg(m_openedFile);
    // The counts differ only while a filter hides rows.
    if (m_proxy->rowCount() != m_model.rowCount())
        text += QStringLiteral(", %1 shown").arg(m_proxy->rowCount());
    // For an opened file, dropped counts the trace's rows that were left out. For live traffic it
    // adds the rows let go from the pending buffer.
    if (!m_openedFile.isEmpty() && m_model.dropped() > 0)
        text += QStringLiteral(" (the first %1 rows of the trace were left out: the monitor keeps the last %2)")
                    .arg(m_model.dropped())
                    .arg(QLocale(QLocale::English).toString(LineMonitorModel::kMaxRows));
    else if (m_model.dropped() + m_pendingDropped > 0)
        text += QStringLiteral(" (the oldest %1 rows were let go)").arg(m_model.dropped() + m_pendingDropped);
    if (m_paused)
        text += QStringLiteral(". Paused: %1 new rows held back.").arg(m_pending.size());
    m_status->setText(text);
}

bool LineMonitorWindow::saveTo(const QString& path, QString* error)
{
    // Writes every row of the model, including rows the filters hide.
    return SaveFileSafely(path, m_model.toJsonLines(), error);
}

void LineMonitorWindow::beginOpenTrace(const QString& path)
{
    // Only one load runs at a time: an earlier one is stopped, waited for, and reported as not
    // opened.
    cancelTraceLoad();
    // One counter for the whole process, so ids from different windows never collide either.
    static quint64 loads = 0;
    auto load = std::make_unique<TraceLoad>();
    load->path = path;
    load->id = ++loads;
    load->reader = std::make_shared<LineTraceReader>(path, std::size_t(LineMonitorModel::kMaxRows));
    load->result = std::make_shared<LineTraceReader::Result>();
    // The thread holds its own shared pointers, so reader and result live as long as it runs. The
    // result is only read after end() has joined the thread.
    load->thread = QThread::create([reader = load->reader, result = load->result] { *result = reader->read(); });
    load->thread->setObjectName(QStringLiteral("t16-trace-reader"));
    // Delivered on this thread once the reader is done; a load cancelled meanwhile is not this one.
    connect(load->thread, &QThread::finished, this, [this, id = load->id] {
        if (m_loader && m_loader->id == id)
            finishTraceLoad();
    });
    m_loader = std::move(load);

    m_loadBar->setValue(0);
    m_loadBar->setFormat(QStringLiteral("Opening %1: %p%").arg(QFileInfo(path).fileName()));
    m_loadRow->show();
    m_open->setEnabled(false);
    m_loadProgress.start(kLoadProgressMs);
    // Started only after m_loader is set, so even a very quick finish finds its load in place.
    m_loader->thread->start();
}

void LineMonitorWindow::cancelTraceLoad()
{
    if (!m_loader)
        return;
    // m_loader is emptied first, so a finished signal still queued no longer matches any load.
    std::unique_ptr<TraceLoad> load = std::move(m_loader);
    load->end();
    m_loadProgress.stop();
    m_loadRow->hide();
    m_open->setEnabled(true);
    // Lets an openTrace() waiting in its event loop return.
    emit traceOpened(false, QString());
}

void LineMonitorWindow::finishTraceLoad()
{
    std::unique_ptr<TraceLoad> load = std::move(m_loader);
    load->end();
    m_loadProgress.stop();
    m_loadRow->hide();
    m_open->setEnabled(true);
    LineTraceReader::Result& read = *load->result;
    // The reader stopped at a record because cancel() was called before it finished.
    if (read.cancelled) {
        emit traceOpened(false, QString());
        return;
    }
    if (!read.error.isEmpty()) {
        if (load->reportErrors)
            QMessageBox::warning(this, QStringLiteral("Open line trace"), read.error);
        emit traceOpened(false, read.error);
        return;
    }
    m_model.replace(std::move(read.items), read.leftOut);
    m_table->scrollToTop();
    // The live rows are held back while the file is shown; releasing Pause adds them after it.
    setPaused(true);
    m_openedFile = QFileInfo(load->path).fileName();
    setWindowTitle(QStringLiteral("Line monitor - %1").arg(m_openedFile));
    updateStatus();
    emit traceOpened(true, QString());
}

bool LineMonitorWindow::openTrace(const QString& path, QString* error)
{
    // Any earlier load is ended before the connection is made, so its traceOpened(false) does not
    // end this wait.
    cancelTraceLoad();
    bool ended = false;
    bool opened = false;
    QString why;
    QEventLoop loop;
    // The nested loop keeps the window responsive, so user input and timers run while the trace is
    // read.
    const auto connection = connect(this, &LineMonitorWindow::traceOpened, &loop, [&](bool ok, const QString& e) {
        ended = true;
        opened = ok;
        why = e;
        loop.quit();
    });
    beginOpenTrace(path);
    // If traceOpened had already fired, exec() would wait for a signal that never comes.
    if (!ended)
        loop.exec();
    disconnect(connection);
    if (!opened && error)
        *error = why;
    return opened;
}

QString LineMonitorWindow::selectedText() const
{
    QStringList lines;
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // selectedRows() follows the order of selection; sorting by proxy row gives table order, and
    // each row is mapped to its model row.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& i : rows) {
        const LineMonitorModel::Row& r = m_model.row(m_proxy->mapToSource(i).row());
        QString line = LineItemText(r.item);
        if (r.mark != LineMonitorModel::RowMark::None)
            line += QStringLiteral("  [%1]").arg(LineMonitorModel::markText(r.mark));
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

void LineMonitorWindow::copySelection()
{
    const QString text = selectedText();
    // The trailing newline ends the last line as well.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text + QLatin1Char('\n'));
}

void LineMonitorWindow::chooseSave()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save line trace"), QString(),
                                                QStringLiteral("Line traces (*.jsonl);;All files (*)"));
    if (path.isEmpty())
        return;
    // ".jsonl" is added only when the chosen name has no suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".jsonl");
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, QStringLiteral("Save line trace"), error);
}

void LineMonitorWindow::chooseOpen()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open line trace"), QString(),
                                                      QStringLiteral("Line traces (*.jsonl);;All files (*)"));
    if (path.isEmpty())
        return;
    beginOpenTrace(path);
    // The flag is set after the thread starts. finishTraceLoad() runs from a queued signal on this
    // thread, so it always sees the flag.
    if (m_loader)
        m_loader->reportErrors = true;
}
