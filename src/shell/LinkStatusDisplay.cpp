/*
 * Each observer callback records what it means in m_view first and then, only when a sink is set,
 * hands the same change to it, so view() stays right even without a sink. The private setters do
 * both steps for the activity text, online lamp and layout panel, and the callbacks that share
 * them go through them.
 */
#include "shell/LinkStatusDisplay.h"

namespace {
const QString kOnline = QStringLiteral("ONLINE");
const QString kOffline = QStringLiteral("OFFLINE");
} // namespace

void LinkStatusDisplay::progressChanged(int percent)
{
    m_view.progress = percent;
    if (m_sink)
        m_sink->showProgress(percent);
}

void LinkStatusDisplay::setActivityText(const QString& text)
{
    m_view.activityText = text;
    if (m_sink)
        m_sink->showActivityText(text);
}

void LinkStatusDisplay::setOnline(int led, const QString& onlineText)
{
    m_view.onlineLed = led;
    m_view.onlineText = onlineText;
    if (m_sink)
        m_sink->showOnline(led, onlineText);
}

void LinkStatusDisplay::setLayoutPanel(bool enabled)
{
    m_view.layoutPanelEnabled = enabled;
    if (m_sink)
        m_sink->enableLayoutPanel(enabled);
}

// The address is put into the activity text as a number, e.g. address 5 gives "  5: Receive...".
void LinkStatusDisplay::frameSent(int address)
{
    setActivityText(QStringLiteral("  %1: Receive...").arg(address));
}

void LinkStatusDisplay::handshakeTried(int address)
{
    setActivityText(QStringLiteral("   %1").arg(address));
}

void LinkStatusDisplay::lineActivity(int address, LineActivity activity)
{
    const QString text = activity == LineActivity::Finished ? QStringLiteral("  %1:Finish...").arg(address)
                                                            : QStringLiteral("  %1:Please Wait...").arg(address);
    // Reported on every tick: the label changes only when the text does.
    if (text != m_view.activityText)
        setActivityText(text);
}

// On a connect the Connect dialog is closed before the lamp turns on; the lamp is 100 when
// connected and 0 otherwise.
void LinkStatusDisplay::connectionChanged(bool connected)
{
    if (connected && m_sink)
        m_sink->closeConnectDialog();
    setOnline(connected ? 100 : 0, connected ? kOnline : kOffline);
}

void LinkStatusDisplay::connectRunning(bool running)
{
    m_view.connectButtonsEnabled = !running;
    if (m_sink)
        m_sink->enableConnectButtons(!running);
}

// Only the lamp goes off; the online text stays as it was until connectionChanged or refreshTexts
// sets it.
void LinkStatusDisplay::disconnectStarted()
{
    setOnline(0, m_view.onlineText);
}

void LinkStatusDisplay::disconnected(int address)
{
    setActivityText(QStringLiteral("   %1: Disconnect").arg(address));
    setOnline(0, m_view.onlineText);
}

// The two menus are always opposite: locked enables only UnLock, unlocked only Lock, and the
// layout panel is enabled only while unlocked.
void LinkStatusDisplay::unitLockChanged(bool locked)
{
    m_view.lockMenuEnabled = !locked;
    m_view.unlockMenuEnabled = locked;
    if (m_sink)
        m_sink->enableLockMenus(!locked, locked);
    setLayoutPanel(!locked);
}

void LinkStatusDisplay::lockStateSeen(bool locked)
{
    m_view.lockPictureVisible = locked;
    if (m_sink)
        m_sink->showLockPicture(locked);
    // The panel is changed only when it disagrees with the lock: locked with the panel enabled, or
    // unlocked with it disabled.
    if (m_view.layoutPanelEnabled == locked)
        setLayoutPanel(!locked);
}

// The lamp keeps its current value; only the text follows `online`.
void LinkStatusDisplay::refreshTexts(bool online)
{
    setOnline(m_view.onlineLed, online ? kOnline : kOffline);
}
