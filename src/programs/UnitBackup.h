#pragma once
#include "model/DeviceModel.h"
#include "model/MatrixImage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>

// Everything one unit holds: its running settings and its 16 program slots, as read from it,
// with where and when they were read. Written to and read from a backup file (.t16b) by
// BackupArchive.
struct UnitBackup {
    static constexpr int kSlots = 16;

    enum class SlotState {
        InUse,   // the slot holds a program, and `image` is what was read of it
        Empty,   // the slot holds no program
        NotRead, // the slot could not be read
    };
    struct Slot {
        SlotState state = SlotState::NotRead;
        QString name;        // the 12-character stored name (InUse only)
        MatrixImage image{}; // InUse only
    };

    DeviceModel model = DeviceModel::fromCode(11);
    int address = 1;
    QDateTime date;
    QString toolVersion;
    bool runningRead = false;
    MatrixImage running{};
    std::array<Slot, kSlots + 1> programSlots{}; // [1..16]; [0] unused

    // The slots in that state, ascending.
    QList<int> slotsWith(SlotState state) const;
    QList<int> slotsInUse() const { return slotsWith(SlotState::InUse); }
    QList<int> slotsNotRead() const { return slotsWith(SlotState::NotRead); }
    // Complete: the running settings and every slot were read.
    bool complete() const { return runningRead && slotsNotRead().isEmpty(); }

    static QString stateText(SlotState state);

    // What can be opened or compared out of the backup, for a choice: "Running settings" (when
    // read) and "Program N · NAME" for each slot in use, with slot 0 for the running settings.
    struct Choice {
        int slot = 0;
        QString text;
        const MatrixImage* image = nullptr;
    };
    QList<Choice> choices() const;
};

// The backup file: one zip archive holding running.T16, programs/NN.T16 for each slot in use and
// manifest.json (see docs/backup-format.md). Reading checks everything: a damaged, incomplete or
// newer file is refused with a message naming what is wrong.
class BackupArchive {
public:
    static constexpr int kFormatVersion = 1;
    static constexpr const char kExtension[] = ".t16b";

    // The archive's bytes.
    static QByteArray encode(const UnitBackup& backup);
    // Written through a temporary file that replaces `path` only once complete and on the disk.
    static bool write(const QString& path, const UnitBackup& backup, QString* error);
    // Where a backup just read from a unit is saved: `path` when it is complete, else
    // "NAME.partial.t16b" beside it, so that an incomplete backup never replaces a file.
    static QString savePath(const QString& path, const UnitBackup& backup);

    // False with `error` set when anything is wrong: not a zip archive, no or a bad manifest, a
    // format from a newer version, a configuration outside 3..11, a file missing, of the wrong
    // size or with the wrong checksum.
    static bool decode(const QByteArray& bytes, UnitBackup& backup, QString* error);
    static bool read(const QString& path, UnitBackup& backup, QString* error);
    // `path` ending in ":N" (N = 1..16) names program N inside a backup; the path part must exist.
    static bool splitProgramPath(const QString& text, QString& path, int& program);
};
