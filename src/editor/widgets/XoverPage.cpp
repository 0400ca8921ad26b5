/*
 * Builds the XOVER page and keeps it in step with the stored parameters of one output. The page
 * holds a response plot, five PEQ band frames, a crossover group with a "Shadow" box, and an
 * output gain strip with polarity. Value panels only open the band or crossover dialog. Bypass
 * switches and the strip controls store edits through the context's edits. loadPeqPage() refills
 * every control from the store under a LoadWithoutSending scope, and closing either dialog calls
 * it again. A long-running timer redraws the curve when its countdown says so, and edits that
 * change the curve reset that countdown.
 */
#include "editor/widgets/XoverPage.h"

#include "editor/DeferredSend.h"
#include "editor/EditorContext.h"
#include "editor/LoadWithoutSending.h"
#include "editor/MatrixEdits.h"
#include "editor/ResponseCurve.h"
#include "editor/widgets/ChannelStrip.h"
#include "editor/widgets/CrossoverDialog.h"
#include "editor/widgets/FocusRule.h"
#include "editor/widgets/PeqBandDialog.h"
#include "editor/widgets/ResponsePlot.h"
#include "editor/widgets/ValueBox.h"
#include "model/MatrixTexts.h"
#include "model/ValueCodes.h"
#include "platform/HandlerScope.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Look of the value panels: flat buttons whose border changes when they take the focus, so
// keyboard users can see which panel Enter or Space will open.
const char* const kPanelStyle =
    "QPushButton { background-color: white; color: black; border: 1px solid #7a7a7a; border-radius: 0px; "
    "padding: 2px 4px; }"
    "QPushButton:hover { background-color: #eef6ff; }"
    "QPushButton:focus { border: 1px solid #2060c0; }";
// Bypass switches are checkable, and this style makes the checked state stand out from the plain
// panels.
const char* const kSwitchStyle =
    "QPushButton { padding: 3px 6px; }"
    "QPushButton:checked { background-color: #f0b000; color: black; border: 1px solid #806000; "
    "border-radius: 3px; }";

// Every value panel takes the keyboard focus and has a minimum width of 64. The slope panels raise
// their width to 124 afterwards.
QPushButton* makePanel(const QString& objectName, const QString& accessible, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setAccessibleName(accessible);
    b->setStyleSheet(QString::fromLatin1(kPanelStyle));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setMinimumWidth(64);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel* makeCaption(const QString& objectName, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    return l;
}

// The accessible name is kept equal to the visible caption, so both change together whenever
// captions are set again.
void setCaption(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text);
}

void setPanelText(QPushButton* panel, const QString& text)
{
    panel->setText(text);
}
} // namespace

// Lays out the plot and the PEQ and XOVER groups on the left and the gain strip on the right. It
// then wires the strip, starts the curve timer and sets the captions. Before setDialogs() runs,
// the panels only update the selection and open nothing.
XoverPage::XoverPage(EditorContext& context, QTabBar* tabs, QWidget* parent)
    : QWidget(parent), m_context(context), m_tabs(tabs)
{
    setObjectName(QStringLiteral("XoverPage"));
    setAccessibleName(QStringLiteral("XOVER"));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 0);
    outer->setSpacing(10);

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    m_plot = new ResponsePlot(this);
    // Stretch 1 gives the plot all spare height and width; the groups keep their natural size.
    left->addWidget(m_plot, 1);
    auto* groups = new QHBoxLayout;
    groups->setSpacing(8);
    groups->addWidget(buildPeqGroup(), 0);
    groups->addWidget(buildXoverGroup(), 0);
    groups->addStretch(1);
    left->addLayout(groups);
    outer->addLayout(left, 1);

    m_strip = new ChannelStrip(ChannelStrip::Kind::GainWithPolarity, this);
    m_strip->nameLabel()->setObjectName(QStringLiteral("PEQ_NAME"));
    m_strip->fader()->setObjectName(QStringLiteral("PEQ_GAIN"));
    m_strip->valueBox()->setObjectName(QStringLiteral("PEQ_EDIT1"));
    m_strip->muteSwitch()->setObjectName(QStringLiteral("PEQ_GAIN_MUTE"));
    m_strip->polarityBox()->setObjectName(QStringLiteral("PEQ_PHASE"));
    outer->addWidget(m_strip, 0);
    // Handlers go into the context's handler scope rather than a scope of the page's own, so they
    // are cut together with that scope.
    HandlerScope& handlers = m_context.handlers;
    handlers.on(m_strip, &ChannelStrip::faderMoved, [this](int position) { onFaderMoved(position); });
    handlers.on(m_strip, &ChannelStrip::valueEntered, [this](double db) { onValueEntered(db); });
    handlers.on(m_strip, &ChannelStrip::muteClicked, [this](bool lit) { onMuteClicked(lit); });
    handlers.on(m_strip, &ChannelStrip::polarityClicked, [this](bool ticked) { onPolarityClicked(ticked); });

    // Timer1: runs for the page's whole life; its tick does nothing while the plot is not shown.
    m_curveTimer = new QTimer(this);
    // The tick interval comes from the countdown class, so the countdown values are measured in
    // these ticks.
    m_curveTimer->setInterval(CurveRedrawCountdown::kTickMs);
    handlers.on(m_curveTimer, &QTimer::timeout, [this] { curveTick(); });
    m_curveTimer->start();

    // Enter in the value box takes the typed gain; it must not press a value panel or a switch
    // (the editor is a dialog, whose Enter key presses its default button).
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    setCaptions();
}

