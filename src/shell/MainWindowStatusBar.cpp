// The main window's status bar, and the status and menus as the link's facts are shown on them
// (StatusDisplaySink).
#include "shell/MainWindow.h"

#include "shell/ConnectDialog.h"
#include "shell/OnlineLed.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

// Builds the bar's widgets once. The order of the calls sets their order on screen: the online
// indicator and the activity text sit on the left, and the unit check and progress bar are
// permanent widgets on the right. QStatusBar::showMessage temporarily hides the left-hand widgets
// but never the permanent ones.
void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(true);

    auto* indicator = new QFrame(bar);
    indicator->setObjectName(QStringLiteral("iPanel1"));
    indicator->setFrameShape(QFrame::StyledPanel);
    indicator->setFrameShadow(QFrame::Sunken);
    auto* il = new QHBoxLayout(indicator);
    il->setContentsMargins(6, 1, 8, 1);
    il->setSpacing(6);
    m_led = new OnlineLed(indicator);
    m_led->setObjectName(QStringLiteral("ONLINELED"));
    m_onlineText = new QLabel(QStringLiteral("OFFLINE"), indicator);
    m_onlineText->setObjectName(QStringLiteral("Panel4"));
    // The label is as wide as the wider of "OFFLINE" and "ONLINE", plus 4 pixels. Switching
    // between the two texts therefore never resizes the panel or shifts the activity text beside
    // it.
    const QFontMetrics fm(m_onlineText->font());
    m_onlineText->setMinimumWidth(
        std::max(fm.horizontalAdvance(QStringLiteral("OFFLINE")), fm.horizontalAdvance(QStringLiteral("ONLINE"))) + 4);
    il->addWidget(m_led);
    il->addWidget(m_onlineText);

    m_activity = new QLabel(bar);
    m_activity->setObjectName(QStringLiteral("RX232TEXT"));
    m_activity->setFrameShape(QFrame::StyledPanel);
    m_activity->setFrameShadow(QFrame::Sunken);
    m_activity->setMinimumWidth(200);
    m_activity->setContentsMargins(4, 0, 4, 0);

    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("progst1"));
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    // Fixed at 220 by 16 with its text hidden, so progress is shown only by the bar's length.
    m_progress->setFixedSize(220, 16);
    // A navy bar on a button-face background.
    m_progress->setStyleSheet(QStringLiteral(
        "QProgressBar#progst1 { background: palette(button); border: 1px solid palette(mid); border-radius: 2px; }"
        "QProgressBar#progst1::chunk { background: #000080; }"));

    bar->addWidget(indicator);
    // Stretch factor 1 gives the activity text all the width the other widgets leave free.
    bar->addWidget(m_activity, 1);
    m_unitCheck = new QLabel(bar);
    m_unitCheck->setObjectName(QStringLiteral("UnitCheck"));
    m_unitCheck->setAccessibleName(QStringLiteral("Unit check"));
    m_unitCheck->setContentsMargins(4, 0, 4, 0);
    // Hidden until showUnitCheck shows it. The main window hides it again on every undo-stack
    // change and whenever the parameters are replaced.
    m_unitCheck->hide();
    bar->addPermanentWidget(m_unitCheck);
    bar->addPermanentWidget(m_progress);
}

QWidget* MainWindow::lockPicture() const
{
    return m_lockPicture;
}

// These getters read the widgets themselves, so they return exactly what the screen shows.
QString MainWindow::onlineText() const
{
    return m_onlineText->text();
}

QString MainWindow::activityText() const
{
    return m_activity->text();
}

int MainWindow::progress() const
{
    return m_progress->value();
}

void MainWindow::showProgress(int value)
{
    // Values outside the bar's range are pulled back into it: 130 shows as 100 and -5 as 0.
    m_progress->setValue(std::clamp(value, 0, 100));
}

void MainWindow::showActivityText(const QString& text)
{
    m_activity->setText(text);
}

void MainWindow::showOnline(int led, const QString& onlineText)
{
    m_led->setValue(led);
    m_onlineText->setText(onlineText);
}

void MainWindow::enableLockMenus(bool lockEnabled, bool unlockEnabled)
{
    action(Action::Lock)->setEnabled(lockEnabled);
    action(Action::Unlock)->setEnabled(unlockEnabled);
}

void MainWindow::enableLayoutPanel(bool enabled)
{
    m_box->setEnabled(enabled);
}

void MainWindow::enableConnectButtons(bool enabled)
{
    m_connectDialog->setConnectButtonsEnabled(enabled);
}

void MainWindow::closeConnectDialog()
{
    // Accepted only while on screen, because accept() on a hidden dialog would still set its
    // result and emit accepted and finished.
    if (m_connectDialog->isVisible())
        m_connectDialog->accept();
}

void MainWindow::showLockPicture(bool visible)
{
    m_lockPicture->setVisible(visible);
    // Raised so the picture lies on top of its sibling widgets while it is shown.
    if (visible)
        m_lockPicture->raise();
}

// Each call replaces both the text and the tooltip. A caller that wants its own tooltip must
// therefore set it after this call, as unitConfigurationFound does. Agreement shows in dark green;
// a mismatch shows in bold red.
void MainWindow::showUnitCheck(const QString& text, bool agrees)
{
    m_unitCheck->setText(text);
    m_unitCheck->setToolTip(agrees ? QStringLiteral("The unit runs the settings shown in the editor.")
                                   : QStringLiteral("The unit runs other settings than the editor shows; "
                                                    "the compare window lists them."));
    m_unitCheck->setStyleSheet(agrees ? QStringLiteral("color: #006400;")
                                      : QStringLiteral("color: #b00000; font-weight: bold;"));
    m_unitCheck->show();
}
