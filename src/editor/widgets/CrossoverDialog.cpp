/*
 * Builds the crossover filter dialog and turns its controls into edits of the output chosen in the
 * deferred-send selection. Each side reads its frequency and type from the output's entry in
 * MatrixParameters' crossover array. showSide fills the visible slider, limit labels, box and
 * slope list while m_loading is set or signals are blocked, so loading stores nothing, and then
 * settles the counters. Slider moves, slope choices and typed frequencies go through MatrixEdits
 * highPass or lowPass, keeping the side's other stored field, and ask the XOVER page to redraw its
 * curve. Showing and hiding the dialog sets crossoverDialogOnScreen in the selection, and hiding
 * also sends what is still marked.
 */
#include "editor/widgets/CrossoverDialog.h"

#include "editor/DeferredSend.h"
#include "editor/EditorContext.h"
#include "editor/FilterEntryRules.h"
#include "editor/MatrixEdits.h"
#include "editor/NumericEntryParser.h"
#include "editor/widgets/XoverPage.h"
#include "model/MatrixTables.h"
#include "model/MatrixTexts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// One step per arrow key and ten per page key; with WheelFocus the slider takes the focus from a
// click, the tab key or a wheel turn.
QSlider* makeSlider(const QString& name, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setSingleStep(1);
    s->setPageStep(10);
    s->setFocusPolicy(Qt::WheelFocus);
    s->setAccessibleName(name);
    s->setMinimumWidth(320);
    return s;
}

// Keeps the label's accessible name equal to the text it shows.
void setLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text);
}
} // namespace

