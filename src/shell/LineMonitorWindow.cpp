#include "shell/LineMonitorWindow.h"

#include "link/LineTrace.h"
#include "programs/SafeSave.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kBatchMs = 100;
// A trace larger than this is not one the monitor could show (100,000 rows are some 40 MB).
constexpr qint64 kMaxTraceFileBytes = 512LL * 1024 * 1024;

class LineFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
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
    bool filterAcceptsRow(int row, const QModelIndex&) const override
    {
        const QModelIndex i = sourceModel()->index(row, 0);
        if (m_unit >= 0 && i.data(LineMonitorModel::AddressRole).toInt() != m_unit)
            return false;
        return m_name.isEmpty() || i.data(LineMonitorModel::NameRole).toString() == m_name;
    }

private:
    int m_unit = -1;
    QString m_name;
};
} // namespace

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
    m_unitFilter->addItem(QStringLiteral("All units"), -1);
    m_unitFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_commandFilter = new QComboBox(this);
    m_commandFilter->setAccessibleName(QStringLiteral("Command filter"));
    m_commandFilter->addItem(QStringLiteral("All commands"), QString());
    m_commandFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_commandFilter->setMaxVisibleItems(24);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("LineMonitorStatus"));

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
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);

    m_handlers.on(m_pause, &QPushButton::toggled, [this](bool on) { setPaused(on); });
    m_handlers.on(m_clear, &QPushButton::clicked, [this] { clear(); });
    m_handlers.on(m_copy, &QPushButton::clicked, [this] { copySelection(); });
    m_handlers.on(copyAction, &QAction::triggered, [this] { copySelection(); });
    m_handlers.on(m_save, &QPushButton::clicked, [this] { chooseSave(); });
    m_handlers.on(m_open, &QPushButton::clicked, [this] { chooseOpen(); });
    m_handlers.on(m_unitFilter, &QComboBox::activated,
                  [this](int i) { setUnitFilter(m_unitFilter->itemData(i).toInt()); });
    m_handlers.on(m_commandFilter, &QComboBox::activated,
                  [this](int i) { setCommandFilter(m_commandFilter->itemData(i).toString()); });
    m_handlers.on(&m_batch, &QTimer::timeout, [this] { flushPending(); });

    m_trace = std::make_unique<LineTrace>(session, nullptr, [this](const LineItem& item) { take(item); });
    m_batch.start(kBatchMs);
    updateStatus();
}

LineMonitorWindow::~LineMonitorWindow()
{
    m_handlers.cut();
    m_batch.stop();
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
    if (m_paused) {
        updateStatus(); // the count of rows held back
        return;
    }
    QScrollBar* scroll = m_table->verticalScrollBar();
    const bool atEnd = scroll->value() >= scroll->maximum();
    std::vector<LineItem> batch;
    batch.swap(m_pending);
    for (const LineItem& item : batch)
        addFilterChoice(item);
    m_model.append(batch);
    if (atEnd && isVisible())
        m_table->scrollToBottom();
    updateStatus();
}

void LineMonitorWindow::setPaused(bool paused)
{
    m_paused = paused;
    if (m_pause->isChecked() != paused)
        m_pause->setChecked(paused);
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

void LineMonitorWindow::addFilterChoice(const LineItem& item)
{
    if (item.kind == LineItem::Kind::Noise)
        return;
    if (m_unitFilter->findData(item.address) < 0) {
        // In address order after "All units".
        int at = 1;
        while (at < m_unitFilter->count() && m_unitFilter->itemData(at).toInt() < item.address)
            ++at;
        m_unitFilter->insertItem(at, QStringLiteral("Unit %1").arg(item.address), item.address);
    }
    if (!item.name.isEmpty() && m_commandFilter->findData(item.name) < 0) {
        int at = 1;
        while (at < m_commandFilter->count() &&
               m_commandFilter->itemData(at).toString().compare(item.name, Qt::CaseInsensitive) < 0)
            ++at;
        m_commandFilter->insertItem(at, item.name, item.name);
    }
}

QString LineMonitorWindow::statusText() const
{
    return m_status->text();
}

void LineMonitorWindow::updateStatus()
{
    QString text = m_openedFile.isEmpty() ? QStringLiteral("%1 rows").arg(m_model.rowCount())
                                          : QStringLiteral("%1 rows from %2").arg(m_model.rowCount()).arg(m_openedFile);
    if (m_proxy->rowCount() != m_model.rowCount())
        text += QStringLiteral(", %1 shown").arg(m_proxy->rowCount());
    if (m_model.dropped() + m_pendingDropped > 0)
        text += QStringLiteral(" (the oldest %1 rows were let go)").arg(m_model.dropped() + m_pendingDropped);
    if (m_paused)
        text += QStringLiteral(". Paused: %1 new rows held back.").arg(m_pending.size());
    m_status->setText(text);
}

bool LineMonitorWindow::saveTo(const QString& path, QString* error)
{
    return SaveFileSafely(path, m_model.toJsonLines(), error);
}

bool LineMonitorWindow::openTrace(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > kMaxTraceFileBytes) {
        *error = QStringLiteral("%1 is too large to be a line trace (%2 MB).").arg(path).arg(file.size() >> 20);
        return false;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
        return false;
    }
    QString why;
    if (!m_model.loadJsonLines(text, &why)) {
        *error = QStringLiteral("%1 is not a line trace. %2").arg(path, why);
        return false;
    }
    // The live rows are held back while the file is shown; releasing Pause adds them after it.
    setPaused(true);
    for (int i = 0; i < m_model.rowCount(); ++i)
        addFilterChoice(m_model.row(i).item);
    m_openedFile = QFileInfo(path).fileName();
    setWindowTitle(QStringLiteral("Line monitor - %1").arg(m_openedFile));
    updateStatus();
    return true;
}

QString LineMonitorWindow::selectedText() const
{
    QStringList lines;
    QModelIndexList rows = m_table->selectionModel()->selectedRows();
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
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text + QLatin1Char('\n'));
}

void LineMonitorWindow::chooseSave()
{
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save line trace"), QString(),
                                                QStringLiteral("Line traces (*.jsonl);;All files (*)"));
    if (path.isEmpty())
        return;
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
    QString error;
    if (!openTrace(path, &error))
        QMessageBox::warning(this, QStringLiteral("Open line trace"), error);
}
