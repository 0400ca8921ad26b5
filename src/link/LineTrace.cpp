/*
 * Feeds the session line's sent and received bytes through two decoders and passes each completed
 * item to the JSON Lines output and to the echo. Both signal handlers stamp items from one elapsed
 * clock, and finish flushes what the decoders still hold, once, also from the destructor.
 */
#include "link/LineTrace.h"

#include "link/LineTransport.h"
#include "link/Session.h"

#include <QIODevice>
#include <QJsonDocument>

LineTrace::LineTrace(Session& session, QIODevice* out, Echo echo) : m_out(out), m_echo(std::move(echo))
{
    // Started before the connections, so every item's time counts from construction.
    m_clock.start();
    // What really went out: a frame dropped while sending was off never reaches the trace.
    connect(&session.line(), &LineTransport::bytesSent, this,
            [this](const QByteArray& wire) { take(m_sent.feed(wire, nowMs())); });
    connect(&session.line(), &LineTransport::bytesReceived, this,
            [this](const QByteArray& bytes) { take(m_received.feed(bytes, nowMs())); });
}

LineTrace::~LineTrace()
{
    finish();
}

bool LineTrace::finish()
{
    // The flag keeps a second call, or the destructor after an explicit finish, from flushing
    // again.
    if (!m_finished) {
        m_finished = true;
        const double now = nowMs();
        take(m_sent.flush(now));
        take(m_received.flush(now));
    }
    return m_ok;
}

double LineTrace::nowMs() const
{
    return double(m_clock.nsecsElapsed()) / 1e6;
}

void LineTrace::take(const std::vector<LineItem>& items)
{
    for (const LineItem& item : items) {
        ++m_items;
        // After one short write m_ok stays false and nothing more goes to out, but items are still
        // counted and echoed.
        if (m_out && m_ok) {
            const QByteArray line = QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact) + '\n';
            m_ok = m_out->write(line) == line.size();
        }
        if (m_echo)
            m_echo(item);
    }
}

QString LineItemText(const LineItem& item)
{
    QString text = QStringLiteral("%1 ms  %2  %3")
                       .arg(item.timeMs, 9, 'f', 1)
                       .arg(LineItem::directionText(item.direction), -8)
                       .arg(LineItem::kindText(item.kind), -6);
    if (item.kind == LineItem::Kind::Frame || item.kind == LineItem::Kind::Reply) {
        text += QStringLiteral("  unit %1  %2: %3").arg(item.address).arg(item.name, item.meaning);
        if (item.kind == LineItem::Kind::Frame && !item.checksumOk)
            text += QStringLiteral("  (bad checksum)");
    } else {
        text +=
            QStringLiteral("  %1: %2  [%3]").arg(item.name, item.meaning, QString::fromLatin1(item.bytes.toHex(' ')));
    }
    return text;
}
