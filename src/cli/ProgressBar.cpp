/*
 * Keeps the run-wide quiet flag and label in file statics read by every bar; each bar fixes its
 * mode once in the constructor, so setQuiet must come first. draw clamps the value, then ends the
 * line at 0, prints a line per tenth, or redraws the bar in place after a carriage return. finish
 * resets m_last so the next operation starts over, and stop also blocks any later drawing.
 */
#include "cli/ProgressBar.h"

#include <algorithm>
#include <unistd.h>

namespace {
bool g_quiet = false;
QString g_label;
} // namespace

void ProgressBar::setQuiet(bool quiet)
{
    g_quiet = quiet;
}

bool ProgressBar::quiet()
{
    return g_quiet;
}

void ProgressBar::setLabel(const QString& label)
{
    g_label = label;
}

ProgressBar::ProgressBar(QTextStream& err)
    : m_err(err), m_mode(g_quiet                        ? Mode::Off
                         : ::isatty(STDERR_FILENO) == 1 ? Mode::Bar
                                                        : Mode::Lines)
{
}

void ProgressBar::draw(int value)
{
    if (m_mode == Mode::Off || m_muted || m_stopped)
        return;
    value = std::clamp(value, 0, 100);
    // A gauge back at 0 ends the operation's line.
    if (value == 0) {
        finish();
        return;
    }
    if (m_mode == Mode::Lines) {
        line(value);
        return;
    }
    if (value == m_last)
        return;
    m_last = value;
    constexpr int kWidth = 40;
    // Integer division: 45 % gives 45 * 40 / 100 = 18 marks and 22 spaces.
    const int filled = value * kWidth / 100;
    m_err << '\r' << '[' << QString(filled, QLatin1Char('#')) << QString(kWidth - filled, QLatin1Char(' ')) << "] "
          << QString::number(value).rightJustified(3) << " %";
    m_err.flush();
    m_drawn = true;
}

void ProgressBar::line(int value)
{
    // One line per tenth reached, the highest one when a step jumps several.
    const int tenth = value / 10 * 10;
    // Values 1..9 print nothing; once 47 has printed 40, a later 49 also gives 40 and is skipped.
    if (tenth <= m_last || tenth == 0)
        return;
    m_last = tenth;
    m_err << "tolvan16ctl: " << (g_label.isEmpty() ? QString() : g_label + QLatin1Char(' ')) << tenth << " %\n";
    m_err.flush();
}

void ProgressBar::finish()
{
    if (m_mode == Mode::Lines) {
        m_last = -1;
        return;
    }
    if (!m_drawn)
        return;
    m_err << '\n';
    m_err.flush();
    m_drawn = false;
    m_last = -1;
}

void ProgressBar::stop()
{
    finish();
    m_stopped = true;
}
