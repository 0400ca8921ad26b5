/*
 * Dialog for one PEQ band of one output. Five band buttons pick the band, sliders with typed-entry
 * boxes set frequency, gain and Q, a combo box sets the filter type, and a switch bypasses the
 * band. The output and band come from the deferred selection. Every edit reads the stored PeqBand,
 * changes one field and writes the whole band back through store(), and most changes also set a
 * redraw countdown on the xover page. m_loading stops edits from being stored while the controls
 * are filled from stored values. The m_frequencyTyped and m_gainTyped markers let a typed value
 * count as an edit even when the focus rule would refuse the slider. showEvent and hideEvent flush
 * pending sends and set peqBandDialogOnScreen for the time the dialog is on screen.
 */
#include "editor/widgets/PeqBandDialog.h"

#include "editor/DeferredSend.h"
#include "editor/EditorContext.h"
#include "editor/FilterEntryRules.h"
#include "editor/MatrixEdits.h"
#include "editor/NumericEntryParser.h"
#include "editor/widgets/FocusRule.h"
#include "editor/widgets/HighlightColour.h"
#include "editor/widgets/XoverPage.h"
#include "model/Flags.h"
#include "model/MatrixTables.h"
#include "model/MatrixTexts.h"
#include "model/ValueCodes.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A checked switch, such as Bypass, gets an amber fill so its on state stands out.
const char* const kSwitchStyle =
    "QPushButton { padding: 4px 10px; }"
    "QPushButton:checked { background-color: #f0b000; color: black; border: 1px solid #806000; "
    "border-radius: 3px; }";

QSlider* makeSlider(int min, int max, const QString& name, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(min, max);
    s->setSingleStep(1);
    // Arrow keys move the slider by one index and Page Up/Down by ten.
    s->setPageStep(10);
    // WheelFocus lets tabbing, clicking and the mouse wheel all give the slider focus.
    s->setFocusPolicy(Qt::WheelFocus);
    s->setAccessibleName(name);
    s->setMinimumWidth(300);
    return s;
}

QLineEdit* makeBox(const QString& name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setAccessibleName(name);
    e->setAlignment(Qt::AlignCenter);
    e->setFixedWidth(84);
    return e;
}

void setLabel(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text);
}
} // namespace

