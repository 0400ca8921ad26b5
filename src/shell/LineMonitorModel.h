#pragma once
#include "link/LineDecoder.h"

#include <QAbstractTableModel>
#include <QHash>

#include <deque>
#include <vector>

// The line monitor's rows: every decoded item of the line, with the gap to the row before and a
// mark where the designer had to send a frame again.
//
// A sent frame that repeats, byte for byte, the last frame sent to the same unit with no reply
// from that unit in between is marked "retry", and the frame it repeats "no answer". The history
// is bounded: beyond kMaxRows the oldest rows go first.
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
    const Row& row(int i) const { return m_rows[std::size_t(i)]; }
    // Rows dropped off the front since the last clear.
    qint64 dropped() const { return m_dropped; }

    // Every row as a JSON Lines record (the trace format, with "mark" where a row has one).
    QByteArray toJsonLines(const std::vector<int>& rows = {}) const;
    // Replaces the rows with a saved trace. False with `error` (naming the first bad line) when
    // the text is not one; the rows are then left as they were.
    bool loadJsonLines(const QByteArray& text, QString* error);

    static QString markText(RowMark mark);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void mark(qint64 sequence, RowMark mark);

    std::deque<Row> m_rows;
    qint64 m_firstSequence = 0; // the sequence number of m_rows.front()
    qint64 m_dropped = 0;
    double m_lastTimeMs = -1;
    // Per unit: the sequence number of the last frame sent to it with no reply from it since.
    QHash<int, qint64> m_waiting;
};
