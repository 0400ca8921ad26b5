/*
 * Edits the crosspoint gains of one matrix output at a time: a tab bar picks the output, and the
 * sixteen strips show the gain from each input to that output. A tab change, whether from the user
 * or from selectTab, goes through onTabSelected, which remembers the tab in the parameters and
 * calls loadOutput. loadOutput records the output in the deferred selection, relabels the strips
 * and loads crosspoint[output][input] into them. commit always writes to m_shownOutput, so that
 * field must match what the strips show.
 */
#include "editor/widgets/MatrixControlPage.h"

#include "editor/DeferredSend.h"
#include "editor/LoadWithoutSending.h"
#include "editor/MatrixEdits.h"
#include "platform/HandlerScope.h"

#include <QLabel>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

MatrixControlPage::MatrixControlPage(EditorContext& context, QWidget* parent)
    : GainStripsPage(context, ChannelStrip::Kind::Gain, parent)
{
    setAccessibleName(QStringLiteral("Matrix Control"));
    m_tabs = new QTabBar(this);
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    m_tabs->setExpanding(false);
    m_tabs->setAccessibleName(QStringLiteral("Matrix output tabs"));
    // Sixteen empty tabs at first; setCaptions names them, and setCounts later trims or extends
    // them to the configuration's output count.
    for (int o = 1; o <= 16; ++o)
        m_tabs->addTab(QString());
    m_outputName = new QLabel(this);
    m_outputName->setAlignment(Qt::AlignCenter);
    QFont f = m_outputName->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    m_outputName->setFont(f);
    pageLayout()->insertWidget(0, m_tabs);
    pageLayout()->insertWidget(1, m_outputName);
    m_context.handlers.on(m_tabs, &QTabBar::currentChanged, [this](int index) { onTabSelected(index); });
    setCaptions();
}

void MatrixControlPage::setCaptions()
{
    for (int o = 1; o <= m_tabs->count(); ++o)
        m_tabs->setTabText(o - 1, QStringLiteral("CH %1").arg(o));
    for (int i = 1; i <= 16; ++i)
        strip(i)->setName(QStringLiteral("In%1").arg(i));
    m_outputName->setText(QStringLiteral("CH %1").arg(m_shownOutput));
    m_outputName->setAccessibleName(m_outputName->text());
    for (int i = 1; i <= 16; ++i)
        strip(i)->setPurpose(QStringLiteral("Input %1 to output %2").arg(i).arg(m_shownOutput));
}

void MatrixControlPage::setCounts(int inputs, int outputs)
{
    setVisibleCount(inputs);
    // Blocking signals keeps the removals and additions from firing currentChanged, so trimming
    // the tabs loads no other output. The clamp keeps at least one tab: 20 becomes 16 and 0
    // becomes 1.
    const QSignalBlocker blocker(m_tabs);
    outputs = std::clamp(outputs, 1, 16);
    while (m_tabs->count() > outputs)
        m_tabs->removeTab(m_tabs->count() - 1);
    while (m_tabs->count() < outputs)
        m_tabs->addTab(QStringLiteral("CH %1").arg(m_tabs->count() + 1));
}

void MatrixControlPage::selectTab(int index)
{
    // The index is clamped to an existing tab, so 20 with 8 tabs becomes 7. The signal is blocked
    // while the index is set, and onTabSelected is then called directly, so the output loads
    // exactly once whether or not the index changed.
    index = std::clamp(index, 0, m_tabs->count() - 1);
    {
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    onTabSelected(index);
}

void MatrixControlPage::onTabSelected(int index)
{
    // QTabBar reports -1 when it has no current tab, and nothing is loaded then.
    if (index < 0)
        return;
    // Focus moves to the tab bar only when the bar can take focus and is shown.
    if (m_tabs->focusPolicy() != Qt::NoFocus && m_tabs->isVisible())
        m_tabs->setFocus(Qt::TabFocusReason);
    m_context.store.params.rememberedTab = std::uint8_t(index);
    // Tabs count from 0 and outputs from 1: index 3 loads output 4, and any index above 15 loads
    // output 16.
    loadOutput(std::min(index, 15) + 1);
}

void MatrixControlPage::loadOutput(int output)
{
    // The scope sends what is still marked for the output shown so far before the new one shows.
    LoadWithoutSending scope(m_context.deferred);
    // Updated first, because commit uses this value to choose the crosspoint row it writes.
    m_shownOutput = output;
    m_context.deferred.selection().matrixOutput = output;
    m_outputName->setText(QStringLiteral("CH %1").arg(output));
    m_outputName->setAccessibleName(m_outputName->text());
    const MatrixParameters& p = m_context.store.params;
    for (int i = 1; i <= 16; ++i) {
        strip(i)->setPurpose(QStringLiteral("Input %1 to output %2").arg(i).arg(output));
        strip(i)->load(p.crosspoint[std::size_t(output)][std::size_t(i)]);
    }
    repaintWhite();
}

void MatrixControlPage::commit(int channel, ChannelStrip& strip, Cause)
{
    // A strip that holds the focus sends its change marked for deferred sending; any other change
    // is only stored.
    m_context.edits.crosspoint(m_shownOutput, channel, strip.word(),
                               strip.ownsFocus() ? MatrixEdits::Delivery::Marked : MatrixEdits::Delivery::StoredOnly);
}