PeqBandDialog::PeqBandDialog(EditorContext& context, XoverPage& page, QWidget* parent)
    : QDialog(parent), m_context(context), m_handlers(&context.handlers), m_page(page)
{
    setObjectName(QStringLiteral("Form36"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);

    auto* bands = new QHBoxLayout;
    m_bandGroup = new QButtonGroup(this);
    m_bandGroup->setExclusive(true);
    for (int b = 1; b <= 5; ++b) {
        auto* button = new QPushButton(this);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::StrongFocus);
        m_bandButtons[std::size_t(b)] = button;
        // Button ids 1..5 equal the band numbers, and the exclusive group keeps exactly one band
        // checked.
        m_bandGroup->addButton(button, b);
        bands->addWidget(button);
        m_handlers.on(button, &QPushButton::clicked, [this, b] { onBandButton(b); });
    }
    layout->addLayout(bands);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    m_freqCaption = new QLabel(this);
    // The frequency slider holds indexes, not hertz; showFrequency turns an index into text, and
    // setFrequencyRange resets the range for each filter type.
    m_freq = makeSlider(0, FilterEntryRules::kPeqFrequencyMax, QStringLiteral("Freq"), this);
    m_freqBox = makeBox(QStringLiteral("Freq value"), this);
    m_freqLow = new QLabel(this);
    m_freqHigh = new QLabel(this);
    m_freqHigh->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_freqCaption, 0, 0);
    grid->addWidget(m_freq, 0, 1, 1, 3);
    grid->addWidget(m_freqBox, 0, 4);
    grid->addWidget(m_freqLow, 1, 1);
    grid->addWidget(m_freqHigh, 1, 3);

    m_gainCaption = new QLabel(this);
    m_gain = makeSlider(FilterEntryRules::kGainMin, FilterEntryRules::kGainMax, QStringLiteral("Gain"), this);
    // Starts at the 0 dB code, so the first layout leaves the type box enabled.
    m_gain->setValue(FilterEntryRules::kGainZero);
    m_gainBox = makeBox(QStringLiteral("Gain value"), this);
    m_zeroGain = new QPushButton(this);
    grid->addWidget(m_gainCaption, 2, 0);
    grid->addWidget(m_gain, 2, 1, 1, 3);
    grid->addWidget(m_gainBox, 2, 4);
    grid->addWidget(m_zeroGain, 2, 5);
    grid->setRowMinimumHeight(3, 8);

    m_qCaption = new QLabel(this);
    m_qLow = new QLabel(this);
    m_q = makeSlider(FilterEntryRules::kQMin, FilterEntryRules::kQMax, QStringLiteral("Q"), this);
    m_qHigh = new QLabel(this);
    m_qBox = makeBox(QStringLiteral("Q value"), this);
    auto* qRow = new QHBoxLayout;
    qRow->setSpacing(6);
    qRow->addWidget(m_qLow);
    qRow->addWidget(m_q, 1);
    qRow->addWidget(m_qHigh);
    grid->addWidget(m_qCaption, 4, 0);
    grid->addLayout(qRow, 4, 1, 1, 3);
    grid->addWidget(m_qBox, 4, 4);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto* typeRow = new QHBoxLayout;
    m_type = new QComboBox(this);
    m_type->setAccessibleName(QStringLiteral("Filter type"));
    m_type->setFocusPolicy(Qt::StrongFocus);
    // The combo index equals the stored type number: loadBand selects the item at the band's type.
    for (const char* name : PeqTypeNames)
        m_type->addItem(QString::fromLatin1(name));
    m_type->setMinimumWidth(110);
    m_hint = new QLabel(this);
    typeRow->addWidget(m_type);
    typeRow->addWidget(m_hint, 1);
    layout->addLayout(typeRow);

    auto* bottom = new QHBoxLayout;
    m_bypass = new QPushButton(this);
    m_bypass->setCheckable(true);
    m_bypass->setFocusPolicy(Qt::StrongFocus);
    m_bypass->setStyleSheet(QString::fromLatin1(kSwitchStyle));
    m_done = new QPushButton(this);
    m_done->setMinimumWidth(90);
    bottom->addWidget(m_bypass);
    bottom->addStretch(1);
    bottom->addWidget(m_done);
    layout->addLayout(bottom);

    m_handlers.on(m_freq, &QSlider::valueChanged, [this](int value) { onFrequencyChanged(value); });
    m_handlers.on(m_gain, &QSlider::valueChanged, [this](int value) { onGainChanged(value); });
    m_handlers.on(m_q, &QSlider::valueChanged, [this](int value) { onQChanged(value); });
    // activated fires only on a user choice, not on setCurrentIndex, so loading a band never sends
    // a type.
    m_handlers.on(m_type, &QComboBox::activated, [this](int index) { onTypeChosen(index); });
    m_handlers.on(m_bypass, &QPushButton::clicked, [this](bool checked) { onBypassClicked(checked); });
    m_handlers.on(m_zeroGain, &QPushButton::clicked, [this] { onZeroGain(); });
    m_handlers.on(m_done, &QPushButton::clicked, [this] { accept(); });
    // Enter, or leaving a box whose text was edited, takes the typed value.
    m_handlers.on(m_freqBox, &QLineEdit::editingFinished, [this] {
        // setText clears isModified, so leaving a box without typing does not store the shown
        // value again.
        if (m_freqBox->isModified())
            onFrequencyTyped();
    });
    m_handlers.on(m_qBox, &QLineEdit::editingFinished, [this] {
        if (m_qBox->isModified())
            onQTyped();
    });
    m_handlers.on(m_gainBox, &QLineEdit::editingFinished, [this] {
        if (m_gainBox->isModified())
            onGainTyped();
    });

    m_layoutTimer = new QTimer(this);
    // The timer reapplies the layout every kLayoutMs while the dialog is on screen; showEvent
    // starts it and hideEvent stops it.
    m_layoutTimer->setInterval(kLayoutMs);
    m_handlers.on(m_layoutTimer, &QTimer::timeout, [this] { applyLayout(); });

    // Enter in a value box takes the typed value; it must not press a button as well.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setCaptions();
    showFrequency(m_freq->value());
    showGain(m_gain->value());
    showQ(m_q->value());
    // The layout is applied once before the first show, so the Q and gain rows match the initial
    // type.
    applyLayout();
}

