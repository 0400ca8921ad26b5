#pragma once
#include "link/LineDecoder.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

#include <deque>
#include <map>
#include <vector>

// The line monitor's rows: every decoded item of the line, with the gap to the row before and a
// mark where the designer had to send a frame again.
//
// A sent frame that repeats, byte for byte, the last frame sent to the same unit with no reply
// from that unit in between is marked "retry", and the frame it repeats "no answer". The history
// is bounded: beyond kMaxRows the oldest rows go first.
//
// The units and command names the rows hold are counted as rows come and go, so the filters can
// offer exactly those, however many there are, without looking through the rows.
class LineMonitorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 100000;

    enum Column { Time, Gap, Direction, Unit, Command, Selector, Channel, Meaning, Checksum, Mark, Bytes, ColumnCount };
    enum class RowMark { None, Retry, NoAnswer };
    struct Row {
        LineItem item;
        double gapMs = 0;
        RowMark mark = RowMark::None;
    };
    // The role that gives a row's unit address (-1 for noise) and command name, for filters.
    static constexpr int AddressRole = Qt::UserRole + 1;
    static constexpr int NameRole = Qt::UserRole + 2;

    explicit LineMonitorModel(QObject* parent = nullptr);

    // Appends a batch of items (one insertion for the view), dropping the oldest rows beyond the
    // bound.
    void append(const std::vector<LineItem>& items);
    void clear();
    // Replaces the rows with `items` (at most kMaxRows, the last of a trace), `leftOut` more having
    // come before them.
    void replace(std::deque<LineItem> items, qint64 leftOut);
    const Row& row(int i) const { return m_rows[std::size_t(i)]; }
    // Rows dropped off the front since the last clear, or left out before the rows of a trace.
    qint64 dropped() const { return m_dropped; }

    // The unit addresses (ascending) and command names (alphabetical, ignoring case) that the rows
    // hold; noise has neither.
    std::vector<int> units() const;
    QStringList commandNames() const;

    // Every row as a JSON Lines record (the trace format, with "mark" where a row has one).
    QByteArray toJsonLines(const std::vector<int>& rows = {}) const;

    static QString markText(RowMark mark);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // A unit or a command name came with the rows, or went with the last row that held it.
    void filterValuesChanged();

private:
    struct NameOrder {
        bool operator()(const QString& a, const QString& b) const
        {
            const int c = a.compare(b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        }
    };

    // Appends one item as a row: its gap, its mark, its filter values. Returns the row it marked
    // "no answer" (-1: none).
    int appendRow(LineItem item);
    // Counts the filter values of one row in (+1) or out (-1); true when a value came or went.
    bool countValues(const LineItem& item, int delta);
    void resetRows();

    std::deque<Row> m_rows;
    qint64 m_firstSequence = 0; // the sequence number of m_rows.front()
    qint64 m_dropped = 0;
    double m_lastTimeMs = -1;
    // Per unit: the sequence number of the last frame sent to it with no reply from it since.
    QHash<int, qint64> m_waiting;
    // How many rows hold each unit and each command name.
    std::map<int, int> m_unitRows;
    std::map<QString, int, NameOrder> m_nameRows;
};
