// The procedures the main window's menus start: connect, disconnect, search, lock and unlock, the
// unit backup and restore, and the offer to switch to the configuration a connect found.
#include "shell/MainWindow.h"

#include "model/PresetJson.h"
#include "platform/BytePort.h"
#include "shell/AboutDialog.h"
#include "shell/BannerDialog.h"
#include "shell/ComSetupDialog.h"
#include "shell/ConnectDialog.h"
#include "shell/LockDialog.h"
#include "shell/SearchDialog.h"
#include "shell/UnitBackupDialog.h"
#include "shell/UnlockDialog.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

bool MainWindow::runMenuProcedure(const std::function<void()>& procedure)
{
    if (m_session.procedureRunning() || shuttingDown())
        return false;
    return m_session.runProcedure(procedure);
}

void MainWindow::showPortError()
{
    // The text's carriage returns are line breaks on screen.
    QString text = m_ports.currentOpenErrorText();
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Critical, PortSettings::openErrorTitle(), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("OpenComError"));
    // Below the message itself: why the port did not open, naming what was opened (a path given
    // with --port may stand behind "COM1"), and how to put it right.
    QString reason = m_session.line().openAdvice();
    if (!BytePort::isNetworkName(m_ports.currentName()))
        reason += QStringLiteral("\n\nChoose the port the unit is connected to with Tools > COM Setup...");
    box.setInformativeText(reason.trimmed());
    box.exec();
}

void MainWindow::lineUnavailable()
{
    QTimer::singleShot(0, this, [this] {
        if (!shuttingDown())
            showPortError();
    });
}

void MainWindow::openPortFor(QDialog* dialog, const std::function<bool()>& open)
{
    bool opened = false;
    if (!runMenuProcedure([&] { opened = open(); }))
        return;
    if (!opened) {
        showPortError();
        return;
    }
    dialog->exec();
}

void MainWindow::onConnect()
{
    openPortFor(m_connectDialog, [this] { return m_link.prepareConnect(); });
}

void MainWindow::onDisconnect()
{
    runMenuProcedure([this] { m_link.disconnect(); });
}

void MainWindow::onComSetup()
{
    if (shuttingDown())
        return;
    refreshAllTexts();
    m_comSetupDialog->exec();
}

void MainWindow::onSearch()
{
    openPortFor(m_searchDialog, [this] { return m_search.open(); });
}

void MainWindow::onLock()
{
    if (!shuttingDown())
        m_lockDialog->exec();
}

void MainWindow::onUnlock()
{
    if (!shuttingDown())
        m_unlockDialog->exec();
}

void MainWindow::onAbout()
{
    if (shuttingDown())
        return;
    refreshAllTexts();
    m_aboutDialog->refreshTexts();
    m_aboutDialog->exec();
}

void MainWindow::showBannerDialog()
{
    if (m_connectDialog->isVisible() && !m_bannerDialog->isVisible() && !shuttingDown())
        m_bannerDialog->exec();
}

bool MainWindow::unitConnectedForBackup()
{
    if (shuttingDown() || m_session.procedureRunning())
        return false;
    if (m_session.link.LinkConnected == kSet)
        return true;
    QMessageBox::information(this, QStringLiteral("Unit backup"),
                             QStringLiteral("Connect to a unit first (Tools > Connect)."));
    return false;
}

void MainWindow::backUpUnitTo(const QString& path)
{
    // Window-modal and open all along: it shows the progress, then the result until closed.
    m_unitBackupDialog->open();
    m_unitBackupDialog->backUp(path);
}

void MainWindow::restoreUnitFrom(const QString& path)
{
    // The preview stays open; its "Restore" button does the writing.
    m_unitBackupDialog->open();
    m_unitBackupDialog->prepareRestore(path);
}

void MainWindow::unitConfigurationFound(int code)
{
    m_offeredConfiguration = code;
    showUnitCheck(QStringLiteral("Unit is %1; designer set to %2")
                      .arg(ConfigurationCodeText(code), ConfigurationCodeText(m_session.store.model.code)),
                  false);
    m_unitCheck->setToolTip(QStringLiteral("The editor shows only what the designer's configuration has. "
                                           "Choose the unit's configuration under Options."));
    // The offer waits until the connect procedure has ended.
    QTimer::singleShot(0, this, [this] { offerConfigurationSwitch(); });
}

void MainWindow::offerConfigurationSwitch()
{
    if (shuttingDown() || m_offeredConfiguration == 0 || m_configurationOffer)
        return;
    if (m_session.procedureRunning()) {
        QTimer::singleShot(50, this, [this] { offerConfigurationSwitch(); });
        return;
    }
    const int code = m_offeredConfiguration;
    m_offeredConfiguration = 0;
    if (m_session.link.LinkConnected != kSet || code == m_session.store.model.code)
        return;
    auto* box =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Unit configuration"),
                        QStringLiteral("The unit at address %1 is a %2 unit; the designer is set to %3, so the "
                                       "editor shows only part of its settings.")
                            .arg(m_session.command.Address)
                            .arg(ConfigurationCodeText(code), ConfigurationCodeText(m_session.store.model.code)),
                        QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("ConfigurationOffer"));
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* change =
        box->addButton(QStringLiteral("Switch to %1").arg(ConfigurationCodeText(code)), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Keep %1").arg(ConfigurationCodeText(m_session.store.model.code)),
                   QMessageBox::RejectRole);
    box->setDefaultButton(change);
    // A guarded pointer: the box may also go as a child of this window while it is destroyed,
    // when a slot of this window could no longer run.
    m_configurationOffer = box;
    connect(box, &QMessageBox::buttonClicked, this, [this, change, code](QAbstractButton* clicked) {
        if (clicked != change || shuttingDown())
            return;
        // Chosen as under Options, then the unit's settings read again at its size.
        selectConfiguration(code);
        bool applied = false;
        if (runMenuProcedure([&] { applied = m_programs.readUnitSettings(); }) && applied)
            parametersReplaced();
    });
    box->open();
}
