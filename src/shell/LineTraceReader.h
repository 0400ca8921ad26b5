#pragma once
#include "link/LineDecoder.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <deque>

// Reads a saved line trace (JSON Lines, as tolvan16ctl --trace and the line monitor's Save write
// it) line by line, keeping only the last `keep` items: memory stays bounded however large the
// file is. read() runs on a thread of its own; progress() and cancel() may be called from any
// other while it runs.
class LineTraceReader {
public:
    struct Result {
        std::deque<LineItem> items; // the last `keep` items of the trace, in order
        qint64 leftOut = 0;         // items before them
        bool cancelled = false;
        QString error; // empty when the trace was read (or the read cancelled)
    };

    // A record longer than this is not one of a line trace.
    static constexpr qint64 kMaxRecordBytes = 1 << 20;

    LineTraceReader(const QString& path, std::size_t keep) : m_path(path), m_keep(keep) {}

    Result read();
    // The read ends at its next record, as cancelled.
    void cancel() { m_cancel = true; }
    // How much of the file is read, 0..1000.
    int progress() const;

private:
    QString m_path;
    std::size_t m_keep;
    std::atomic<bool> m_cancel{false};
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
};