CrossoverDialog::CrossoverDialog(EditorContext& context, XoverPage& page, QWidget* parent)
    : QDialog(parent), m_context(context), m_handlers(&context.handlers), m_page(page)
{
    // Connections go through m_handlers, so the destructor can cut them all at once.
    setObjectName(QStringLiteral("Form37"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);

    auto* sides = new QHBoxLayout;
    m_sides = new QButtonGroup(this);
    m_sides->setExclusive(true);
    m_highButton = new QPushButton(this);
    m_lowButton = new QPushButton(this);
    for (QPushButton* b : {m_highButton, m_lowButton}) {
        b->setCheckable(true);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setMinimumWidth(100);
        sides->addWidget(b);
    }
    // The button ids are the Side values 1 and 2.
    m_sides->addButton(m_highButton, HighPass);
    m_sides->addButton(m_lowButton, LowPass);
    sides->addStretch(1);
    layout->addLayout(sides);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    m_freqCaption = new QLabel(this);
    m_highSlider = makeSlider(QStringLiteral("High-pass frequency"), this);
    m_lowSlider = makeSlider(QStringLiteral("Low-pass frequency"), this);
    // These ranges only hold until the first load; showSide narrows each slider to the span that
    // the other side's stored frequency allows.
    m_highSlider->setRange(0, FilterEntryRules::kHighPassMax);
    m_lowSlider->setRange(FilterEntryRules::kLowPassMin, FilterEntryRules::kLowPassMax);
    m_box = new QLineEdit(this);
    m_box->setAccessibleName(QStringLiteral("Frequency value"));
    m_box->setAlignment(Qt::AlignCenter);
    m_box->setFixedWidth(90);
    m_lowerLabel = new QLabel(this);
    m_upperLabel = new QLabel(this);
    m_upperLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* sliders = new QHBoxLayout;
    sliders->setContentsMargins(0, 0, 0, 0);
    sliders->addWidget(m_highSlider);
    sliders->addWidget(m_lowSlider);
    grid->addWidget(m_freqCaption, 0, 0);
    grid->addLayout(sliders, 0, 1, 1, 2);
    grid->addWidget(m_box, 0, 3);
    grid->addWidget(m_lowerLabel, 1, 1);
    grid->addWidget(m_upperLabel, 1, 2);
    grid->setRowMinimumHeight(2, 8);
    m_slopeCaption = new QLabel(this);
    m_slope = new QComboBox(this);
    m_slope->setAccessibleName(QStringLiteral("SLOPE"));
    m_slope->setFocusPolicy(Qt::StrongFocus);
    for (const char* name : FilterTypeNames)
        m_slope->addItem(QString::fromLatin1(name));
    // No item is selected until the first show, which picks type 0 if the list is still unset.
    m_slope->setCurrentIndex(-1);
    m_slope->setMinimumWidth(170);
    grid->addWidget(m_slopeCaption, 3, 0);
    grid->addWidget(m_slope, 3, 1, 1, 2, Qt::AlignLeft);
    layout->addLayout(grid);

    auto* bottom = new QHBoxLayout;
    m_done = new QPushButton(this);
    m_done->setMinimumWidth(90);
    bottom->addStretch(1);
    bottom->addWidget(m_done);
    layout->addLayout(bottom);

    m_handlers.on(m_highButton, &QPushButton::clicked, [this] { showSide(HighPass); });
    m_handlers.on(m_lowButton, &QPushButton::clicked, [this] { showSide(LowPass); });
    m_handlers.on(m_highSlider, &QSlider::valueChanged, [this](int p) { onSliderChanged(HighPass, p); });
    m_handlers.on(m_lowSlider, &QSlider::valueChanged, [this](int p) { onSliderChanged(LowPass, p); });
    m_handlers.on(m_highSlider, &QSlider::sliderPressed, [this] { onSliderPressed(HighPass); });
    m_handlers.on(m_lowSlider, &QSlider::sliderPressed, [this] { onSliderPressed(LowPass); });
    m_handlers.on(m_slope, &QComboBox::activated, [this](int index) { onSlopeChosen(index); });
    m_handlers.on(m_box, &QLineEdit::editingFinished, [this] {
        // setText clears the modified flag, so focus leaving a box that was only filled by code
        // parses nothing; only text the operator changed is taken.
        if (m_box->isModified())
            onFrequencyTyped();
    });
    m_handlers.on(m_done, &QPushButton::clicked, [this] { accept(); });

    // Enter in a value box takes the typed value; it must not press a button as well.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // Gives the controls their text before the first show; showEvent sets it again.
    setCaptions();
    // The dialog starts on the HighPass side, the default of m_side, so only the high-pass slider
    // is visible at first.
    m_lowSlider->hide();
}

CrossoverDialog::~CrossoverDialog()
{
    // Before anything else: the hide in ~QDialog moves the focus, and a box losing it must not
    // reach a handler of this dialog any more.
    m_handlers.cut();
}

void CrossoverDialog::setCaptions()
{
    setWindowTitle(QStringLiteral("XOVER Filter Settings"));
    setAccessibleName(QStringLiteral("XOVER Filter Settings"));
    m_highButton->setText(QStringLiteral("HighPass"));
    m_highButton->setAccessibleName(QStringLiteral("HighPass"));
    m_lowButton->setText(QStringLiteral("LowPass"));
    m_lowButton->setAccessibleName(QStringLiteral("LowPass"));
    setLabel(m_freqCaption, QStringLiteral("FREQ"));
    setLabel(m_slopeCaption, QStringLiteral("SLOPE"));
    m_done->setText(QStringLiteral("Done"));
    m_done->setAccessibleName(QStringLiteral("Done"));
}

int CrossoverDialog::output() const
{
    // Clamped to 1..16, so the crossover index stays in that range even when the selection holds 0
    // or a larger number.
    return std::clamp(m_context.deferred.selection().peqOutput, 1, 16);
}

QSlider* CrossoverDialog::visibleSlider() const
{
    return m_side == HighPass ? m_highSlider : m_lowSlider;
}

void CrossoverDialog::settleCounters()
{
    // A change still marked goes out now (with its side's stored type) before the counters
    // start over; dropping it would leave the unit on the old value.
    m_context.deferred.sendPendingNow();
    m_context.deferred.clearCrossoverCounters();
}

void CrossoverDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Set before any side is loaded, so handlers that run during the loads below already see the
    // dialog as shown.
    m_context.deferred.selection().crossoverDialogOnScreen = true;
    // The list can be at -1 only before its first show; the blocker keeps this default from
    // storing type 0.
    if (m_slope->currentIndex() < 0) {
        const QSignalBlocker blocker(m_slope);
        m_slope->setCurrentIndex(0);
    }
    // Each call fills only its own side's range, value and labels, so both sides are loaded before
    // the page's side is shown last. A crossoverSide other than HighPass falls to LowPass. Each
    // call also sends pending marks and clears the counters.
    showSide(HighPass);
    showSide(LowPass);
    showSide(m_page.crossoverSide() == HighPass ? HighPass : LowPass);
    setCaptions();
}

void CrossoverDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // Off screen the flush zeroes both counters: what is still marked goes out now (and a fresh
    // edit once more on the step ticks).
    m_context.deferred.sendPendingNow();
    m_context.deferred.selection().crossoverDialogOnScreen = false;
}

void CrossoverDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Each time the dialog becomes the active window, pending marks are sent and the counters
    // start over, as when a side is shown.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        settleCounters();
}

void CrossoverDialog::showSide(int side)
{
    // A copy, so the controls show the values stored at the moment of the call.
    const CrossoverSettings x = m_context.store.params.crossover[std::size_t(output())];
    // Any side other than LowPass is taken as HighPass.
    m_side = side == LowPass ? LowPass : HighPass;
    // While this is set, the valueChanged raised by setRange and setValue below reaches
    // onSliderChanged, which returns before storing.
    m_loading = true;
    int type;
    if (m_side == HighPass) {
        m_highButton->setChecked(true);
        // The focus moves to Done and away from the box and the sliders.
        m_done->setFocus(Qt::OtherFocusReason);
        m_lowSlider->hide();
        m_highSlider->show();
        setLabel(m_lowerLabel, QStringLiteral("10Hz"));
        setLabel(m_upperLabel, CrossoverFrequencyText(x.lowPassFrequency));
        // The high-pass range depends on the stored low-pass frequency, and the upper label shows
        // that same frequency as the slider's limit.
        const FilterEntryRules::Range r = FilterEntryRules::highPassRange(x.lowPassFrequency);
        m_highSlider->setRange(r.min, r.max);
        m_highSlider->setValue(x.highPassFrequency);
        type = x.highPassType;
    } else {
        m_lowButton->setChecked(true);
        m_done->setFocus(Qt::OtherFocusReason);
        m_highSlider->hide();
        m_lowSlider->show();
        setLabel(m_upperLabel, QStringLiteral("20KHz"));
        setLabel(m_lowerLabel, CrossoverFrequencyText(x.highPassFrequency));
        const FilterEntryRules::Range r = FilterEntryRules::lowPassRange(x.highPassFrequency);
        m_lowSlider->setRange(r.min, r.max);
        m_lowSlider->setValue(x.lowPassFrequency);
        type = x.lowPassType;
    }
    // The box shows the stored frequency (which a slider limit may not reach).
    m_box->setText(CrossoverFrequencyText(m_side == HighPass ? x.highPassFrequency : x.lowPassFrequency));
    {
        const QSignalBlocker blocker(m_slope);
        // A stored type outside 0..kFilterTypeCount-1 shows as type 0 but is not stored.
        m_slope->setCurrentIndex(type >= 0 && type < kFilterTypeCount ? type : 0);
    }
    m_loading = false;
    // Runs after m_loading is cleared: any mark still pending is sent before the counters start
    // over.
    settleCounters();
}

