/*
 * Names, finds, writes and removes the files that hold a restore's staging slot content.
 * candidates builds each slot's file names under the bases, beside the backup first and then in
 * the data folder. pending reads the first of these files that exists, keep writes to the first
 * location that accepts the file, and done deletes the file recorded in the entry. Only the backup
 * path and the unit address are held between calls.
 */
#include "programs/RestoreRecovery.h"

#include "programs/PresetFile.h"
#include "programs/ProgramName.h"
#include "programs/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString dataFolder()
{
    // The folder is GenericDataLocation plus TOLVAN16/recovery; it is created only when keep
    // writes there.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("TOLVAN16/recovery"));
}

} // namespace

QString RestoreRecovery::Entry::name() const
{
    return ProgramName::fromImageBytes(image.data()).trimmed();
}

RestoreRecovery::RestoreRecovery(const QString& backupPath, int address) : m_backupPath(backupPath), m_address(address)
{
}

QStringList RestoreRecovery::bases() const
{
    // A standard-input backup has no folder of its own, so only the data folder is used.
    if (m_backupPath.isEmpty())
        return {QDir(dataFolder()).filePath(QStringLiteral("standard-input"))};
    return {m_backupPath, QDir(dataFolder()).filePath(QFileInfo(m_backupPath).fileName())};
}

QStringList RestoreRecovery::candidates(int slot, bool empty) const
{
    QStringList out;
    for (const QString& base : bases())
        out << QStringLiteral("%1.recovery-unit%2-slot%3%4")
                   .arg(base)
                   .arg(m_address)
                   .arg(slot)
                   .arg(empty ? QStringLiteral(".empty") : QString::fromLatin1(PresetFile::kExtension));
    return out;
}

std::optional<RestoreRecovery::Entry> RestoreRecovery::pending(QString* error) const
{
    for (int slot = 1; slot <= 16; ++slot) {
        // Per slot, the preset variant is looked at before the empty marker, each beside the
        // backup before the data folder; the first file that exists decides.
        for (bool empty : {false, true}) {
            for (const QString& path : candidates(slot, empty)) {
                if (!QFileInfo::exists(path))
                    continue;
                Entry e;
                e.slot = slot;
                e.wasEmpty = empty;
                e.path = path;
                if (!empty) {
                    const PresetFile::ReadResult r = PresetFile::readFile(path, e.image);
                    if (!r.ok()) {
                        if (error)
                            *error = QStringLiteral("%1 keeps program %2 of an interrupted restore but cannot be "
                                                    "read: %3")
                                         .arg(QDir::toNativeSeparators(path))
                                         .arg(slot)
                                         .arg(r.error);
                        // An unreadable file stops the scan with nullopt; only `error` tells this
                        // apart from nothing being due.
                        return std::nullopt;
                    }
                }
                return e;
            }
        }
    }
    return std::nullopt;
}

bool RestoreRecovery::keep(Entry& entry, QString* error)
{
    QStringList why;
    for (const QString& path : candidates(entry.slot, entry.wasEmpty)) {
        // The result of mkpath is not checked; a folder that could not be made shows up as the
        // save's error instead.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString e;
        const bool saved =
            entry.wasEmpty
                ? SaveFileSafely(path,
                                 QStringLiteral("Program %1 of the unit at address %2 was empty before a restore "
                                                "wrote through it; it is to be deleted.\n")
                                     .arg(entry.slot)
                                     .arg(m_address)
                                     .toUtf8(),
                                 &e)
                : PresetFile::writeFile(path, entry.image, &e);
        if (saved) {
            entry.path = path;
            return true;
        }
        why << e;
    }
    if (error)
        *error = why.join(QLatin1Char(' '));
    return false;
}

bool RestoreRecovery::done(const Entry& entry, QString* error)
{
    // Nothing kept, or a file already gone, counts as done.
    if (entry.path.isEmpty() || !QFileInfo::exists(entry.path))
        return true;
    QFile file(entry.path);
    if (file.remove())
        return true;
    if (error)
        *error =
            QStringLiteral("%1 cannot be removed: %2").arg(QDir::toNativeSeparators(entry.path), file.errorString());
    return false;
}
