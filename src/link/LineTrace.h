#pragma once
#include "link/LineDecoder.h"

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class QIODevice;
class Session;

// Records what passes over a session's line as decoded items: every frame as its bytes go out on
// the line (LineTransport::bytesSent) and every chunk the unit sends back. Each item goes as one JSON Lines record to
// `out` (may be null) and to `echo` (may be empty). Times count from the trace's creation. What is still held when the
// trace ends is written as noise or a broken item. GUI thread only.
class LineTrace : public QObject {
    Q_OBJECT
public:
    using Echo = std::function<void(const LineItem&)>;

    LineTrace(Session& session, QIODevice* out, Echo echo = {});
    ~LineTrace() override;

    int itemCount() const { return m_items; }
    // Writes what the decoders still hold (once; the destructor does it otherwise). Returns ok().
    bool finish();
    // False once a write to `out` failed (a full disk).
    bool ok() const { return m_ok; }

private:
    void take(const std::vector<LineItem>& items);
    double nowMs() const;

    QIODevice* m_out;
    Echo m_echo;
    QElapsedTimer m_clock;
    LineDecoder m_sent{LineItem::Direction::Sent};
    LineDecoder m_received{LineItem::Direction::Received};
    int m_items = 0;
    bool m_ok = true;
    bool m_finished = false;
};

// One line for a person: "  1234.5 ms  sent      frame   input gain: Input 3 gain -5.0dB".
QString LineItemText(const LineItem& item);