XoverPage::~XoverPage() = default;

// m_bands is indexed by band number 1..5, and index 0 is never built. Each frame's grid has, from
// the top, the heading, then FREQ, GAIN and Q rows, then the type panel, the bypass switch and a
// stretch row.
QWidget* XoverPage::buildPeqGroup()
{
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("PEQ"));
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(6, 4, 6, 6);
    row->setSpacing(6);
    for (int b = 1; b <= 5; ++b) {
        BandControls& c = m_bands[std::size_t(b)];
        auto* frame = new QFrame(group);
        frame->setFrameShape(QFrame::StyledPanel);
        auto* grid = new QGridLayout(frame);
        grid->setContentsMargins(4, 3, 4, 4);
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(3);
        c.heading = makeCaption(QStringLiteral("PEQ_BAND%1").arg(b), frame);
        c.heading->setAlignment(Qt::AlignCenter);
        QFont bold = c.heading->font();
        bold.setBold(true);
        c.heading->setFont(bold);
        c.freqCaption = makeCaption(QStringLiteral("PEQ_FREQ%1").arg(b), frame);
        c.gainCaption = makeCaption(QStringLiteral("PEQ_GAIN%1").arg(b), frame);
        c.qCaption = makeCaption(QStringLiteral("PEQ_Q%1").arg(b), frame);
        const QString band = QStringLiteral("Band %1").arg(b);
        c.freq = makePanel(QStringLiteral("peq%1_freq").arg(b), band + QStringLiteral(" frequency"), frame);
        c.gain = makePanel(QStringLiteral("peq%1_gain").arg(b), band + QStringLiteral(" gain"), frame);
        c.q = makePanel(QStringLiteral("peq%1_q").arg(b), band + QStringLiteral(" Q"), frame);
        c.mode = makePanel(QStringLiteral("peq%1_mode").arg(b), band + QStringLiteral(" type"), frame);
        c.bypass = new QPushButton(frame);
        c.bypass->setObjectName(QStringLiteral("PEQ%1_SW").arg(b));
        c.bypass->setAccessibleName(band + QStringLiteral(" bypass"));
        c.bypass->setCheckable(true);
        c.bypass->setFocusPolicy(Qt::StrongFocus);
        c.bypass->setStyleSheet(QString::fromLatin1(kSwitchStyle));
        grid->addWidget(c.heading, 0, 0, 1, 2);
        grid->addWidget(c.freqCaption, 1, 0);
        grid->addWidget(c.freq, 1, 1);
        grid->addWidget(c.gainCaption, 2, 0);
        grid->addWidget(c.gain, 2, 1);
        grid->addWidget(c.qCaption, 3, 0);
        grid->addWidget(c.q, 3, 1);
        grid->addWidget(c.mode, 4, 0, 1, 2);
        grid->addWidget(c.bypass, 5, 0, 1, 2);
        grid->setRowStretch(6, 1);
        row->addWidget(frame);
        // All four panels of a band open the same dialog. Each lambda captures `b` by value, so
        // every panel keeps its own band number.
        for (QPushButton* panel : {c.freq, c.gain, c.q, c.mode})
            m_context.handlers.on(panel, &QPushButton::clicked, [this, b] { openBandDialog(b); });
        // clicked(bool) passes the switch's state after the click, and that state decides the new
        // flags.
        m_context.handlers.on(c.bypass, &QPushButton::clicked, [this, b](bool lit) { onBypassToggled(b, lit); });
    }
    return group;
}

