/*
 * Counts dropped messages and rate-limits their warnings. The first drop starts a one-shot
 * one-second window. Up to kLinesPerSecond drops are logged in it, and the rest are only counted
 * until summarise writes one line for them.
 */
#include "server/DropLog.h"

DropLog::DropLog(const QLoggingCategory& (*category)(), QObject* parent) : QObject(parent), m_category(category)
{
    m_window.setSingleShot(true);
    m_window.setInterval(1000);
    connect(&m_window, &QTimer::timeout, this, &DropLog::summarise);
}

void DropLog::drop(const QString& from, const QString& reason)
{
    ++m_dropped;
    // The window starts at the first drop, not on clock seconds, and stays stopped while nothing
    // is dropped.
    if (!m_window.isActive())
        m_window.start();
    if (m_logged >= kLinesPerSecond) {
        ++m_unlogged;
        return;
    }
    ++m_logged;
    qCWarning(m_category).noquote() << QStringLiteral("dropped a message from %1: %2").arg(from, reason);
}

void DropLog::summarise()
{
    if (m_unlogged > 0)
        qCWarning(m_category).noquote()
            << QStringLiteral("dropped %1 more messages within a second (not logged one by one)").arg(m_unlogged);
    m_unlogged = 0;
    m_logged = 0;
}
