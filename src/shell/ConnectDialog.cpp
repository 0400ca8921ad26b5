/*
 * Lays out the Connect dialog: an address box and four buttons. Every address change is forwarded
 * to the LinkSession, and connect, quick connect and disconnect run inside Session::runProcedure.
 * runBusy and updateEnabled share m_busy with m_linkButtonsEnabled: while a procedure runs, the
 * controls are disabled, and setConnectButtonsEnabled can also keep Connect and Disconnect off.
 * The texts are set again each time the dialog is shown.
 */
#include "shell/ConnectDialog.h"

#include "link/LinkSession.h"
#include "link/Session.h"
#include "shell/DialogPlacement.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

ConnectDialog::ConnectDialog(Session& session, LinkSession& link, QWidget* parent)
    : QDialog(parent), m_session(session), m_link(link)
{
    setObjectName(QStringLiteral("Form14"));
    DialogPlacement::useMinimiseAndSystemButtons(this);

    m_group = new QGroupBox(this);
    m_group->setObjectName(QStringLiteral("GroupBox1"));
    m_addressLabel = new QLabel(m_group);
    m_addressLabel->setObjectName(QStringLiteral("Label11"));
    m_address = new QSpinBox(m_group);
    m_address->setObjectName(QStringLiteral("trackbar4"));
    m_address->setRange(1, 255);
    m_address->setValue(1);
    m_address->setMinimumWidth(110);
    m_address->setAccessibleName(QStringLiteral("Address"));
    m_addressLabel->setBuddy(m_address);

    auto makeButton = [this](const char* name) {
        auto* b = new QPushButton(m_group);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setMinimumWidth(112);
        return b;
    };
    m_connect = makeButton("dxButton1");
    m_disconnect = makeButton("dxButton2");
    m_quick = makeButton("dxButton4");
    m_cancel = makeButton("dxButton5");
    m_connect->setDefault(true);

    auto* grid = new QGridLayout(m_group);
    grid->setContentsMargins(16, 16, 16, 18);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->addWidget(m_addressLabel, 0, 0);
    grid->addWidget(m_address, 1, 0);
    grid->addWidget(m_connect, 0, 1);
    grid->addWidget(m_disconnect, 0, 2);
    grid->addWidget(m_quick, 1, 1);
    grid->addWidget(m_cancel, 1, 2);
    grid->setColumnStretch(0, 1);

    auto* outer = new QVBoxLayout(this);
    // Centres the group by splitting the spare width, with the right margin taking any odd pixel.
    // For example, 41 spare pixels give 20 on the left and 21 on the right.
    outer->setContentsMargins((kWidth - kGroupWidth) / 2, 12, kWidth - kGroupWidth - (kWidth - kGroupWidth) / 2, 12);
    outer->addWidget(m_group);

    m_handlers.on(m_address, &QSpinBox::valueChanged, [this](int v) { m_link.setAddressBox(v); });
    // Pushes the starting value once, since valueChanged fires only on later changes.
    m_link.setAddressBox(m_address->value());

    m_handlers.on(m_connect, &QPushButton::clicked, [this] { runBusy([this] { m_link.connect(); }); });
    m_handlers.on(m_quick, &QPushButton::clicked, [this] { runBusy([this] { m_link.quickConnect(); }); });
    m_handlers.on(m_disconnect, &QPushButton::clicked, [this] {
        runBusy([this] { m_link.disconnect(); });
        // The dialog closes after a disconnect even when runBusy ignored the press because a
        // procedure was already running.
        reject();
    });
    m_handlers.on(m_cancel, &QPushButton::clicked, [this] { reject(); });

    m_bannerKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_0), this);
    m_bannerKey->setContext(Qt::WindowShortcut);
    // Ctrl+Shift+Alt+0 asks for the banner, but only while this dialog is visible.
    m_handlers.on(m_bannerKey, &QShortcut::activated, [this] {
        if (isVisible())
            emit bannerRequested();
    });

    refreshTexts();
    // The width is fixed, and the height follows the layout's size hint.
    setFixedSize(kWidth, sizeHint().height());
}

ConnectDialog::~ConnectDialog()
{
    // Before anything else: the hide that destruction brings moves the focus and may raise
    // signals of the controls, which must not reach a handler of this window any more.
    m_handlers.cut();
}

void ConnectDialog::refreshTexts()
{
    setWindowTitle(QStringLiteral("Connect"));
    m_group->setTitle(QString());
    m_addressLabel->setText(QStringLiteral("Address"));
    const std::pair<QPushButton*, const char*> captions[] = {
        {m_quick, "Quick Connect"}, {m_cancel, "Cancel"}, {m_connect, "Connect"}, {m_disconnect, "Disconnect"}};
    for (const auto& [button, text] : captions) {
        button->setText(QString::fromLatin1(text));
        button->setAccessibleName(QString::fromLatin1(text));
    }
}

void ConnectDialog::setConnectButtonsEnabled(bool enabled)
{
    m_linkButtonsEnabled = enabled;
    updateEnabled();
}

int ConnectDialog::address() const
{
    return m_address->value();
}

void ConnectDialog::showEvent(QShowEvent* event)
{
    // Texts and widths are set again on every show, before centring, so that the placement uses
    // the final size.
    refreshTexts();
    setFixedWidth(kWidth);
    m_group->setFixedWidth(kGroupWidth);
    QDialog::showEvent(event);
    DialogPlacement::centreOnScreen(this);
}

void ConnectDialog::runBusy(const std::function<void()>& procedure)
{
    // A second press while a procedure runs is ignored.
    if (m_busy)
        return;
    m_busy = true;
    updateEnabled();
    // The controls stay disabled for the whole procedure and are restored afterwards.
    m_session.runProcedure(procedure);
    m_busy = false;
    updateEnabled();
}

void ConnectDialog::updateEnabled()
{
    m_connect->setEnabled(m_linkButtonsEnabled && !m_busy);
    m_disconnect->setEnabled(m_linkButtonsEnabled && !m_busy);
    // Quick Connect and the address box ignore setConnectButtonsEnabled; only m_busy disables
    // them.
    m_quick->setEnabled(!m_busy);
    m_address->setEnabled(!m_busy);
}
