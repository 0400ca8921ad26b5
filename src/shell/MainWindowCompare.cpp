// File > "Compare with..." and Tools > "Verify with unit": the editor's settings beside a preset
// file, a backup, a program of the unit or its running settings, in the compare window.
#include "shell/MainWindow.h"

#include "model/MatrixImageCodec.h"
#include "programs/PresetFile.h"
#include "programs/UnitBackup.h"
#include "shell/CompareWindow.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <array>

// Asks which source to compare against, then takes one of three routes. Choice 0 opens a preset
// file or a backup, and for a backup it first asks which of its settings to use. Choice 2 compares
// with the running settings. Choice 1 lists the programs in use on the unit and compares with the
// one picked.
void MainWindow::onCompareWith()
{
    // Nothing is offered during shutdown or while a session procedure runs.
    if (shuttingDown() || m_session.procedureRunning())
        return;
    const QStringList sources{QStringLiteral("A preset file or a unit backup..."),
                              QStringLiteral("A program of the unit..."),
                              QStringLiteral("The unit's running settings")};
    bool ok = false;
    const QString chosen =
        QInputDialog::getItem(this, QStringLiteral("Compare with"),
                              QStringLiteral("Compare the settings in the editor with:"), sources, 0, false, &ok);
    if (!ok)
        return;
    // The list is not editable, so an accepted answer is one of the three texts and which is 0, 1
    // or 2.
    const int which = int(sources.indexOf(chosen));
    if (which == 0) {
        const QString path =
            QFileDialog::getOpenFileName(this, QStringLiteral("Compare with"), QString(),
                                         PresetFile::mainWindowFilter() + QStringLiteral(";;Unit backups (*.t16b)"));
        if (path.isEmpty())
            return;
        // A preset file keeps slot -1; compareWithFile looks at the slot only for a backup path.
        int slot = -1;
        // The backup is read here only to offer its choices; compareWithFile reads it again for
        // the chosen slot.
        if (path.endsWith(QLatin1String(BackupArchive::kExtension), Qt::CaseInsensitive)) {
            UnitBackup backup;
            QString error;
            if (!BackupArchive::read(path, backup, &error)) {
                QMessageBox::warning(this, QStringLiteral("Compare with"), error);
                return;
            }
            const QList<UnitBackup::Choice> choices = backup.choices();
            QStringList items;
            for (const UnitBackup::Choice& c : choices)
                items << c.text;
            const QString item =
                QInputDialog::getItem(this, QStringLiteral("Compare with"),
                                      QStringLiteral("Settings of the backup to compare with:"), items, 0, false, &ok);
            // Cancelling, or an answer not found in the list, ends without a comparison.
            if (!ok || items.indexOf(item) < 0)
                return;
            slot = choices[items.indexOf(item)].slot;
        }
        compareWithFile(path, slot);
        return;
    }
    // Both remaining choices need the unit, so they stop here unless unitConnectedForBackup
    // agrees.
    if (!unitConnectedForBackup())
        return;
    if (which == 2) {
        // Program 0 is the unit's running settings; stored programs are numbered 1 to 16.
        compareWithUnit(0);
        return;
    }
    CompareWindow* window = compareWindow();
    // With 17 entries, program numbers index the array directly; entry 0 is not read here.
    std::array<ProgramNameResult, 17> names{};
    if (!window->readProgramNames(names))
        return;
    QStringList items;
    QList<int> programs;
    // Only programs marked in use are listed, and programs keeps their numbers in the same order.
    // For example, with programs 2 and 5 in use, picking the second item compares with program 5.
    for (int p = 1; p <= 16; ++p) {
        if (names[std::size_t(p)].inUse) {
            items << QStringLiteral("Program %1 \u00B7 %2")
                         .arg(p)
                         .arg(QString::fromLatin1(names[std::size_t(p)].name).trimmed());
            programs << p;
        }
    }
    if (items.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("Compare with"), QStringLiteral("The unit holds no programs."));
        return;
    }
    const QString item =
        QInputDialog::getItem(this, QStringLiteral("Compare with"),
                              QStringLiteral("Program of the unit to compare with:"), items, 0, false, &ok);
    if (ok && items.indexOf(item) >= 0)
        compareWithUnit(programs[items.indexOf(item)]);
}

// Loads a settings image from the chosen backup slot or from a preset file, decodes it and shows
// it beside the editor's settings. On any failure it warns and returns false without touching the
// compare window.
bool MainWindow::compareWithFile(const QString& path, int backupSlot)
{
    MatrixImage image{};
    QString source = QFileInfo(path).fileName();
    QString error;
    if (path.endsWith(QLatin1String(BackupArchive::kExtension), Qt::CaseInsensitive)) {
        UnitBackup backup;
        if (BackupArchive::read(path, backup, &error)) {
            // The error is preset and is cleared only when a choice with the wanted slot is found;
            // a failed read keeps the reader's own error text.
            error = QStringLiteral("%1 holds no such settings.").arg(QDir::toNativeSeparators(path));
            for (const UnitBackup::Choice& c : backup.choices()) {
                if (c.slot == backupSlot) {
                    image = *c.image;
                    source += QStringLiteral(", ") + c.text;
                    error.clear();
                }
            }
        }
    } else {
        const PresetFile::ReadResult read = PresetFile::readFile(path, image);
        if (!read.ok()) {
            // A wrong size gets its own message giving the 1600-byte size; every other failure
            // uses the reader's text.
            error = read.status == PresetFile::Status::WrongSize
                        ? QStringLiteral("%1 is not a preset file: a preset file holds exactly 1600 bytes.")
                              .arg(QDir::toNativeSeparators(path))
                        : read.error;
        }
    }
    if (!error.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Compare with"), error);
        return false;
    }
    CompareWindow* window = compareWindow();
    // The source label is the file name, with ", " and the choice text added for a backup.
    window->compareWith(source, DecodeImageParameters(image));
    window->show();
    window->raise();
    return true;
}

// Shows and raises the window whether or not the comparison succeeded; only the return value tells
// which.
bool MainWindow::compareWithUnit(int program)
{
    CompareWindow* window = compareWindow();
    const bool done = window->compareWithUnit(program);
    window->show();
    window->raise();
    return done;
}

// Compares the editor with the running settings (program 0). It returns false when the unit is not
// connected or the comparison fails, and true otherwise, whether or not the unit agrees.
bool MainWindow::verifyWithUnit()
{
    if (!unitConnectedForBackup())
        return false;
    CompareWindow* window = compareWindow();
    if (!window->compareWithUnit(0)) {
        window->show();
        return false;
    }
    const ParameterComparison& c = window->comparison();
    if (c.equal()) {
        // On agreement the window is hidden and only the status check is shown.
        window->hide();
        showUnitCheck(QStringLiteral("Unit agrees"), true);
        return true;
    }
    // Unequal with no listed differences is reported as a configuration mismatch. Otherwise the
    // count is shown: n = 1 gives "Unit disagrees: 1 difference", and n = 3 gives "Unit disagrees:
    // 3 differences".
    const int n = int(c.differences.size());
    showUnitCheck(n == 0 ? QStringLiteral("Unit disagrees: configuration")
                         : QStringLiteral("Unit disagrees: %1 %2").arg(n).arg(n == 1 ? "difference" : "differences"),
                  false);
    window->show();
    window->raise();
    return true;
}
