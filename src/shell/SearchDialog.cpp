/*
 * A dialog that shows what a DeviceSearch finds and lets the user start, stop and accept a search.
 * The search reports back through the observer methods, which use their own row numbering: row 0
 * is the header and rows 1..kResultRows are table rows 0..kResultRows-1. Search runs the probe
 * inside Session::runProcedure, and the steps after that call run only once it returns. done() can
 * run while the search is still going, so closing is split between done() and runSearch() through
 * m_closedWhileSearching. Every button handler is held in m_handlers so the destructor can cut
 * them all at once.
 */
#include "shell/SearchDialog.h"

#include "link/Session.h"
#include "shell/DialogPlacement.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int kResultRows = DeviceSearch::kRows - 1; // grid rows 1..255
}

SearchDialog::SearchDialog(Session& session, DeviceSearch& search, QWidget* parent)
    : QDialog(parent), m_session(session), m_search(search)
{
    setObjectName(QStringLiteral("Form18"));
    DialogPlacement::useMinimiseAndSystemButtons(this);

    // One table row per result row. Row 0 of the search's numbering is the table's horizontal
    // header, not a table row.
    m_grid = new QTableWidget(kResultRows, 2, this);
    m_grid->setObjectName(QStringLiteral("StringGrid1"));
    m_grid->setAccessibleName(QStringLiteral("Search results"));
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(20);
    m_grid->horizontalHeader()->setHighlightSections(false);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Device Count"), QStringLiteral("ID+Message")});
    // The columns are 70 and 78 pixels unless the header texts need more in this font.
    const QFontMetrics fm(m_grid->horizontalHeader()->font());
    // Each column is the larger of its fixed width and its header text plus padding, and column 1
    // must also fit a sample result line. For example, if "Device Count" measures 64 pixels in
    // this font, column 0 gets max(70, 78) = 78.
    const int c0 = std::max(70, fm.horizontalAdvance(QStringLiteral("Device Count")) + 14);
    const int c1 = std::max({78, fm.horizontalAdvance(QStringLiteral("ID+Message")) + 18,
                             fm.horizontalAdvance(QStringLiteral("255........OK")) + 14});
    m_grid->setColumnWidth(0, c0);
    m_grid->setColumnWidth(1, c1);
    // Every cell gets an item up front, so cellChanged(), cellText() and rowSelected() can call
    // item() on any row in range without a null check.
    for (int r = 0; r < kResultRows; ++r) {
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            m_grid->setItem(r, c, item);
        }
    }
    // The width holds both columns, the always-shown vertical scroll bar and the frame on both
    // sides, so with horizontal scrolling off no column is cut.
    m_grid->setFixedWidth(c0 + c1 + m_grid->verticalScrollBar()->sizeHint().width() + 2 * m_grid->frameWidth());
    m_grid->setMinimumHeight(260);

    const char* rangeNames[4] = {"RadioButton1", "RadioButton2", "RadioButton3", "RadioButton4"};
    const char* rangeTexts[4] = {"1~64", "65~128", "129~192", "193~255"};
    auto* rangeBox = new QFrame(this);
    rangeBox->setFrameShape(QFrame::StyledPanel);
    auto* rangeLayout = new QVBoxLayout(rangeBox);
    rangeLayout->setContentsMargins(12, 8, 12, 8);
    for (int i = 0; i < 4; ++i) {
        m_ranges[i] = new QRadioButton(QString::fromLatin1(rangeTexts[i]), rangeBox);
        m_ranges[i]->setObjectName(QString::fromLatin1(rangeNames[i]));
        m_ranges[i]->setAccessibleName(QString::fromLatin1(rangeTexts[i]));
        rangeLayout->addWidget(m_ranges[i]);
    }
    // selectedRange() turns index i of m_ranges into DeviceSearch::Range(i), so this button order
    // must follow that enum. The first range is checked at start.
    m_ranges[0]->setChecked(true);

    auto makeButton = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(QString::fromLatin1(text));
        // Without auto-default, a button that takes the focus does not become the one that Enter
        // presses.
        b->setAutoDefault(false);
        b->setMinimumWidth(100);
        return b;
    };
    m_searchButton = makeButton("Dxbutton1", "Search");
    m_stop = makeButton("dxButton3", "Stop");
    m_ok = makeButton("dxButton2", "OK");

    auto* side = new QVBoxLayout;
    side->setSpacing(8);
    side->addWidget(rangeBox);
    side->addSpacing(6);
    side->addWidget(m_searchButton);
    side->addWidget(m_stop);
    side->addStretch(1);
    side->addWidget(m_ok);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    layout->addWidget(m_grid);
    layout->addLayout(side);

    m_handlers.on(m_searchButton, &QPushButton::clicked, [this] { runSearch(); });
    m_handlers.on(m_stop, &QPushButton::clicked, [this] { m_search.stop(); });
    // OK lets the search act on its result first, then closes the dialog through accept(), which
    // ends in done().
    m_handlers.on(m_ok, &QPushButton::clicked, [this] {
        m_search.ok();
        accept();
    });

    // From here on the search reports its cells, selection, button state and Stop caption to this
    // dialog.
    m_search.setObserver(this);
    refreshTexts();
    // The width comes from the layout; the height is fixed at 320.
    setFixedSize(sizeHint().width(), 320);
}

