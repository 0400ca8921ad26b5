/*
 * Builds the fixed-size Unlock dialog by hand from kWidth and kHeight and sends the typed password
 * to the unit through LockProcedures. unlock() runs inside Session::runProcedure with the box and
 * button disabled and m_busy set. On success it shows the success message and accepts; on failure
 * the dialog stays open for another try. Every show empties the password, and all handlers go
 * through m_handlers so the destructor can cut them.
 */
#include "shell/UnlockDialog.h"

#include "link/LinkSession.h"
#include "link/LockProcedures.h"
#include "link/Session.h"
#include "shell/DialogPlacement.h"
#include "shell/PasswordFilter.h"
#include "shell/UnitTextBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

UnlockDialog::UnlockDialog(Session& session, LockProcedures& procedures, LinkSession& link, QWidget* parent)
    : QDialog(parent), m_session(session), m_procedures(procedures), m_link(link)
{
    setObjectName(QStringLiteral("Form33"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    m_passwordLabel = new QLabel(this);
    m_password = PasswordFilter::createBox(m_passwordLabel, this);

    m_unlock = new QPushButton(this);
    // Unlock is the default button, so Enter in the password box unlocks. Auto-default is off on
    // both buttons so that focus on OK does not take the default away from Unlock.
    m_unlock->setAutoDefault(false);
    m_unlock->setDefault(true);
    m_ok = new QPushButton(this);
    m_ok->setAutoDefault(false);
    m_handlers.on(m_unlock, &QPushButton::clicked, [this] { unlock(); });
    m_handlers.on(m_ok, &QPushButton::clicked, [this] { accept(); });

    // The texts must be set before the layout, because the label's width comes from its sizeHint.
    refreshTexts();
    const int margin = 14;
    const int inner = kWidth - 2 * margin;
    const int labelWidth = m_passwordLabel->sizeHint().width();
    m_passwordLabel->setGeometry(margin, 24, labelWidth, 26);
    // With kWidth 290 and margin 14, inner is 262. A label of width w puts the box at x = 24 + w
    // with width 252 − w, so both end at the right margin.
    m_password->setGeometry(margin + labelWidth + 10, 24, inner - labelWidth - 10, 26);
    const int buttonWidth = 90;
    m_ok->setGeometry(kWidth - margin - buttonWidth, 88, buttonWidth, 30);
    // OK sits at x = 290 − 14 − 90 = 186 and Unlock at 290 − 14 − 180 − 10 = 86, leaving a
    // 10-pixel gap between them.
    m_unlock->setGeometry(kWidth - margin - 2 * buttonWidth - 10, 88, buttonWidth, 30);
    setFixedSize(kWidth, kHeight);
}

UnlockDialog::~UnlockDialog()
{
    // Before anything else: the hide that destruction brings moves the focus and may raise
    // signals of the controls, which must not reach a handler of this window any more.
    m_handlers.cut();
}

void UnlockDialog::refreshTexts()
{
    setWindowTitle(QStringLiteral("Unlock"));
    m_passwordLabel->setText(QStringLiteral("Password:"));
    m_unlock->setText(QStringLiteral("Unlock"));
    m_unlock->setAccessibleName(QStringLiteral("Unlock"));
    m_ok->setText(QStringLiteral("OK"));
    m_ok->setAccessibleName(QStringLiteral("OK"));
}

void UnlockDialog::showEvent(QShowEvent* event)
{
    refreshTexts();
    m_password->clear();
    m_password->setFocus();
    QDialog::showEvent(event);
    DialogPlacement::centreOnScreen(this);
}

void UnlockDialog::unlock()
{
    // m_busy turns down a second call while a procedure is still running. check() shows its own
    // warning when the password holds a character the unit cannot receive.
    if (m_busy || !UnitTextBox::check(m_password, QStringLiteral("The password"), this))
        return;
    m_busy = true;
    m_unlock->setEnabled(false);
    m_password->setEnabled(false);
    bool unlocked = false;
    // The password and address are read before the procedure starts, so the lambda works on these
    // copies.
    const QString password = m_password->text();
    const int address = m_link.addressBox();
    // unlocked is captured by reference and read right after runProcedure returns.
    m_session.runProcedure([&] { unlocked = m_procedures.unlock(password, address); });
    // The controls come back whether or not the unlock succeeded.
    m_unlock->setEnabled(true);
    m_password->setEnabled(true);
    m_busy = false;
    if (!unlocked)
        return;
    QMessageBox box(QMessageBox::Information, LockProcedures::unlockSucceededCaption(),
                    LockProcedures::unlockSucceededText(), QMessageBox::Ok, this);
    box.exec();
    // The dialog closes only after the operator dismisses the success box.
    accept();
}
