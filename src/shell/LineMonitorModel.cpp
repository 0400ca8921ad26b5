/*
 * The line monitor's table model. append() turns batches of decoded items into rows through
 * appendRow(), which works out each row's gap and retry mark. It also calls countValues(), which
 * keeps the per-unit and per-name row counts behind the filter lists. Rows sit in a deque that is
 * trimmed from the front to kMaxRows. Sequence numbers (m_firstSequence plus the deque index) let
 * m_waiting refer to a row after trimming. clear() and replace() rebuild through resetRows()
 * inside a model reset, and data() maps a row to the columns and the two filter roles.
 */
#include "shell/LineMonitorModel.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QJsonDocument>
#include <QJsonObject>

LineMonitorModel::LineMonitorModel(QObject* parent) : QAbstractTableModel(parent) {}

QString LineMonitorModel::markText(RowMark mark)
{
    switch (mark) {
    case RowMark::Retry: return QStringLiteral("retry");
    case RowMark::NoAnswer: return QStringLiteral("no answer");
    case RowMark::None: break;
    }
    return {};
}

int LineMonitorModel::appendRow(LineItem item)
{
    int markedBefore = -1;
    // The first row after a reset gets a gap of 0. For example, times 10.0 and 12.5 give gaps 0.0
    // and 2.5.
    const double gapMs = m_lastTimeMs < 0 ? 0.0 : item.timeMs - m_lastTimeMs;
    m_lastTimeMs = item.timeMs;
    RowMark mark = RowMark::None;
    // The sequence number this row will get. Unlike the deque index, it stays the same when front
    // rows are dropped.
    const qint64 sequence = m_firstSequence + qint64(m_rows.size());
    if (item.kind == LineItem::Kind::Frame && item.direction == LineItem::Direction::Sent) {
        const auto it = m_waiting.constFind(item.address);
        // A waiting entry below m_firstSequence names a dropped row, so it is neither compared nor
        // marked. Otherwise the index is the sequence minus m_firstSequence: waiting 7 with first
        // 5 is row 2.
        if (it != m_waiting.constEnd() && it.value() >= m_firstSequence &&
            m_rows[std::size_t(it.value() - m_firstSequence)].item.bytes == item.bytes) {
            mark = RowMark::Retry;
            markedBefore = int(it.value() - m_firstSequence);
            m_rows[std::size_t(markedBefore)].mark = RowMark::NoAnswer;
        }
        // Every sent frame, retry or not, replaces the entry, so the next frame to that unit is
        // compared against this one.
        m_waiting.insert(item.address, sequence);
    } else if (item.kind == LineItem::Kind::Reply) {
        // Any reply from the unit ends its wait, so an identical frame after it is not a retry.
        // Other kinds leave the wait as it is.
        m_waiting.remove(item.address);
    }
    m_rows.push_back(Row{std::move(item), gapMs, mark});
    return markedBefore;
}

bool LineMonitorModel::countValues(const LineItem& item, int delta)
{
    // Noise is never counted in or out, so the +1 and -1 calls stay balanced.
    if (item.kind == LineItem::Kind::Noise)
        return false;
    bool changed = false;
    // counts[key] creates a zero entry when the key is absent. With delta +1, n == delta means the
    // value is new. A count that falls to 0 is erased, so the map only holds values some row still
    // has.
    auto count = [&](auto& counts, const auto& key) {
        int& n = counts[key];
        n += delta;
        if (n <= 0) {
            counts.erase(key);
            changed = true;
        } else if (n == delta) {
            changed = true;
        }
    };
    count(m_unitRows, item.address);
    if (!item.name.isEmpty())
        count(m_nameRows, item.name);
    return changed;
}

void LineMonitorModel::append(const std::vector<LineItem>& items)
{
    if (items.empty())
        return;
    const int first = int(m_rows.size());
    std::vector<int> markedBefore; // rows already shown that a retry marks "no answer"
    bool valuesChanged = false;
    // One insertion notice covers the whole batch, and the rows appended below must fill exactly
    // this range.
    beginInsertRows({}, first, first + int(items.size()) - 1);
    for (const LineItem& item : items) {
        const int marked = appendRow(item);
        // Marks on rows of this batch fall inside the inserted range and are shown anyway; only
        // rows already shown need dataChanged.
        if (marked >= 0 && marked < first)
            markedBefore.push_back(marked);
        valuesChanged |= countValues(item, +1);
    }
    endInsertRows();
    // These are emitted before trimming, while the collected indexes still point at the same rows.
    for (int i : markedBefore)
        emit dataChanged(index(i, 0), index(i, ColumnCount - 1));

    // The deque can briefly exceed kMaxRows. For example, 99,990 rows plus a batch of 30 give an
    // excess of 20, so rows 0 to 19 go.
    const int excess = int(m_rows.size()) - kMaxRows;
    if (excess > 0) {
        beginRemoveRows({}, 0, excess - 1);
        for (int i = 0; i < excess; ++i)
            valuesChanged |= countValues(m_rows[std::size_t(i)].item, -1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + excess);
        // Advancing m_firstSequence by the same count keeps each remaining row's sequence number
        // and the m_waiting entries valid.
        m_firstSequence += excess;
        m_dropped += excess;
        endRemoveRows();
    }
    if (valuesChanged)
        emit filterValuesChanged();
}

