// The main window's file commands beside New, Open and Save (which PresetCommands carries out):
// the recent files and the settings report.
#include "shell/MainWindow.h"

#include "model/MatrixImageCodec.h"
#include "programs/SafeSave.h"
#include "programs/widgets/PresetCommands.h"
#include "report/SettingsReport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>

// Runs each time the menu is about to open, so the items and their enabled state follow the list
// and the window's state at that moment.
void MainWindow::fillRecentFilesMenu()
{
    m_recentMenu->clear();
    // Like Open..., the items wait while the download offer or another procedure runs.
    const bool enabled = action(Action::Open)->isEnabled() && !m_session.procedureRunning();
    const QStringList& files = m_recent.files();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        // The index i goes into the menu text with the path, in list order.
        QAction* item = m_recentMenu->addAction(RecentFiles::menuText(i, path));
        item->setToolTip(QDir::toNativeSeparators(path));
        item->setStatusTip(QDir::toNativeSeparators(path));
        item->setEnabled(enabled);
        // The path is captured by value, so each item opens the file it showed, even if the list
        // changes afterwards.
        m_handlers.on(item, &QAction::triggered, [this, path] { openRecentFile(path); });
    }
    // An empty list shows a disabled placeholder and no "Clear list" item.
    if (files.isEmpty()) {
        m_recentMenu->addAction(QStringLiteral("No recent files"))->setEnabled(false);
        return;
    }
    m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(QStringLiteral("Clear list"));
    // Clearing only empties the list; the menu is rebuilt the next time it opens.
    m_handlers.on(clear, &QAction::triggered, [this] { m_recent.clear(); });
}

// Opens a recent file through the same preset operations as Open. A path that is no longer a file
// is taken off the list with a warning.
void MainWindow::openRecentFile(const QString& path)
{
    if (shuttingDown())
        return;
    // isFile is also false for a directory, which is then removed from the list in the same way.
    if (!QFileInfo(path).isFile()) {
        m_recent.remove(path);
        QMessageBox::warning(this, QStringLiteral("Recent files"),
                             QStringLiteral("%1 is no longer there. It was taken off the list of recent files.")
                                 .arg(QDir::toNativeSeparators(path)));
        return;
    }
    m_presetCommands->operations().open(path);
}

void MainWindow::onExportReport()
{
    if (shuttingDown())
        return;
    const QString current = m_presetCommands->operations().currentFile();
    // The proposed name is the current file's folder and base name with ".pdf". completeBaseName
    // drops only the last suffix, so "/presets/live.v2.dat" gives "/presets/live.v2.pdf". With no
    // current file, no name is proposed.
    const QString proposed =
        current.isEmpty()
            ? QString()
            : QFileInfo(current).absoluteDir().filePath(QFileInfo(current).completeBaseName() + QStringLiteral(".pdf"));
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export report"), proposed,
                                                QStringLiteral("PDF report (*.pdf);;HTML report (*.html)"));
    if (path.isEmpty())
        return;
    // Only a path with no suffix gets ".pdf". A different suffix is kept and refused later by
    // formatOf unless it is .pdf or .html.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    exportReportTo(path);
}

// Builds the report from the named image and a source label, then saves it. It returns false after
// a warning on an unknown format, a render failure or a failed save.
bool MainWindow::exportReportTo(const QString& path)
{
    // The settings as Save would write them, under the name they carry.
    const MatrixImage image = BuildNamedImage(m_session.store);
    const QString current = m_presetCommands->operations().currentFile();
    QString source = current.isEmpty() ? QStringLiteral("the designer's settings") : QFileInfo(current).fileName();
    // The unit's address is added only while LinkConnected is set.
    if (m_session.link.LinkConnected == kSet)
        source += QStringLiteral(" (connected to the unit at address %1)").arg(m_link.addressBox());
    QString error;
    // Every branch below falls through to restoreOverrideCursor, so the wait cursor is gone before
    // any warning appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Made whole in memory, then saved as every file is: a failed save keeps an older report.
    const std::optional<SettingsReport::Format> format = SettingsReport::formatOf(path);
    QByteArray bytes;
    bool written = false;
    // written becomes true only through SaveFileSafely. The first two branches leave it false with
    // error set.
    if (!format)
        error = QStringLiteral("%1: a report is written as .pdf or .html").arg(QDir::toNativeSeparators(path));
    else if (!SettingsReport::render(*format, image, source, bytes, error))
        error = QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), error);
    else
        written = SaveFileSafely(path, bytes, &error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        QMessageBox::warning(this, QStringLiteral("Export report"), error);
        return false;
    }
    showActivityText(QStringLiteral("Report written to %1").arg(QDir::toNativeSeparators(path)));
    return true;
}