// Side 1 is the high pass and side 2 the low pass. The frequency panel and the slope panel of a
// side open the same dialog.
QWidget* XoverPage::buildXoverGroup()
{
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("XOVER"));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 6);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(3);
    m_highPassCaption = makeCaption(QStringLiteral("HighPass"), group);
    m_lowPassCaption = makeCaption(QStringLiteral("LowPass"), group);
    m_hiFreq = makePanel(QStringLiteral("Hi_freq"), QStringLiteral("High-pass frequency"), group);
    m_hiSlope = makePanel(QStringLiteral("hi_slope"), QStringLiteral("High-pass slope"), group);
    m_loFreq = makePanel(QStringLiteral("lo_freq"), QStringLiteral("Low-pass frequency"), group);
    m_loSlope = makePanel(QStringLiteral("lo_slope"), QStringLiteral("Low-pass slope"), group);
    m_hiSlope->setMinimumWidth(124);
    m_loSlope->setMinimumWidth(124);
    // The box's checked state is the shadow flag passed to every curve draw.
    m_shadow = new QCheckBox(group);
    m_shadow->setObjectName(QStringLiteral("CheckBox1"));
    grid->addWidget(m_highPassCaption, 0, 0, 1, 2);
    grid->addWidget(m_hiFreq, 1, 0);
    grid->addWidget(m_hiSlope, 1, 1);
    grid->addWidget(m_lowPassCaption, 2, 0, 1, 2);
    grid->addWidget(m_loFreq, 3, 0);
    grid->addWidget(m_loSlope, 3, 1);
    grid->addWidget(m_shadow, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    m_context.handlers.on(m_hiFreq, &QPushButton::clicked, [this] { openCrossoverDialog(1); });
    m_context.handlers.on(m_hiSlope, &QPushButton::clicked, [this] { openCrossoverDialog(1); });
    m_context.handlers.on(m_loFreq, &QPushButton::clicked, [this] { openCrossoverDialog(2); });
    m_context.handlers.on(m_loSlope, &QPushButton::clicked, [this] { openCrossoverDialog(2); });
    m_context.handlers.on(m_shadow, &QCheckBox::clicked, [this] { onShadowToggled(); });
    return group;
}

// Either pointer may be null. A null dialog gets no close handler, and the page then never opens
// it.
void XoverPage::setDialogs(PeqBandDialog* peqBandDialog, CrossoverDialog* crossoverDialog)
{
    m_peqDialog = peqBandDialog;
    m_crossoverDialog = crossoverDialog;
    // Closing either dialog shows what it changed (and sends what is still marked).
    for (QDialog* d : {static_cast<QDialog*>(peqBandDialog), static_cast<QDialog*>(crossoverDialog)}) {
        if (d)
            m_context.handlers.on(d, &QDialog::finished, [this] { loadPeqPage(shownOutput()); });
    }
}

// Apart from the strip, every caption is fixed text. The strip's name and purpose follow the shown
// output: tab index 2 gives "CH3" and "XOVER output 3".
void XoverPage::setCaptions()
{
    if (auto* g = findChild<QGroupBox*>(QStringLiteral("PEQ"))) {
        g->setTitle(QStringLiteral("PEQ"));
        g->setAccessibleName(g->title());
    }
    if (auto* g = findChild<QGroupBox*>(QStringLiteral("XOVER"))) {
        g->setTitle(QStringLiteral("XOVER"));
        g->setAccessibleName(g->title());
    }
    for (int b = 1; b <= 5; ++b) {
        BandControls& c = m_bands[std::size_t(b)];
        setCaption(c.heading, QStringLiteral("PEQ%1").arg(b));
        setCaption(c.freqCaption, QStringLiteral("FREQ"));
        setCaption(c.gainCaption, QStringLiteral("GAIN"));
        setCaption(c.qCaption, QStringLiteral("Q"));
        c.bypass->setText(QStringLiteral("Bypass"));
    }
    setCaption(m_highPassCaption, QStringLiteral("HighPass"));
    setCaption(m_lowPassCaption, QStringLiteral("LowPass"));
    m_shadow->setText(QStringLiteral("Shadow"));
    m_shadow->setAccessibleName(QStringLiteral("Shadow"));
    const int output = shownOutput();
    m_strip->setName(QStringLiteral("CH%1").arg(output));
    // Named apart from the Output Gain page's strips, which stand beside it in the editor.
    m_strip->setPurpose(QStringLiteral("XOVER output %1").arg(output));
}

// Both counts are ignored.
void XoverPage::setCounts(int /*inputs*/, int /*outputs*/)
{
    // The tabs are the editor's; nothing on the page depends on the counts.
}

