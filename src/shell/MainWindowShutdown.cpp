// The main window's closing sequence (see MainWindow.h): the questions, then the running
// procedure's end, the open dialogs closed, the disconnect and the close.
#include "shell/MainWindow.h"

#include "programs/widgets/ProgramNameDialog.h"
#include "shell/ShellLogging.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_shutdown == ShutdownState::Done) {
        event->accept();
        return;
    }
    event->ignore();
    requestShutdown(CloseReason::Operator);
}

void MainWindow::requestShutdown(CloseReason reason)
{
    if (m_shutdown == ShutdownState::Done || m_shutdown == ShutdownState::Disconnecting)
        return;
    if (m_shutdown == ShutdownState::Unwinding) {
        // A signal while the operator's close is unwinding: no question will be asked then.
        if (reason == CloseReason::Signal)
            m_closeReason = reason;
        return;
    }
    if (m_askingToExit && reason == CloseReason::Operator)
        return; // the question is on screen already
    m_shutdown = ShutdownState::Unwinding;
    m_closeReason = reason;
    // Never from inside the close event itself: the window can only close once that has returned.
    QTimer::singleShot(0, this, [this] { continueShutdown(); });
    m_shutdownTimer.start();
}

bool MainWindow::confirmExit()
{
    // Asked while a running transfer waits underneath: only a confirmed exit aborts it, so
    // that a Cancel never leaves a store half done, and no transfer ends without notice.
    if (m_session.procedureRunning()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("TOLVAN Designer"), exitDuringTransferText(),
                        QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("ExitDuringTransfer"));
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        for (QAbstractButton* b : box.buttons())
            b->setAccessibleName(b->text().remove(QLatin1Char('&')));
        if (box.exec() != QMessageBox::Yes)
            return false;
    }
    return !m_closeQuestion || m_closeQuestion();
}

QString MainWindow::exitDuringTransferText()
{
    return QStringLiteral("A transfer with the unit is still running. Exit now and stop it before it is finished?");
}

void MainWindow::continueShutdown()
{
    if (m_shutdown != ShutdownState::Unwinding)
        return;
    qCDebug(lcShell) << "closing:" << (m_closeReason == CloseReason::Signal ? "signal" : "operator");

    if (m_closeReason == CloseReason::Operator && !m_exitConfirmed) {
        // The questions come first; nothing running is touched until the exit is confirmed.
        m_shutdownTimer.stop();
        m_shutdown = ShutdownState::None;
        m_askingToExit = true;
        const bool confirmed = confirmExit();
        m_askingToExit = false;
        if (m_shutdown != ShutdownState::None)
            return; // a signal arrived during the questions and has taken over
        if (!confirmed)
            return;
        m_exitConfirmed = true;
        m_shutdown = ShutdownState::Unwinding;
        m_shutdownTimer.start();
    }

    // A procedure ends at its next wait; its handler and the dialog around it unwind after it.
    // A question it waits on (a message box, a file or name dialog, the exit question itself when
    // a signal came) is closed, or the procedure would never reach that wait.
    if (m_session.procedureRunning()) {
        m_pump.requestAbort();
        QWidget* modal = QApplication::activeModalWidget();
        if (qobject_cast<QMessageBox*>(modal) || qobject_cast<QFileDialog*>(modal) ||
            qobject_cast<ProgramNameDialog*>(modal))
            static_cast<QDialog*>(modal)->reject();
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    m_shutdownTimer.stop();

    m_shutdown = ShutdownState::Disconnecting;
    m_layoutTimer.stop();
    m_session.runProcedure([this] { m_link.disconnect(); });
    m_linkStatusTimer.stop();
    m_shutdown = ShutdownState::Done;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible())
            w->close();
    }
    close();
    emit shutdownFinished();
}
