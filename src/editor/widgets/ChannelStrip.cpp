/*
 * Builds the strip of one channel: a bold name label, a polarity box on GainWithPolarity strips
 * only, a vertical fader over the level codes, a dB value box and a checkable mute button. The
 * fader position is the strip's level. moveTo sets it with the fader's signals blocked, and the
 * box then shows the dB value of whatever position the fader accepted. Loads block the signals of
 * the controls they set, so only operator gestures reach the page through faderMoved,
 * valueEntered, muteClicked and polarityClicked. word() packs the current fader position and
 * switch state back into a level word.
 */
#include "editor/widgets/ChannelStrip.h"

#include "editor/widgets/ValueBox.h"
#include "model/ValueCodes.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

ChannelStrip::ChannelStrip(Kind kind, QWidget* parent) : QWidget(parent)
{
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 2, 1, 2);
    layout->setSpacing(4);

    m_name = new QLabel(this);
    m_name->setAlignment(Qt::AlignCenter);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    layout->addWidget(m_name);

    if (kind == Kind::GainWithPolarity) {
        m_polarity = new QCheckBox(QStringLiteral("180`"), this);
        m_polarity->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(m_polarity, 0, Qt::AlignHCenter);
        connect(m_polarity, &QCheckBox::clicked, this, &ChannelStrip::polarityClicked);
    }

    m_fader = new QSlider(Qt::Vertical, this);
    // With this range the fader value is the level code itself, so no conversion is needed between
    // fader and word.
    m_fader->setRange(kLevelCodeMin, kLevelCodeMax);
    m_fader->setPageStep(10);
    m_fader->setSingleStep(1);
    m_fader->setTickInterval(50);
    m_fader->setTickPosition(QSlider::TicksBothSides);
    // The wheel gives the focus too, so that every operator gesture passes the focus rule.
    m_fader->setFocusPolicy(Qt::WheelFocus);
    m_fader->setMinimumHeight(220);
    layout->addWidget(m_fader, 1, Qt::AlignHCenter);
    // valueChanged fires for drags, keys, the wheel and programmatic sets; moveTo blocks it, so
    // only operator moves come out as faderMoved.
    connect(m_fader, &QSlider::valueChanged, this, &ChannelStrip::faderMoved);

    m_box = new ValueBox(this);
    m_box->setRange(-40.0, 6.0);
    m_box->setDecimals(1);
    m_box->setSingleStep(0.1);
    m_box->setSuffix(QStringLiteral("dB"));
    m_box->setFixedWidth(kWidth - 2);
    layout->addWidget(m_box);
    connect(m_box, &ValueBox::valueEntered, this, &ChannelStrip::valueEntered);

    m_mute = new QPushButton(QStringLiteral("Mute"), this);
    m_mute->setCheckable(true);
    m_mute->setFocusPolicy(Qt::StrongFocus);
    m_mute->setFixedWidth(kWidth - 6);
    m_mute->setStyleSheet(QStringLiteral("QPushButton:checked { background-color: #d81e1e; color: white; "
                                         "border: 1px solid #801010; border-radius: 3px; padding: 3px; }"));
    layout->addWidget(m_mute, 0, Qt::AlignHCenter);
    m_mute->setAccessibleName(QStringLiteral("Mute"));
    connect(m_mute, &QPushButton::clicked, this, &ChannelStrip::muteClicked);

    // Starts at the 0 dB code, so the box shows a real value before the first load.
    moveTo(kLevelCodeZeroDb);
}

void ChannelStrip::setName(const QString& name)
{
    m_name->setText(name);
    m_name->setAccessibleName(name);
}

void ChannelStrip::setPurpose(const QString& purpose)
{
    m_fader->setAccessibleName(purpose + QStringLiteral(" gain"));
    m_box->setAccessibleName(purpose + QStringLiteral(" gain value"));
    m_mute->setAccessibleName(purpose + QStringLiteral(" mute"));
    if (m_polarity)
        m_polarity->setAccessibleName(purpose + QStringLiteral(" polarity"));
}

void ChannelStrip::load(LevelWord word)
{
    moveTo(LevelCodeOf(word));
    // The blocker keeps toggled and any other signal of the switch quiet, so a load is never taken
    // as an operator change.
    const QSignalBlocker blocker(m_mute);
    m_mute->setChecked(IsMutedWord(word));
}

void ChannelStrip::loadPolarity(std::uint8_t polarity)
{
    if (!m_polarity)
        return;
    const QSignalBlocker blocker(m_polarity);
    // Only kPolarityInverted ticks the box; every other byte shows unticked.
    m_polarity->setChecked(polarity == kPolarityInverted);
}

void ChannelStrip::moveTo(int position)
{
    {
        const QSignalBlocker blocker(m_fader);
        m_fader->setValue(position);
    }
    // Reads the value back instead of using position, because QSlider clamps. A position above
    // kLevelCodeMax leaves the fader at kLevelCodeMax, and the box shows that code's dB, not the
    // requested one.
    showPosition(m_fader->value());
}

void ChannelStrip::showPosition(int position)
{
    m_box->showValue(LevelDbOf(position));
}

int ChannelStrip::position() const
{
    return m_fader->value();
}

bool ChannelStrip::muteLit() const
{
    return m_mute->isChecked();
}

LevelWord ChannelStrip::word() const
{
    // Built from the controls as they stand now, not from the last loaded word.
    return MakeLevelWord(position(), muteLit());
}

bool ChannelStrip::ownsFocus() const
{
    // m_polarity is null on Gain strips, hence the guard.
    return m_fader->hasFocus() || m_box->ownsFocus() || m_mute->hasFocus() || (m_polarity && m_polarity->hasFocus());
}
