/*
 * Shows one row per output 1..16, each with a fader whose position is the stored delay code and a
 * box that shows that code in the unit picked in DelayUnitsBox. Fader moves and typed values both
 * store the code through MatrixEdits::delay. load and refreshUnits set the faders under signal
 * blockers and rewrite the boxes without editing. After each stored change, only the edited row is
 * highlighted: every box is first painted white, then the edited box aqua.
 */
#include "editor/widgets/DelayPage.h"

#include "editor/DeferredSend.h"
#include "editor/MatrixEdits.h"
#include "editor/widgets/FocusRule.h"
#include "editor/widgets/HighlightColour.h"
#include "editor/widgets/ValueBox.h"
#include "model/ValueCodes.h"
#include "platform/HandlerScope.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
struct UnitText {
    const char* suffix;
    double maximum;
};
// Indexed by m_units->unit(), so the entries must follow that unit order. Each maximum is the
// box's upper limit in that unit.
constexpr UnitText kUnits[3] = {{"ms", 1365.0}, {"m", 468.195}, {"ft", 1536.99}};
} // namespace

DelayPage::DelayPage(EditorContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setAccessibleName(QStringLiteral("Delay"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 10);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(1);
    // Rows are indexed by output number 1..16; entry 0 of m_rows is never built.
    for (int o = 1; o <= 16; ++o) {
        Row& r = m_rows[std::size_t(o)];
        r.row = new QWidget(this);
        auto* h = new QHBoxLayout(r.row);
        h->setContentsMargins(0, 0, 0, 0);
        r.name = new QLabel(r.row);
        r.name->setFixedWidth(44);
        QFont bold = r.name->font();
        bold.setBold(true);
        r.name->setFont(bold);
        r.fader = new QSlider(Qt::Horizontal, r.row);
        r.fader->setRange(0, kDelayCodeMax);
        r.fader->setPageStep(100);
        r.fader->setSingleStep(1);
        r.fader->setFocusPolicy(Qt::WheelFocus);
        r.box = new ValueBox(r.row);
        r.box->setDecimals(2);
        r.box->setSingleStep(0.1);
        r.box->setFixedWidth(92);
        h->addWidget(r.name);
        h->addWidget(r.fader, 1);
        h->addWidget(r.box);
        rows->addWidget(r.row);
        // Each lambda captures its output number, so one handler serves every row.
        m_context.handlers.on(r.fader, &QSlider::valueChanged, [this, o](int p) { onFaderMoved(o, p); });
        m_context.handlers.on(r.box, &ValueBox::valueEntered, [this, o](double v) { onValueEntered(o, v); });
    }
    rows->addStretch(1);
    outer->addLayout(rows, 1);

    auto* side = new QVBoxLayout;
    m_units = new DelayUnitsBox(this);
    side->addWidget(m_units);
    side->addStretch(1);
    outer->addSpacing(12);
    outer->addLayout(side);
    m_context.handlers.on(m_units, &DelayUnitsBox::unitChanged, [this] { refreshUnits(); });
    setCaptions();
    // Sets each box's suffix, range and value before the first load.
    refreshUnits();
}

void DelayPage::setCaptions()
{
    for (int o = 1; o <= 16; ++o) {
        Row& r = m_rows[std::size_t(o)];
        r.name->setText(QStringLiteral("CH %1").arg(o));
        r.name->setAccessibleName(r.name->text());
        r.fader->setAccessibleName(QStringLiteral("Output %1 delay").arg(o));
        r.box->setAccessibleName(QStringLiteral("Output %1 delay value").arg(o));
    }
    m_units->setCaptions();
}

void DelayPage::setVisibleCount(int outputs)
{
    // Rows above `outputs` are hidden, not removed: 0 hides every row, and 16 or more shows them
    // all.
    for (int o = 1; o <= 16; ++o)
        m_rows[std::size_t(o)].row->setVisible(o <= outputs);
}

int DelayPage::positionOf(double value, DelayUnitsBox::Unit unit)
{
    // Gives ten positions per millisecond, rounding half up: 12.34 ms gives floor(123.4 + 0.5) =
    // 123. Metres and feet are first divided by kMetresPerMs or kFeetPerMs.
    double p = 0;
    switch (unit) {
    case DelayUnitsBox::Millisecond: p = std::floor(value * 10 + 0.5); break;
    case DelayUnitsBox::Metres: p = std::floor(value * 10 / kMetresPerMs + 0.5); break;
    case DelayUnitsBox::Feet: p = std::floor(value * 10 / kFeetPerMs + 0.5); break;
    }
    // Negative or too large entries land on 0 or on kDelayCodeMax.
    return int(std::clamp(p, 0.0, double(kDelayCodeMax)));
}

double DelayPage::valueOf(int position, DelayUnitsBox::Unit unit)
{
    switch (unit) {
    case DelayUnitsBox::Metres: return DelayMetresOf(position);
    case DelayUnitsBox::Feet: return DelayFeetOf(position);
    case DelayUnitsBox::Millisecond: break;
    }
    // Any unit other than metres or feet is shown in milliseconds.
    return DelayMsOf(position);
}

void DelayPage::load()
{
    const MatrixParameters& p = m_context.store.params;
    for (int o = 1; o <= 16; ++o) {
        Row& r = m_rows[std::size_t(o)];
        // Blocked, so loading stores nothing and leaves the highlights as they are.
        const QSignalBlocker blocker(r.fader);
        r.fader->setValue(p.delay[std::size_t(o)]);
        showValueOf(o);
    }
}

void DelayPage::refreshUnits()
{
    const UnitText& u = kUnits[m_units->unit()];
    for (int o = 1; o <= 16; ++o) {
        Row& r = m_rows[std::size_t(o)];
        {
            const QSignalBlocker blocker(r.fader);
            // Set under a blocker, so a clamp of the position here raises no edit.
            r.fader->setMaximum(kDelayCodeMax);
        }
        r.box->setSuffix(QString::fromLatin1(u.suffix));
        r.box->setRange(0.0, u.maximum);
        showValueOf(o);
    }
    repaintWhite();
}

void DelayPage::showValueOf(int output)
{
    Row& r = m_rows[std::size_t(output)];
    r.box->showValue(valueOf(r.fader->value(), m_units->unit()));
}

void DelayPage::repaintWhite()
{
    for (int o = 1; o <= 16; ++o)
        HighlightColour::paintWhite(m_rows[std::size_t(o)].box);
}

void DelayPage::onFaderMoved(int output, int position)
{
    Row& r = m_rows[std::size_t(output)];
    repaintWhite();
    // Stores only while the editor is on screen and FocusRule allows the fader; in every case the
    // box follows the fader.
    if (m_context.deferred.editorOnScreen() && FocusRule::allows(r.fader)) {
        m_context.edits.delay(output, position);
        HighlightColour::paintAqua(r.box);
    }
    showValueOf(output);
}

void DelayPage::onValueEntered(int output, double value)
{
    Row& r = m_rows[std::size_t(output)];
    // A typed value is stored without the on-screen and focus tests that fader moves need.
    const int position = positionOf(value, m_units->unit());
    {
        // Blocked, so onFaderMoved does not store the same position a second time.
        const QSignalBlocker blocker(r.fader);
        r.fader->setValue(position);
    }
    repaintWhite();
    m_context.edits.delay(output, position);
    HighlightColour::paintAqua(r.box);
    // The box then shows the value of the rounded position, not the text that was typed.
    showValueOf(output);
}