PeqBandDialog::~PeqBandDialog()
{
    // Before anything else: the hide in ~QDialog moves the focus, and a box losing it must not
    // reach a handler of this dialog any more.
    m_handlers.cut();
}

void PeqBandDialog::setCaptions()
{
    setWindowTitle(QStringLiteral("PEQ Filter Settings "));
    setAccessibleName(QStringLiteral("PEQ Filter Settings"));
    for (int b = 1; b <= 5; ++b) {
        m_bandButtons[std::size_t(b)]->setText(QStringLiteral("PEQ%1").arg(b));
        m_bandButtons[std::size_t(b)]->setAccessibleName(QStringLiteral("PEQ%1").arg(b));
    }
    setLabel(m_freqCaption, QStringLiteral("Freq"));
    setLabel(m_gainCaption, QStringLiteral("Gain"));
    setLabel(m_qCaption, QStringLiteral("Q"));
    setLabel(m_qLow, QStringLiteral("Low"));
    setLabel(m_qHigh, QStringLiteral("High"));
    setLabel(m_hint, QStringLiteral("Gain must be at 0dB to switch Filter"));
    m_zeroGain->setText(QStringLiteral("Set 0 dB"));
    m_zeroGain->setAccessibleName(QStringLiteral("Set 0 dB"));
    m_bypass->setText(QStringLiteral("Bypass"));
    m_bypass->setAccessibleName(QStringLiteral("Bypass"));
    m_done->setText(QStringLiteral("Done"));
    m_done->setAccessibleName(QStringLiteral("Done"));
}

int PeqBandDialog::output() const
{
    // Out-of-range selection values are clamped: a peqOutput of 0 reads output 1.
    return std::clamp(m_context.deferred.selection().peqOutput, 1, 16);
}

int PeqBandDialog::band() const
{
    // A currentBand of 9 reads band 5.
    return std::clamp(m_context.deferred.selection().currentBand, 1, 5);
}

PeqBand PeqBandDialog::stored() const
{
    return m_context.store.params.peq[std::size_t(output())][std::size_t(band())];
}

void PeqBandDialog::store(const PeqBand& value, MatrixEdits::Delivery delivery)
{
    // The whole band is written, and callers start from stored(), so the fields they do not change
    // keep their stored values.
    m_context.edits.peqBand(output(), band(), value, delivery);
}

void PeqBandDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    DeferredSend& deferred = m_context.deferred;
    deferred.selection().peqBandDialogOnScreen = true;
    // What is still marked goes out now before the counter starts over for this dialog.
    deferred.sendPendingNow();
    deferred.clearPeqBandCounter();
    // Clears any typed marker left from the previous showing, so the first slider change is judged
    // by the focus rule alone.
    m_frequencyTyped = m_gainTyped = 0;
    setCaptions();
    // Bypass takes the focus first, which leaves every slider unfocused.
    m_bypass->setFocus(Qt::OtherFocusReason);
    const int current = deferred.selection().currentBand;
    // A selected band outside 1..5 leaves the controls as they were.
    if (current >= 1 && current <= 5)
        loadBand();
    m_layoutTimer->start();
}

void PeqBandDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    m_layoutTimer->stop();
    // Off screen the flush zeroes the band counter: what is still marked goes out now (and a
    // fresh edit once more on the step ticks).
    m_context.deferred.sendPendingNow();
    m_context.deferred.selection().peqBandDialogOnScreen = false;
}

bool PeqBandDialog::showStep(const ParameterChanges& changes)
{
    using K = ParameterKind;
    // A step is taken over only while the dialog is shown and every change is a PEQ field of this
    // dialog's output. An empty list, or any other kind or channel, returns false and leaves the
    // dialog alone.
    if (!isVisible() || changes.empty())
        return false;
    for (const ParameterChange& c : changes) {
        const bool bandValue = c.id.kind == K::PeqFrequency || c.id.kind == K::PeqGain || c.id.kind == K::PeqQ ||
                               c.id.kind == K::PeqType || c.id.kind == K::PeqBypass;
        if (!bandValue || c.id.channel != output())
            return false;
    }
    // The band is taken from the first change only and clamped to 1..5, so index 7 shows band 5.
    const int stepBand = std::clamp(int(changes.front().id.index), 1, 5);
    if (stepBand != band()) {
        // As a press of the band's button, the focus left where it is.
        m_context.deferred.sendPendingNow();
        m_context.deferred.selection().currentBand = stepBand;
    }
    loadBand();
    return true;
}

void PeqBandDialog::loadBand()
{
    const PeqBand v = stored();
    // m_loading stays set across the slider moves, so their valueChanged handlers refresh the
    // boxes and countdowns but store nothing.
    m_loading = true;
    {
        const QSignalBlocker blocker(m_type);
        // A type above 3 shows no selection (index -1), and setFrequencyRange then receives -1.
        m_type->setCurrentIndex(v.type <= 3 ? int(v.type) : -1);
    }
    // The range of the band's own type first: the range left by the band shown before (a shelf's
    // half of the scale) would clamp the value and show a frequency the band does not have.
    setFrequencyRange(m_type->currentIndex());
    m_freq->setValue(v.frequency);
    showFrequency(m_freq->value());
    m_q->setValue(v.q);
    showQ(m_q->value());
    m_gain->setValue(v.gain);
    showGain(m_gain->value());
    // Any flags value above 0x7F shows as bypassed.
    m_bypass->setChecked(v.flags > 0x7F);
    m_bandButtons[std::size_t(band())]->setChecked(true);
    // The boxes go back to white because the shown values now match the stored band.
    for (QWidget* box :
         {static_cast<QWidget*>(m_freqBox), static_cast<QWidget*>(m_qBox), static_cast<QWidget*>(m_gainBox)})
        HighlightColour::paintWhite(box);
    m_loading = false;
    // Called after m_loading is cleared, since applyLayout sets and clears m_loading itself.
    applyLayout();
}

void PeqBandDialog::applyLayout()
{
    m_loading = true;
    // The type can only be changed while the gain is exactly 0 dB, which matches the hint text.
    m_type->setEnabled(m_gain->value() == FilterEntryRules::kGainZero);
    const int type = m_type->currentIndex();
    // Reapplied on every timer tick. setRange pulls the slider into the new range, and because
    // m_loading is set, any value change this causes is shown but not stored.
    setFrequencyRange(type);
    // The Q row appears only for type 0, and the gain row for every type but 3.
    const bool qRow = type == 0;
    for (QWidget* w : {static_cast<QWidget*>(m_qLow), static_cast<QWidget*>(m_qBox), static_cast<QWidget*>(m_qHigh),
                       static_cast<QWidget*>(m_q), static_cast<QWidget*>(m_qCaption)})
        w->setVisible(qRow);
    const bool gainRow = type != 3;
    // Type 3 forces the gain slider to 0 dB; with m_loading set, this is shown but not stored.
    if (!gainRow)
        m_gain->setValue(FilterEntryRules::kGainZero);
    for (QWidget* w : {static_cast<QWidget*>(m_gain), static_cast<QWidget*>(m_gainBox),
                       static_cast<QWidget*>(m_zeroGain), static_cast<QWidget*>(m_gainCaption)})
        w->setVisible(gainRow);
    m_loading = false;
}

