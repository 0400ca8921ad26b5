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

void LineMonitorModel::append(const std::vector<LineItem>& items)
{
    if (items.empty())
        return;
    const int first = int(m_rows.size());
    std::vector<int> markedBefore; // rows already shown that a retry marks "no answer"
    beginInsertRows({}, first, first + int(items.size()) - 1);
    for (const LineItem& item : items) {
        Row r{item, m_lastTimeMs < 0 ? 0.0 : item.timeMs - m_lastTimeMs, RowMark::None};
        m_lastTimeMs = item.timeMs;
        const qint64 sequence = m_firstSequence + qint64(m_rows.size());
        if (item.kind == LineItem::Kind::Frame && item.direction == LineItem::Direction::Sent) {
            const auto it = m_waiting.constFind(item.address);
            if (it != m_waiting.constEnd() && it.value() >= m_firstSequence &&
                m_rows[std::size_t(it.value() - m_firstSequence)].item.bytes == item.bytes) {
                r.mark = RowMark::Retry;
                const int before = int(it.value() - m_firstSequence);
                m_rows[std::size_t(before)].mark = RowMark::NoAnswer;
                if (before < first)
                    markedBefore.push_back(before);
            }
            m_waiting.insert(item.address, sequence);
        } else if (item.kind == LineItem::Kind::Reply) {
            m_waiting.remove(item.address);
        }
        m_rows.push_back(std::move(r));
    }
    endInsertRows();
    for (int i : markedBefore)
        emit dataChanged(index(i, 0), index(i, ColumnCount - 1));

    const int excess = int(m_rows.size()) - kMaxRows;
    if (excess > 0) {
        beginRemoveRows({}, 0, excess - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + excess);
        m_firstSequence += excess;
        m_dropped += excess;
        endRemoveRows();
    }
}

void LineMonitorModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_firstSequence = 0;
    m_dropped = 0;
    m_lastTimeMs = -1;
    m_waiting.clear();
    endResetModel();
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
    if (rows.empty())
        for (const Row& r : m_rows)
            write(r);
    else
        for (int i : rows)
            write(row(i));
    return out;
}

bool LineMonitorModel::loadJsonLines(const QByteArray& text, QString* error)
{
    std::vector<LineItem> items;
    int lineNumber = 0;
    for (const QByteArray& line : text.split('\n')) {
        ++lineNumber;
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        LineItem item;
        if (!doc.isObject() || !LineItem::fromJson(doc.object(), item)) {
            *error = QStringLiteral("Line %1 is not a record of a line trace.").arg(lineNumber);
            return false;
        }
        items.push_back(std::move(item));
        if (items.size() > std::size_t(kMaxRows) * 4) {
            // Only the last kMaxRows are kept; the rest need not be held meanwhile.
            items.erase(items.begin(), items.end() - kMaxRows);
        }
    }
    clear();
    append(items);
    return true;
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
    const bool whole = i.kind == LineItem::Kind::Frame || i.kind == LineItem::Kind::Reply;
    const bool frame = i.kind == LineItem::Kind::Frame ||
                       (i.kind == LineItem::Kind::Broken && i.direction == LineItem::Direction::Sent);
    if (role == AddressRole)
        return i.kind == LineItem::Kind::Noise ? -1 : i.address;
    if (role == NameRole)
        return i.name;
    if (role == Qt::ForegroundRole) {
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
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(kTitles[section]) : QVariant();
}
