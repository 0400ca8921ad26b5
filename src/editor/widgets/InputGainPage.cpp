/*
 * Shows the sixteen input gains as gain strips: load copies each stored inputGain word into strips
 * 1..16, and commit hands a strip's word back through the edits object for that channel.
 */
#include "editor/widgets/InputGainPage.h"

#include "editor/MatrixEdits.h"

InputGainPage::InputGainPage(EditorContext& context, QWidget* parent)
    : GainStripsPage(context, ChannelStrip::Kind::Gain, parent)
{
    setAccessibleName(QStringLiteral("Input Gain"));
    setCaptions();
}

void InputGainPage::setCaptions()
{
    for (int i = 1; i <= 16; ++i) {
        strip(i)->setName(QStringLiteral("In%1").arg(i));
        strip(i)->setPurpose(QStringLiteral("Input %1").arg(i));
    }
}

void InputGainPage::load()
{
    // Arrays are read from index 1, so entry 0 of inputGain is never used here.
    const MatrixParameters& p = m_context.store.params;
    for (int i = 1; i <= 16; ++i)
        strip(i)->load(p.inputGain[std::size_t(i)]);
}

void InputGainPage::commit(int channel, ChannelStrip& strip, Cause)
{
    // The cause is ignored, so every commit sends the strip's current word as the input gain.
    m_context.edits.inputGain(channel, strip.word());
}
