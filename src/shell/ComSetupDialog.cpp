#include "shell/ComSetupDialog.h"

#include "link/PortSettings.h"
#include "shell/DialogPlacement.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

ComSetupDialog::ComSetupDialog(PortSettings& ports, QWidget* parent) : QDialog(parent), m_ports(ports), m_choice(ports)
{
    setObjectName(QStringLiteral("Form15"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_list = new QComboBox(this);
    m_list->setObjectName(QStringLiteral("ComboBox1"));
    m_list->setAccessibleName(QStringLiteral("COM port"));
    m_list->setMaxVisibleItems(16);
    m_list->setMinimumWidth(260);
    // A device path the list does not show may be typed in.
    m_list->setEditable(true);
    m_list->setInsertPolicy(QComboBox::NoInsert);
    m_list->lineEdit()->setAccessibleName(QStringLiteral("COM port or device path"));
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("dxButton1"));
    m_ok->setDefault(true);
    m_ok->setMinimumWidth(84);

    m_serial = new QRadioButton(QStringLiteral("Serial port"), this);
    m_serial->setAccessibleName(QStringLiteral("Serial port"));
    m_network = new QRadioButton(QStringLiteral("Network"), this);
    m_network->setAccessibleName(QStringLiteral("Network"));
    m_host = new QLineEdit(this);
    m_host->setAccessibleName(QStringLiteral("Network host"));
    m_host->setPlaceholderText(QStringLiteral("device server name or address"));
    m_port = new QSpinBox(this);
    m_port->setAccessibleName(QStringLiteral("Network port"));
    m_port->setRange(1, 65535);
    m_port->setMinimumWidth(80);
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("ComSetupNote"));
    m_note->setWordWrap(true);
    m_note->hide();

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->addWidget(m_serial, 0, 0);
    grid->addWidget(m_list, 0, 1, 1, 4);
    grid->addWidget(m_network, 1, 0);
    auto* hostLabel = new QLabel(QStringLiteral("Host:"), this);
    auto* portLabel = new QLabel(QStringLiteral("Port:"), this);
    hostLabel->setBuddy(m_host);
    portLabel->setBuddy(m_port);
    grid->addWidget(hostLabel, 1, 1);
    grid->addWidget(m_host, 1, 2);
    grid->addWidget(portLabel, 1, 3);
    grid->addWidget(m_port, 1, 4);
    grid->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(m_label);
    layout->addLayout(grid);
    layout->addWidget(m_note);
    layout->addLayout(buttons);

    // "activated" is every choice the operator makes, including the item already shown.
    m_handlers.on(m_list, &QComboBox::activated, [this](int index) {
        m_note->hide();
        m_choice.select(m_list->itemText(index));
        showCurrent();
    });
    // Enter takes a typed port (and, as before, closes the dialog through OK when it names one).
    m_list->lineEdit()->installEventFilter(this);
    m_handlers.on(m_serial, &QRadioButton::clicked, [this] {
        m_note->hide();
        m_choice.select(m_list->currentText());
        showCurrent();
    });
    m_handlers.on(m_network, &QRadioButton::clicked, [this] { takeNetwork(); });
    m_handlers.on(m_host, &QLineEdit::editingFinished, [this] {
        if (m_network->isChecked())
            takeNetwork();
    });
    m_handlers.on(m_port, &QSpinBox::editingFinished, [this] {
        if (m_network->isChecked())
            takeNetwork();
    });
    m_handlers.on(m_ok, &QPushButton::clicked, [this] { accept(); });

    refreshTexts();
    m_label->setText(QStringLiteral("COM Select:COM120"));
    setFixedWidth(480);
}

ComSetupDialog::~ComSetupDialog()
{
    // Before anything else: the hide that destruction brings moves the focus and may raise
    // signals of the controls, which must not reach a handler of this window any more.
    m_handlers.cut();
    m_list->lineEdit()->removeEventFilter(this);
}

void ComSetupDialog::refreshTexts()
{
    setWindowTitle(QStringLiteral("COM Setup"));
    m_ok->setText(QStringLiteral("OK"));
    m_ok->setAccessibleName(QStringLiteral("OK"));
}

QString ComSetupDialog::listText() const
{
    return m_list->currentText();
}

QString ComSetupDialog::labelText() const
{
    return m_label->text();
}

QString ComSetupDialog::noteText() const
{
    return m_note->isVisible() ? m_note->text() : QString();
}

void ComSetupDialog::done(int result)
{
    // Every way out (OK, Escape, the window's close button) ends here. A device path typed and
    // not yet taken with Enter is taken now; a host typed is taken by its editing's end.
    if (m_serial->isChecked() && m_list->currentText() != m_choice.currentSerialName() &&
        m_list->findText(m_list->currentText()) < 0)
        takeTypedPath();
    m_choice.closed();
    QDialog::done(result);
}

void ComSetupDialog::showEvent(QShowEvent* event)
{
    refreshTexts();
    m_note->hide();
    fillList();
    QDialog::showEvent(event);
    DialogPlacement::centreOnScreen(this);
}

void ComSetupDialog::fillList()
{
    const QStringList items = m_choice.show();
    m_list->clear();
    m_list->addItems(items);
    m_host->setText(m_ports.networkHost());
    m_port->setValue(m_ports.networkPort());
    showCurrent();
}

bool ComSetupDialog::takeTypedPath()
{
    const QString typed = m_list->currentText().trimmed();
    if (typed.isEmpty())
        return true;
    if (m_choice.select(typed) < 0) {
        m_note->setText(ComSetupChoice::refusalText(typed));
        m_note->show();
        return false;
    }
    m_note->hide();
    showCurrent();
    return true;
}

bool ComSetupDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !takeTypedPath()) {
            // The dialog stays, so that the reason can be read and the text put right.
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ComSetupDialog::takeNetwork()
{
    const bool taken = m_choice.selectNetwork(m_host->text(), m_port->value());
    showCurrent();
    if (taken) {
        m_note->hide();
        return;
    }
    // Nothing to connect to yet: the network stays chosen on screen while the host is typed.
    m_network->setChecked(true);
    m_host->setEnabled(true);
    m_port->setEnabled(true);
    m_list->setEnabled(false);
    m_note->setText(QStringLiteral("Type the name or address of the device server, and its port."));
    m_note->show();
    m_host->setFocus();
}

void ComSetupDialog::showCurrent()
{
    const bool network = m_ports.line() == PortSettings::Line::Network;
    m_network->setChecked(network);
    m_serial->setChecked(!network);
    m_host->setEnabled(network);
    m_port->setEnabled(network);
    m_list->setEnabled(!network);
    // The item that stands for the current port, if listed; the list's text is the port's name
    // either way, present or not.
    const QString current = m_choice.currentSerialName();
    const QString sep = QString::fromUtf8(ComSetupChoice::kSeparator);
    int index = -1;
    for (int i = 0; i < m_list->count() && index < 0; ++i)
        if (m_list->itemText(i).section(sep, 0, 0) == current)
            index = i;
    m_list->setCurrentIndex(index);
    m_list->setEditText(current);
    m_label->setText(m_choice.label());
}