bool CrossoverDialog::showStep(const ParameterChanges& changes)
{
    using K = ParameterKind;
    // Returns false at the first change that is not a filter of the current output, before any
    // control is touched.
    if (!isVisible() || changes.empty())
        return false;
    for (const ParameterChange& c : changes) {
        const bool filter = c.id.kind == K::HighPassFrequency || c.id.kind == K::HighPassType ||
                            c.id.kind == K::LowPassFrequency || c.id.kind == K::LowPassType;
        if (!filter || c.id.channel != output())
            return false;
    }
    // The side follows the kind of the first change only.
    const K first = changes.front().id.kind;
    // Saved before showSide moves the focus to Done.
    QWidget* focus = focusWidget();
    showSide(first == K::HighPassFrequency || first == K::HighPassType ? HighPass : LowPass);
    // Showing a side moves the focus to "Done"; after a key in the frequency box it stays there.
    if (focus && focus->isVisible())
        focus->setFocus(Qt::OtherFocusReason);
    return true;
}

void CrossoverDialog::onSliderChanged(int side, int position)
{
    // Set even while loading or hidden, so every slider move schedules a redraw, whether or not it
    // is stored.
    m_page.setCurveCountdown(CurveRedrawCountdown::kShort);
    if (m_loading || !isVisible())
        return;
    const int out = output();
    const CrossoverSettings& x = m_context.store.params.crossover[std::size_t(out)];
    int index;
    if (side == HighPass) {
        // The slider position is mapped to a stored index. The edit keeps the side's stored type,
        // and the box shows the index's frequency text, not the raw position.
        index = FilterEntryRules::storedHighPass(position);
        m_context.edits.highPass(out, index, x.highPassType);
    } else {
        index = FilterEntryRules::storedLowPass(position);
        m_context.edits.lowPass(out, index, x.lowPassType);
    }
    m_box->setText(CrossoverFrequencyText(index));
    // Drawn at once for the edited output, in addition to the countdown set above.
    m_page.drawResponseCurve(out);
}

void CrossoverDialog::onSliderPressed(int side)
{
    // Marks the side's counter as soon as the handle is pressed, before any value change.
    if (side == HighPass)
        m_context.deferred.markHighPass();
    else
        m_context.deferred.markLowPass();
}

void CrossoverDialog::onSlopeChosen(int type)
{
    m_page.setCurveCountdown(CurveRedrawCountdown::kShort);
    // activated comes only from an operator choice, never from the blocked setCurrentIndex calls.
    // Index -1 or an out-of-range index stores nothing.
    if (!isVisible() || type < 0 || type >= kFilterTypeCount)
        return;
    const int out = output();
    const CrossoverSettings& x = m_context.store.params.crossover[std::size_t(out)];
    // The edit keeps the side's stored frequency and takes the new type.
    if (m_side == HighPass)
        m_context.edits.highPass(out, x.highPassFrequency, type);
    else
        m_context.edits.lowPass(out, x.lowPassFrequency, type);
}

void CrossoverDialog::onFrequencyTyped()
{
    QSlider* slider = visibleSlider();
    // Turns typed text such as "2k" into a number of Hz, or into the failure value.
    const double hz = NumericEntryParser(m_box->text());
    if (hz == kNumericEntryFailure) {
        // Unreadable text changes nothing: the box shows the stored frequency again.
        const CrossoverSettings& x = m_context.store.params.crossover[std::size_t(output())];
        m_box->setText(CrossoverFrequencyText(m_side == HighPass ? x.highPassFrequency : x.lowPassFrequency));
        return;
    }
    // The change reaches the store through the slider's valueChanged signal.
    const int index = FilterEntryRules::crossoverFrequencyIndex(hz);
    const int before = slider->value();
    slider->setValue(index);
    // When setValue leaves the value unchanged, no signal fires: either the index is the current
    // one, or the range clamps it back to it. The handler is then called directly, so the current
    // position is stored and the box is rewritten with its frequency text.
    if (slider->value() == before)
        onSliderChanged(m_side, before);
}