SearchDialog::~SearchDialog()
{
    // Before anything else: the hide that destruction brings moves the focus and may raise
    // signals of the controls, which must not reach a handler of this window any more.
    m_handlers.cut();
}

void SearchDialog::refreshTexts()
{
    setWindowTitle(QStringLiteral("Search Devices"));
}

QString SearchDialog::cellText(int row, int column) const
{
    // Row 0 reads the header item, which cellChanged() replaces. A column without a header item
    // gives an empty string.
    if (row == 0)
        return m_grid->horizontalHeaderItem(column) ? m_grid->horizontalHeaderItem(column)->text() : QString();
    // Rows past the grid give an empty string. The -1 below maps search row 1 to table row 0.
    if (row < 1 || row > kResultRows)
        return {};
    return m_grid->item(row - 1, column)->text();
}

void SearchDialog::done(int result)
{
    if (m_searching) {
        // Ends after the address being probed; runSearch() completes the closing then.
        m_closedWhileSearching = true;
        m_search.stop();
    } else {
        // With no search running, the closing steps run at once.
        m_search.close();
    }
    QDialog::done(result);
}

void SearchDialog::cellChanged(int row, int column, const QString& text)
{
    // Only columns 0 and 1 exist. Other columns, and rows outside 0..kResultRows, are ignored.
    if (column < 0 || column > 1)
        return;
    if (row == 0) {
        m_grid->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    if (row >= 1 && row <= kResultRows)
        m_grid->item(row - 1, column)->setText(text);
}

void SearchDialog::rowSelected(int row)
{
    if (row >= 1 && row <= kResultRows) {
        // Search row r is table row r-1, so row 255 is table row 254. The row is also scrolled
        // into view.
        m_grid->selectRow(row - 1);
        m_grid->scrollToItem(m_grid->item(row - 1, 0));
    }
}

void SearchDialog::scrolledToTop()
{
    m_grid->scrollToTop();
}

void SearchDialog::searchButtonEnabledChanged(bool enabled)
{
    m_searchButton->setEnabled(enabled);
}

void SearchDialog::stopCaptionChanged(const QString& caption)
{
    m_stop->setText(caption);
    m_stop->setAccessibleName(caption);
}

void SearchDialog::showEvent(QShowEvent* event)
{
    refreshTexts();
    // Each showing starts with no close pending. The search hears of the showing before the base
    // class shows the window, and centring comes last.
    m_closedWhileSearching = false;
    m_search.dialogShown();
    QDialog::showEvent(event);
    DialogPlacement::centreOnScreen(this);
}

DeviceSearch::Range SearchDialog::selectedRange() const
{
    // The first checked button decides. If none is checked, the first range is used.
    for (int i = 0; i < 4; ++i) {
        if (m_ranges[i]->isChecked())
            return DeviceSearch::Range(i);
    }
    return DeviceSearch::Range::From1To64;
}

void SearchDialog::runSearch()
{
    // A second click that arrives while a search is still inside runProcedure() is ignored.
    if (m_searching)
        return;
    m_searching = true;
    // The range buttons stay disabled for the whole search, so the range cannot change while it
    // runs.
    for (auto* r : m_ranges)
        r->setEnabled(false);
    const DeviceSearch::Range range = selectedRange();
    // The range is read before the call and captured by value.
    m_session.runProcedure([this, range] { m_search.search(range); });
    m_searching = false;
    for (auto* r : m_ranges)
        r->setEnabled(true);
    // The Search button is enabled here, whatever searchButtonEnabledChanged() set last.
    m_searchButton->setEnabled(true);
    // A close that came during the search completes here, after the loop has ended.
    if (m_closedWhileSearching) {
        m_closedWhileSearching = false;
        m_search.close();
    }
}