void LineMonitorModel::resetRows()
{
    m_rows.clear();
    m_firstSequence = 0;
    m_dropped = 0;
    m_lastTimeMs = -1;
    m_waiting.clear();
    m_unitRows.clear();
    m_nameRows.clear();
}

void LineMonitorModel::clear()
{
    // This is read before resetRows() empties the counts. Without it, the signal could not tell
    // whether the filters had anything to drop.
    const bool hadValues = !m_unitRows.empty() || !m_nameRows.empty();
    beginResetModel();
    resetRows();
    endResetModel();
    if (hadValues)
        emit filterValuesChanged();
}

void LineMonitorModel::replace(std::deque<LineItem> items, qint64 leftOut)
{
    beginResetModel();
    resetRows();
    // Only the last kMaxRows items are kept. For example, 100,250 items skip 250, which are added
    // to leftOut in m_dropped.
    const std::size_t skip = items.size() > std::size_t(kMaxRows) ? items.size() - std::size_t(kMaxRows) : 0;
    for (std::size_t i = skip; i < items.size(); ++i) {
        // countValues() reads the item before appendRow() moves it out.
        countValues(items[i], +1);
        appendRow(std::move(items[i]));
    }
    m_dropped = leftOut + qint64(skip);
    endResetModel();
    emit filterValuesChanged();
}

std::vector<int> LineMonitorModel::units() const
{
    std::vector<int> out;
    out.reserve(m_unitRows.size());
    for (const auto& [address, rows] : m_unitRows)
        out.push_back(address);
    return out;
}

QStringList LineMonitorModel::commandNames() const
{
    QStringList out;
    out.reserve(qsizetype(m_nameRows.size()));
    for (const auto& [name, rows] : m_nameRows)
        out.push_back(name);
    return out;
}

QByteArray LineMonitorModel::toJsonLines(const std::vector<int>& rows) const
{
    QByteArray out;
    auto write = [&](const Row& r) {
        QJsonObject o = r.item.toJson();
        if (r.mark != RowMark::None)
            o.insert(QStringLiteral("mark"), markText(r.mark));
        out += QJsonDocument(o).toJson(QJsonDocument::Compact);
        out += '\n';
    };
    // An empty list means every row in model order; otherwise the given indexes are written in the
    // order given.
    if (rows.empty())
        for (const Row& r : m_rows)
            write(r);
    else
        for (int i : rows)
            write(row(i));
    return out;
}

int LineMonitorModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LineMonitorModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LineMonitorModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& r = row(index.row());
    const LineItem& i = r.item;
    // Only frames and replies are whole. Other kinds show their kind text under Command and are
    // drawn in red.
    const bool whole = i.kind == LineItem::Kind::Frame || i.kind == LineItem::Kind::Reply;
    // Selector and channel are shown for frames and for broken items that were sent.
    const bool frame = i.kind == LineItem::Kind::Frame ||
                       (i.kind == LineItem::Kind::Broken && i.direction == LineItem::Direction::Sent);
    if (role == AddressRole)
        return i.kind == LineItem::Kind::Noise ? -1 : i.address;
    if (role == NameRole)
        return i.name;
    if (role == Qt::ForegroundRole) {
        // Red for incomplete items or bad checksums wins over the amber of a retry or no-answer
        // mark.
        if (!whole || (i.kind == LineItem::Kind::Frame && !i.checksumOk))
            return QBrush(QColor(0xb0, 0x20, 0x20));
        if (r.mark != RowMark::None)
            return QBrush(QColor(0xa0, 0x60, 0x00));
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case Time:
        case Gap:
        case Unit:
        case Selector:
        case Channel: return int(Qt::AlignRight | Qt::AlignVCenter);
        default: return {};
        }
    }
    if (role == Qt::FontRole && index.column() == Bytes)
        return QFont(QStringLiteral("monospace"));
    // Tooltips give the same text as the cell.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case Time: return QString::number(i.timeMs, 'f', 1);
    case Gap: return QString::number(r.gapMs, 'f', 1);
    case Direction: return LineItem::directionText(i.direction);
    case Unit: return i.kind == LineItem::Kind::Noise ? QVariant() : QVariant(i.address);
    case Command: return whole ? i.name : LineItem::kindText(i.kind);
    case Selector: return frame ? QVariant(i.selector) : QVariant();
    case Channel: return frame ? QVariant(i.channel) : QVariant();
    case Meaning: return i.meaning;
    case Checksum:
        if (i.kind == LineItem::Kind::Frame)
            return i.checksumOk ? QStringLiteral("ok") : QStringLiteral("bad");
        return {};
    case Mark: return markText(r.mark);
    case Bytes: return QString::fromLatin1(i.bytes.toHex(' '));
    default: return {};
    }
}

QVariant LineMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* kTitles[ColumnCount] = {"Time (ms)", "Gap (ms)", "Direction", "Unit", "Command", "Sel",
                                               "Ch",        "Meaning",  "Checksum",  "Mark", "Bytes"};
    // A section outside the column range gets no title.
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kTitles[section]) : QVariant();
}
