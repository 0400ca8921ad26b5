#pragma once
#include "model/MatrixImage.h"

#include <QString>
#include <QStringList>
#include <optional>

// What a restore's staging slot held before the running settings travelled through it, kept on
// the disk until the slot holds what it should again. An interruption that ends the program
// itself (a kill, a power cut, a pulled cable) then loses nothing: the next restore of the same
// backup to the same unit finds the file and finishes the put-back before anything else.
//
// The file sits beside the backup, "hall.t16b.recovery-unit7-slot1.T16", or, when the backup's
// folder cannot be written, in the user's data folder (".../TOLVAN16/recovery/"). A slot that was
// in use is kept as a preset file holding its program with its name (bytes 0..11), which
// `tolvan16ctl push FILE --program N` also puts back by hand; a slot that was empty is kept as
// "...slotN.empty", one line of text saying so. The file exists exactly while a put-back is due.
// Plain file handling; no windows, no line.
class RestoreRecovery {
public:
    struct Entry {
        int slot = 0;
        bool wasEmpty = false;
        MatrixImage image{};  // the slot's own program, name included (when it was in use)
        QString path;         // the file that keeps it (empty: kept in memory only)
        QString name() const; // the program's 12-character name, trimmed
    };

    // `backupPath`: the backup being restored to the unit at `address`; an empty path (a backup
    // from standard input) keeps the files in the data folder under "standard-input".
    RestoreRecovery(const QString& backupPath, int address);

    // A put-back left by an earlier restore of this backup to this unit, the lowest slot first;
    // nullopt when none is due. A file that is there but cannot be read sets `error`.
    std::optional<Entry> pending(QString* error) const;
    // Keeps `entry` (its slot's content before anything is written to it) on the disk and sets
    // entry.path. False with `error` set when no folder takes it.
    bool keep(Entry& entry, QString* error);
    // The put-back of `entry` is done: its file goes.
    bool done(const Entry& entry, QString* error);

    // The files this recovery looks at for `slot`, beside the backup and in the data folder.
    QStringList candidates(int slot, bool empty) const;
    int address() const { return m_address; }

private:
    QStringList bases() const;

    QString m_backupPath;
    int m_address;
};
