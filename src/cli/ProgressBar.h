#pragma once
#include "link/BannerSender.h"
#include "link/SessionObserver.h"

#include <QString>
#include <QTextStream>

// The progress of an operation that takes seconds, on stderr. Follows the session's progress
// gauge and the banner's bar; a gauge back at 0, or finish(), ends the operation. On a terminal it
// is a bar redrawn on one line ("[#########           ]  45 %"); elsewhere (a script's log) a
// plain line each time another tenth is reached ("tolvan16ctl: pull 40 %"). --quiet silences
// both. GUI thread only.
class ProgressBar : public SessionObserver, public BannerObserver {
public:
    explicit ProgressBar(QTextStream& err);
    ~ProgressBar() override { finish(); }

    // For the whole run: no progress at all; the command's name for the plain lines.
    static void setQuiet(bool quiet);
    static void setLabel(const QString& label);
    // --quiet: the step lines of long jobs keep quiet too.
    static bool quiet();

    void progressChanged(int value) override { draw(value); }
    void bannerProgressChanged(int pb) override { draw(pb); }
    void finish();
    // While muted nothing is drawn (the closing Disconnect's one-second animation).
    void setMuted(bool muted) { m_muted = muted; }
    // The command was interrupted: the progress ends where it was, and nothing more is drawn.
    void stop();

private:
    enum class Mode { Off, Bar, Lines };
    void draw(int value);
    void line(int value);
    QTextStream& m_err;
    int m_last = -1;
    bool m_drawn = false;
    Mode m_mode;
    bool m_muted = false;
    bool m_stopped = false;
};