// The current tab wins when there is one: index 0 gives output 1, and an index of 20 would clamp
// to 16. With no current tab (index -1), the output recorded in the deferred selection is used,
// also clamped to 1..16.
int XoverPage::shownOutput() const
{
    if (m_tabs && m_tabs->currentIndex() >= 0)
        return std::clamp(m_tabs->currentIndex() + 1, 1, 16);
    return std::clamp(m_context.deferred.selection().peqOutput, 1, 16);
}

// Each band accessor returns nullptr for a band outside 1..5 instead of indexing m_bands.
QPushButton* XoverPage::bypassSwitch(int band) const
{
    return band >= 1 && band <= 5 ? m_bands[std::size_t(band)].bypass : nullptr;
}
QPushButton* XoverPage::frequencyPanel(int band) const
{
    return band >= 1 && band <= 5 ? m_bands[std::size_t(band)].freq : nullptr;
}
QPushButton* XoverPage::gainPanel(int band) const
{
    return band >= 1 && band <= 5 ? m_bands[std::size_t(band)].gain : nullptr;
}
QPushButton* XoverPage::qPanel(int band) const
{
    return band >= 1 && band <= 5 ? m_bands[std::size_t(band)].q : nullptr;
}
QPushButton* XoverPage::modePanel(int band) const
{
    return band >= 1 && band <= 5 ? m_bands[std::size_t(band)].mode : nullptr;
}
QLabel* XoverPage::gainCaption(int band) const
{
    return band >= 1 && band <= 5 ? m_bands[std::size_t(band)].gainCaption : nullptr;
}
QLabel* XoverPage::qCaption(int band) const
{
    return band >= 1 && band <= 5 ? m_bands[std::size_t(band)].qCaption : nullptr;
}

// Order matters here. The tab and the selection are set before setCaptions(), which reads
// shownOutput(), so the strip name matches the output being loaded. The fills then read only the
// store.
void XoverPage::loadPeqPage(int output)
{
    output = std::clamp(output, 1, 16);
    // The scope first sends what is still marked, for the output shown so far.
    LoadWithoutSending scope(m_context.deferred);
    // The blocker keeps the tab bar's change signal quiet, so syncing the tab does not start
    // another load. A tab is only moved when it exists and is not already current.
    if (m_tabs && output - 1 < m_tabs->count() && m_tabs->currentIndex() != output - 1) {
        const QSignalBlocker blocker(m_tabs);
        m_tabs->setCurrentIndex(output - 1);
    }
    m_context.deferred.selection().peqOutput = output;
    drawResponseCurve(output);
    setCaptions();
    fillStrip(output);
    fillCrossover(output);
    for (int b = 1; b <= 5; ++b)
        fillBand(output, b);
}

// The gain and polarity arrays are indexed by the output number 1..16 directly, so a caller must
// pass a clamped output.
void XoverPage::fillStrip(int output)
{
    const MatrixParameters& p = m_context.store.params;
    m_strip->load(p.outputGain[std::size_t(output)]);
    m_strip->loadPolarity(p.polarity[std::size_t(output)]);
}

void XoverPage::fillCrossover(int output)
{
    const CrossoverSettings& x = m_context.store.params.crossover[std::size_t(output)];
    setPanelText(m_hiFreq, CrossoverFrequencyText(x.highPassFrequency));
    setPanelText(m_loFreq, CrossoverFrequencyText(x.lowPassFrequency));
    setPanelText(m_hiSlope, FilterTypeText(x.highPassType));
    setPanelText(m_loSlope, FilterTypeText(x.lowPassType));
}

void XoverPage::fillBand(int output, int band)
{
    const PeqBand& v = m_context.store.params.peq[std::size_t(output)][std::size_t(band)];
    BandControls& c = m_bands[std::size_t(band)];
    // Panel texts come from the shared value-text functions; only the frequency gets its "Hz" unit
    // added here.
    setPanelText(c.freq, PeqFrequencyText(v.frequency) + QStringLiteral("Hz"));
    setPanelText(c.gain, PeqGainText(v.gain));
    setPanelText(c.q, QLabelText(v.q));
    setPanelText(c.mode, PeqTypeText(v.type));
    // Rows by type: PEQ shows gain and Q, the shelves the gain only, ALLPASS neither; a code
    // without a name leaves the rows as they were.
    if (v.type <= 3) {
        // Example: type 2 gives gainRow true and qRow false, so the band shows FREQ and GAIN only.
        const bool gainRow = v.type != 3;
        const bool qRow = v.type == 0;
        c.gainCaption->setVisible(gainRow);
        c.gain->setVisible(gainRow);
        c.qCaption->setVisible(qRow);
        c.q->setVisible(qRow);
    }
    // The switch is lit for any flags value from 0x80 up. Toggling writes kBandBypassed or 0.
    c.bypass->setChecked(v.flags > 0x7F);
}