void PeqBandDialog::setFrequencyRange(int type)
{
    const FilterEntryRules::PeqFrequencyLayout f = FilterEntryRules::peqFrequencyLayout(type);
    m_freq->setRange(f.range.min, f.range.max);
    setLabel(m_freqLow, f.lowLabel);
    setLabel(m_freqHigh, f.highLabel);
}

void PeqBandDialog::showFrequency(int index)
{
    // The index is turned into text by PeqFrequencyText, with the unit appended.
    m_freqBox->setText(PeqFrequencyText(index) + QStringLiteral("Hz"));
}

void PeqBandDialog::showGain(int code)
{
    // The gain code is turned into dB by LevelDbOf and shown with one decimal.
    m_gainBox->setText(QString::number(LevelDbOf(code), 'f', 1) + QStringLiteral("dB"));
}

void PeqBandDialog::showQ(int index)
{
    m_qBox->setText(QLabelText(index));
}

void PeqBandDialog::onBandButton(int b)
{
    // Bypass takes the focus so that no slider keeps it across the change to the new band.
    m_bypass->setFocus(Qt::OtherFocusReason);
    // The counter carries one band: what is still marked for the band left goes out now.
    m_context.deferred.sendPendingNow();
    m_context.deferred.selection().currentBand = b;
    loadBand();
}

void PeqBandDialog::onFrequencyChanged(int index)
{
    // The typed marker is used up by the first change after it, whether or not that change stores.
    const bool typed = m_frequencyTyped == kSet;
    m_frequencyTyped = 0;
    // Stores only when not loading, on screen, and either typed or allowed by FocusRule for the
    // slider; the box turns aqua after a stored edit.
    if (!m_loading && isVisible() && (typed || FocusRule::allows(m_freq))) {
        PeqBand v = stored();
        v.frequency = index;
        store(v, MatrixEdits::Delivery::Marked);
        HighlightColour::paintAqua(m_freqBox);
    }
    showFrequency(index);
    // The countdown is set even while loading, so the curve follows the band being shown.
    m_page.setCurveCountdown(CurveRedrawCountdown::kShort);
}

void PeqBandDialog::onGainChanged(int code)
{
    const bool typed = m_gainTyped == kSet;
    m_gainTyped = 0;
    if (!m_loading && isVisible() && (typed || FocusRule::allows(m_gain))) {
        PeqBand v = stored();
        v.gain = code;
        store(v, MatrixEdits::Delivery::Marked);
        HighlightColour::paintAqua(m_gainBox);
    }
    showGain(code);
    m_page.setCurveCountdown(CurveRedrawCountdown::kShort);
}

void PeqBandDialog::onQChanged(int index)
{
    // Q has no typed marker, because onQTyped stores the value itself and moves the slider with
    // m_loading set.
    if (!m_loading && isVisible() && FocusRule::allows(m_q)) {
        PeqBand v = stored();
        v.q = std::uint8_t(index);
        store(v, MatrixEdits::Delivery::Marked);
        HighlightColour::paintAqua(m_qBox);
    }
    showQ(index);
    m_page.setCurveCountdown(CurveRedrawCountdown::kShort);
}

void PeqBandDialog::onTypeChosen(int type)
{
    // Ignored while hidden or for a type outside 0..3.
    if (!isVisible() || type < 0 || type > 3)
        return;
    // A new type starts at 1.00 kHz, inside every type's frequency range.
    m_loading = true;
    m_freq->setValue(FilterEntryRules::kShelfCornerIndex);
    m_loading = false;
    showFrequency(m_freq->value());
    // The frequency and the type go out together in one AtOnce store, and the curve is then
    // redrawn straight away.
    PeqBand v = stored();
    v.frequency = FilterEntryRules::kShelfCornerIndex;
    v.type = std::uint8_t(type);
    store(v, MatrixEdits::Delivery::AtOnce);
    // Shows or hides the Q and gain rows for the new type, and for type 3 puts the gain slider
    // back at 0 dB.
    applyLayout();
    m_page.setCurveCountdown(CurveRedrawCountdown::kLong);
    m_page.drawResponseCurve(output());
}

