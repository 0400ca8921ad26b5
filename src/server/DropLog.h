#pragma once
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QTimer>

// What a remote adapter (OSC, MQTT) drops: every message counted, and its reason logged as a
// warning in the adapter's category, at most kLinesPerSecond lines a second; the rest are summed
// up in one line when the second is over, so that a flood cannot flood the journal. GUI thread.
class DropLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kLinesPerSecond = 10;

    DropLog(const QLoggingCategory& (*category)(), QObject* parent = nullptr);

    void drop(const QString& from, const QString& reason);
    int dropped() const { return m_dropped; }

private:
    void summarise();

    const QLoggingCategory& (*m_category)();
    QTimer m_window;
    int m_dropped = 0;
    int m_logged = 0;
    int m_unlogged = 0;
};