// Each draw rebuilds m_points from the stored parameters of `output` and counts itself in m_draws.
void XoverPage::drawResponseCurve(int output)
{
    DrawResponseCurvePoints(m_context.store.params, output, m_shadow->isChecked(), m_points);
    m_plot->setTrace(m_points);
    ++m_draws;
}

// The countdown advances on each tick and only reports a redraw while the plot is visible.
void XoverPage::curveTick()
{
    if (m_countdown.tick(m_plot->isVisible()))
        drawResponseCurve(shownOutput());
}

void XoverPage::openBandDialog(int band)
{
    // A bypass change still marked belongs to the band edited so far: it goes out before the
    // dialog takes the band counter over.
    m_context.deferred.sendPendingNow();
    // The dialog edits the editor's current band, so the band must be recorded before open().
    m_context.deferred.selection().currentBand = band;
    if (m_peqDialog)
        m_peqDialog->open();
}

void XoverPage::openCrossoverDialog(int side)
{
    m_context.deferred.sendPendingNow();
    // The side is kept on the page until the next panel click.
    m_crossoverSide = side;
    if (m_crossoverDialog)
        m_crossoverDialog->open();
}

void XoverPage::onBypassToggled(int band, bool lit)
{
    // The countdown is reset even when the editor is off screen and no edit is stored.
    m_countdown.set(CurveRedrawCountdown::kLong);
    if (!m_context.deferred.editorOnScreen())
        return;
    DeferredSend& deferred = m_context.deferred;
    // One band counter serves all five bands: a change of another band still marked is sent now,
    // or the counter would carry only the band toggled last.
    if (deferred.peqBandCounter() != 0 && deferred.selection().currentBand != band)
        deferred.sendPendingNow();
    const int output = shownOutput();
    // A copy of the stored band where only the flags change, so the frequency, gain, Q and type
    // stay as stored.
    PeqBand v = m_context.store.params.peq[std::size_t(output)][std::size_t(band)];
    v.flags = lit ? kBandBypassed : 0x00;
    m_context.edits.peqBand(output, band, v);
    // Redrawn at once instead of waiting for the countdown.
    drawResponseCurve(output);
}

void XoverPage::onShadowToggled()
{
    m_countdown.set(CurveRedrawCountdown::kLong);
    // Redrawn at once with the new shadow state. The long countdown also delays the next timer
    // redraw.
    drawResponseCurve();
}

void XoverPage::onPolarityClicked(bool ticked)
{
    if (!m_context.deferred.editorOnScreen())
        return;
    const int output = shownOutput();
    // Only the inverted and normal codes are ever stored; the box's tick state picks between them.
    const std::uint8_t polarity = ticked ? kPolarityInverted : kPolarityNormal;
    // Sent now and on the next two ticks.
    m_context.edits.polarity(output, polarity, MatrixEdits::Delivery::AtOnceAndMarked);
}

void XoverPage::onMuteClicked(bool /*lit*/)
{
    if (!m_context.deferred.editorOnScreen())
        return;
    // The stored value is the strip's whole word rather than `lit`, so mute and gain are stored
    // together.
    m_context.edits.outputGain(shownOutput(), m_strip->word());
}

void XoverPage::onFaderMoved(int position)
{
    // The strip always follows the fader. The gain is only stored while the editor is on screen
    // and FocusRule::allows() accepts the fader.
    m_strip->showPosition(position);
    if (m_context.deferred.editorOnScreen() && FocusRule::allows(m_strip->fader()))
        m_context.edits.outputGain(shownOutput(), m_strip->word());
}

void XoverPage::onValueEntered(double db)
{
    // The typed dB is turned into a level code limited to kLevelCodeMin..kLevelCodeMax. That limit
    // is where an out-of-range typed value gets clamped.
    const int position = LevelCodeFromDb(db, kLevelCodeMin, kLevelCodeMax);
    if (!m_context.deferred.editorOnScreen()) {
        // Off screen, the current position is shown again, which puts back the box's value in
        // place of the typed one.
        m_strip->showPosition(m_strip->position());
        return;
    }
    // moveTo() runs before word() is read, so the stored word carries the new position.
    m_strip->moveTo(position);
    const LevelWord word = m_strip->word();
    const int output = shownOutput();
    // A typed gain is sent once, at once, without a mark.
    m_context.edits.outputGain(output, word, MatrixEdits::Delivery::AtOnce);
}
