/*
 * Lays out sixteen ChannelStrip widgets between two stretches and turns each strip's fader, typed
 * value and mute signals into commit calls for that channel. Channels are 1 to 16, and slot 0 of
 * m_strips is never set here. Each fader move or typed value first paints every value box white
 * and the edited one aqua, so only one box is highlighted. A fader move commits only while the
 * editor is on screen and FocusRule allows the fader.
 */
#include "editor/widgets/GainStripsPage.h"

#include "editor/DeferredSend.h"
#include "editor/widgets/FocusRule.h"
#include "editor/widgets/HighlightColour.h"
#include "editor/widgets/ValueBox.h"
#include "model/ValueCodes.h"
#include "platform/HandlerScope.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

GainStripsPage::GainStripsPage(EditorContext& context, ChannelStrip::Kind kind, QWidget* parent)
    : QWidget(parent), m_context(context)
{
    m_pageLayout = new QVBoxLayout(this);
    m_pageLayout->setContentsMargins(8, 8, 8, 8);
    m_stripsLayout = new QHBoxLayout;
    m_stripsLayout->setSpacing(0);
    m_stripsLayout->addStretch(1);
    for (int c = 1; c <= 16; ++c) {
        auto* s = new ChannelStrip(kind, this);
        m_strips[std::size_t(c)] = s;
        m_stripsLayout->addWidget(s);
        // Connected through the context's handlers, so cutting them stops every strip callback at
        // once.
        m_context.handlers.on(s, &ChannelStrip::faderMoved, [this, c](int p) { onFaderMoved(c, p); });
        m_context.handlers.on(s, &ChannelStrip::valueEntered, [this, c](double db) { onValueEntered(c, db); });
        m_context.handlers.on(s, &ChannelStrip::muteClicked, [this, c] { onMuteClicked(c); });
    }
    m_stripsLayout->addStretch(1);
    m_pageLayout->addLayout(m_stripsLayout, 1);
}

ChannelStrip* GainStripsPage::strip(int channel) const
{
    if (channel < 1 || channel > 16)
        return nullptr;
    return m_strips[std::size_t(channel)];
}

void GainStripsPage::setVisibleCount(int channels)
{
    // A count of 20 gives 16. Hidden strips stay built and connected.
    m_visible = std::clamp(channels, 0, 16);
    for (int c = 1; c <= 16; ++c)
        m_strips[std::size_t(c)]->setVisible(c <= m_visible);
}

void GainStripsPage::repaintWhite()
{
    for (int c = 1; c <= 16; ++c)
        HighlightColour::paintWhite(m_strips[std::size_t(c)]->valueBox());
}

void GainStripsPage::onFaderMoved(int channel, int position)
{
    ChannelStrip& s = *m_strips[std::size_t(channel)];
    repaintWhite();
    s.showPosition(position);
    HighlightColour::paintAqua(s.valueBox());
    if (m_context.deferred.editorOnScreen() && FocusRule::allows(s.fader()))
        commit(channel, s, Cause::Fader);
}

void GainStripsPage::onValueEntered(int channel, double db)
{
    ChannelStrip& s = *m_strips[std::size_t(channel)];
    // The typed dB value is turned into a level code within kLevelCodeMin..kLevelCodeMax, and the
    // fader is moved to it before the commit.
    s.moveTo(LevelCodeFromDb(db, kLevelCodeMin, kLevelCodeMax));
    repaintWhite();
    HighlightColour::paintAqua(s.valueBox());
    commit(channel, s, Cause::Typed);
}

void GainStripsPage::onMuteClicked(int channel)
{
    commit(channel, *m_strips[std::size_t(channel)], Cause::Mute);
}
