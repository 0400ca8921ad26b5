#pragma once
#include <QByteArray>
#include <QString>

// Writes `bytes` through a temporary file in the target's folder that replaces `path` only once
// it is complete and on the disk (QSaveFile, synced before the rename). Every step is checked
// (create, write, flush, sync, replace): a failed save, a full disk included, leaves an existing
// file byte for byte as it was and no temporary file behind. A named pipe, a device or a folder
// of that name is refused before anything is written. False with `error` set (naming the file
// and what failed) on failure. Every file the programs save goes this way: presets, backups,
// reports, line traces saved from the monitor.
bool SaveFileSafely(const QString& path, const QByteArray& bytes, QString* error);

// Whether SaveFileSafely could create `path` now: its folder takes a new file and `path` is not a
// folder. Checked before long work whose result goes there. False with `error` set.
bool CanSaveFile(const QString& path, QString* error);