void PeqBandDialog::onBypassClicked(bool on)
{
    if (!isVisible())
        return;
    PeqBand v = stored();
    // Bypass writes the whole flags value: kBandBypassed when on, 0 when off.
    v.flags = on ? kBandBypassed : 0x00;
    store(v, MatrixEdits::Delivery::AtOnce);
    m_page.setCurveCountdown(CurveRedrawCountdown::kLong);
    m_page.drawResponseCurve(output());
}

void PeqBandDialog::onZeroGain()
{
    // m_loading keeps the slider's own handler from storing; the gain is stored once, AtOnce,
    // below, and the next layout tick re-enables the type box.
    m_loading = true;
    m_gain->setValue(FilterEntryRules::kGainZero);
    m_loading = false;
    showGain(m_gain->value());
    PeqBand v = stored();
    v.gain = FilterEntryRules::kGainZero;
    store(v, MatrixEdits::Delivery::AtOnce);
    m_page.setCurveCountdown(CurveRedrawCountdown::kLong);
}

void PeqBandDialog::onFrequencyTyped()
{
    const double hz = NumericEntryParser(m_freqBox->text());
    // Unparseable text puts the box back to the slider's value.
    if (hz == kNumericEntryFailure) {
        showFrequency(m_freq->value());
        return;
    }
    // peqFrequencyIndex turns the typed hertz into a slider index, and the slider then clamps that
    // index into the range of the current type.
    const int index = FilterEntryRules::peqFrequencyIndex(hz);
    m_frequencyTyped = kSet;
    const int before = m_freq->value();
    m_freq->setValue(index);
    // The same position raises no change: the typed value still counts as an edit.
    if (m_freq->value() == before)
        onFrequencyChanged(before);
}

void PeqBandDialog::onQTyped()
{
    const double value = NumericEntryParser(m_qBox->text());
    if (value == kNumericEntryFailure) {
        showQ(m_q->value());
        return;
    }
    // qEntry decides whether the value is stored and at which index.
    const FilterEntryRules::QEntry entry = FilterEntryRules::qEntry(value);
    if (!entry.store) {
        // Beyond 0.4 .. 128 nothing is stored, so the slider and the box stay on the band's Q: they
        // never show a value the unit does not have.
        showQ(m_q->value());
        m_page.setCurveCountdown(CurveRedrawCountdown::kLong);
        return;
    }
    PeqBand v = stored();
    v.q = std::uint8_t(entry.index);
    store(v, MatrixEdits::Delivery::Marked);
    HighlightColour::paintAqua(m_qBox);
    // The slider is moved with m_loading set, so onQChanged does not store the value a second
    // time.
    m_loading = true;
    m_q->setValue(entry.index);
    m_loading = false;
    showQ(m_q->value());
    // After the slider's own change, which asks for the short countdown.
    m_page.setCurveCountdown(CurveRedrawCountdown::kLong);
}

void PeqBandDialog::onGainTyped()
{
    const double db = NumericEntryParser(m_gainBox->text());
    if (db == kNumericEntryFailure) {
        showGain(m_gain->value());
        return;
    }
    m_gainTyped = kSet;
    const int before = m_gain->value();
    // The dB value becomes a level code within kGainMin..kGainMax. If that code equals the current
    // position, the change is raised by hand on the next line.
    m_gain->setValue(LevelCodeFromDb(db, FilterEntryRules::kGainMin, FilterEntryRules::kGainMax));
    if (m_gain->value() == before)
        onGainChanged(before);
}
