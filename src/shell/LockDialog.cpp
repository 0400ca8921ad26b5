/*
 * The Lock dialog reads a lock level from four radio buttons and a password, and lock() runs the
 * lock procedure on the link's address through the session. The layout depends on the
 * configuration code: arrangeFor() places every control by hand and sets the fixed size, and
 * showEvent() does this again for the current code each time the dialog is shown. Every button
 * handler goes through m_handlers, which the destructor cuts.
 */
#include "shell/LockDialog.h"

#include "link/LinkSession.h"
#include "link/Session.h"
#include "shell/DialogPlacement.h"
#include "shell/PasswordFilter.h"
#include "shell/UnitTextBox.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// kLevels and kLevelTexts are read by the same index; the button at index i stands for kLevels[i].
constexpr LockProcedures::Level kLevels[4] = {LockProcedures::Level::Change, LockProcedures::Level::ChangeView,
                                              LockProcedures::Level::ChangeMute, LockProcedures::Level::Everything};
constexpr const char* kLevelTexts[4] = {"Change", "Change+View", "Change+Mute", "Everthing "};
} // namespace

LockDialog::LockDialog(Session& session, LockProcedures& procedures, LinkSession& link, QWidget* parent)
    : QDialog(parent), m_session(session), m_procedures(procedures), m_link(link)
{
    setObjectName(QStringLiteral("Form32"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    m_levels = new QFrame(this);
    m_levels->setFrameShape(QFrame::StyledPanel);
    auto* levelsLayout = new QVBoxLayout(m_levels);
    levelsLayout->setContentsMargins(12, 6, 12, 6);
    levelsLayout->setSpacing(2);
    for (int i = 0; i < 4; ++i) {
        m_levelButtons[i] = new QRadioButton(QString::fromLatin1(kLevelTexts[i]), m_levels);
        // The trim drops any trailing spaces of the text from the accessible name.
        m_levelButtons[i]->setAccessibleName(QString::fromLatin1(kLevelTexts[i]).trimmed());
        levelsLayout->addWidget(m_levelButtons[i]);
    }
    // The first level is checked only here, so a level chosen later stays checked across shows.
    m_levelButtons[0]->setChecked(true);

    m_passwordLabel = new QLabel(this);
    m_password = PasswordFilter::createBox(m_passwordLabel, this);

    m_lock = new QPushButton(this);
    m_lock->setAutoDefault(false);
    m_lock->setDefault(true);
    m_ok = new QPushButton(this);
    m_ok->setAutoDefault(false);

    m_handlers.on(m_lock, &QPushButton::clicked, [this] { lock(); });
    m_handlers.on(m_ok, &QPushButton::clicked, [this] { accept(); });

    refreshTexts();
    // 4 is only a start; showEvent arranges the dialog again for the stored configuration.
    arrangeFor(4);
}

LockDialog::~LockDialog()
{
    // Before anything else: the hide that destruction brings moves the focus and may raise
    // signals of the controls, which must not reach a handler of this window any more.
    m_handlers.cut();
}

void LockDialog::refreshTexts()
{
    setWindowTitle(QStringLiteral("Lock"));
    m_passwordLabel->setText(QStringLiteral("Password:"));
    m_lock->setText(QStringLiteral("Lock"));
    m_lock->setAccessibleName(QStringLiteral("Lock"));
    m_ok->setText(QStringLiteral("OK"));
    m_ok->setAccessibleName(QStringLiteral("OK"));
}

LockProcedures::Level LockDialog::selectedLevel() const
{
    for (int i = 0; i < 4; ++i) {
        if (m_levelButtons[i]->isChecked())
            return kLevels[i];
    }
    // Reached only when no button is checked.
    return LockProcedures::Level::Change;
}

void LockDialog::showEvent(QShowEvent* event)
{
    refreshTexts();
    m_password->clear();
    // The level choices appear or go according to the configuration stored at the time of showing.
    arrangeFor(m_session.store.model.code);
    m_password->setFocus();
    QDialog::showEvent(event);
    // Centring comes after the base handling, with the fixed size arrangeFor has just set.
    DialogPlacement::centreOnScreen(this);
}

// Worked through with kWidth 290 and margin 14, inner is 262. With levels the frame takes y
// 10..114, the password row is at 126, the buttons at 166 and the height is 210. Without them
// (code 3) the password row is at 24, the buttons at 88 and the height is 140. OK is at x 186 and
// Lock at x 86, both 90 wide.
void LockDialog::arrangeFor(int deviceModel)
{
    const bool withLevels = deviceModel != 3;
    const int margin = 14;
    const int inner = kWidth - 2 * margin;
    int y = margin;
    m_levels->setVisible(withLevels);
    if (withLevels) {
        m_levels->setGeometry(margin, 10, inner, 104);
        y = 126;
    } else {
        y = 24;
    }
    const int labelWidth = m_passwordLabel->sizeHint().width();
    m_passwordLabel->setGeometry(margin, y, labelWidth, 26);
    m_password->setGeometry(margin + labelWidth + 10, y, inner - labelWidth - 10, 26);
    const int buttonY = withLevels ? 166 : 88;
    const int buttonWidth = 90;
    m_ok->setGeometry(kWidth - margin - buttonWidth, buttonY, buttonWidth, 30);
    m_lock->setGeometry(kWidth - margin - 2 * buttonWidth - 10, buttonY, buttonWidth, 30);
    setFixedSize(kWidth, withLevels ? kTallHeight : kShortHeight);
}

void LockDialog::lock()
{
    // A second Lock that reaches here before the first has returned is refused by m_busy, as is an
    // invalid password.
    if (m_busy || !UnitTextBox::check(m_password, QStringLiteral("The password"), this))
        return;
    m_busy = true;
    m_lock->setEnabled(false);
    m_levels->setEnabled(false);
    m_password->setEnabled(false);
    bool locked = false;
    // Level, password and address are taken before the run, so the procedure works on what was on
    // screen at the click.
    const LockProcedures::Level level = selectedLevel();
    const QString password = m_password->text();
    const int address = m_link.addressBox();
    m_session.runProcedure([&] { locked = m_procedures.lock(level, password, address); });
    m_lock->setEnabled(true);
    m_levels->setEnabled(true);
    m_password->setEnabled(true);
    m_busy = false;
    // On failure the dialog stays open with its controls enabled again; on success the message box
    // is shown first and the dialog then closes.
    if (!locked)
        return;
    QMessageBox box(QMessageBox::Information, LockProcedures::lockSucceededCaption(),
                    LockProcedures::lockSucceededText(), QMessageBox::Ok, this);
    box.exec();
    accept();
}
