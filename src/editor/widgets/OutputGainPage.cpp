/*
 * Output gain page: sixteen gain strips, each with a polarity box, plus an Output Copy button.
 * load fills the gains and polarities from the parameters inside a LoadWithoutSending scope, and a
 * strip's commit writes its gain for that channel. A polarity click becomes a polarity edit only
 * when the editor is on screen and FocusRule allows the box. The copy button only emits
 * outputCopyRequested; the page does not open the dialog itself.
 */
#include "editor/widgets/OutputGainPage.h"

#include "editor/DeferredSend.h"
#include "editor/LoadWithoutSending.h"
#include "editor/MatrixEdits.h"
#include "editor/widgets/FocusRule.h"
#include "model/ValueCodes.h"
#include "platform/HandlerScope.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

OutputGainPage::OutputGainPage(EditorContext& context, QWidget* parent)
    : GainStripsPage(context, ChannelStrip::Kind::GainWithPolarity, parent)
{
    setAccessibleName(QStringLiteral("Output Gain"));
    for (int o = 1; o <= 16; ++o)
        m_context.handlers.on(strip(o), &ChannelStrip::polarityClicked, [this, o](bool t) { onPolarityClicked(o, t); });

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_copy = new QPushButton(this);
    m_copy->setMinimumWidth(110);
    row->addWidget(m_copy);
    pageLayout()->addLayout(row);
    m_context.handlers.on(m_copy, &QPushButton::clicked, [this] { emit outputCopyRequested(); });
    setCaptions();
}

void OutputGainPage::setCaptions()
{
    for (int o = 1; o <= 16; ++o) {
        strip(o)->setName(QStringLiteral("CH %1").arg(o));
        strip(o)->setPurpose(QStringLiteral("Output %1").arg(o));
    }
    m_copy->setText(QStringLiteral("Output Copy"));
    m_copy->setAccessibleName(QStringLiteral("Output Copy"));
}

void OutputGainPage::load()
{
    LoadWithoutSending scope(m_context.deferred);
    const MatrixParameters& p = m_context.store.params;
    for (int o = 1; o <= 16; ++o) {
        strip(o)->load(p.outputGain[std::size_t(o)]);
        strip(o)->loadPolarity(p.polarity[std::size_t(o)]);
    }
}

void OutputGainPage::commit(int channel, ChannelStrip& strip, Cause)
{
    m_context.edits.outputGain(channel, strip.word());
}

void OutputGainPage::onPolarityClicked(int output, bool ticked)
{
    // A click is dropped without an edit when the editor is off screen or the focus rule refuses
    // the box.
    if (!m_context.deferred.editorOnScreen() || !FocusRule::allows(strip(output)->polarityBox()))
        return;
    // A ticked box maps to kPolarityInverted and an unticked one to kPolarityNormal.
    m_context.edits.polarity(output, ticked ? kPolarityInverted : kPolarityNormal);
}
