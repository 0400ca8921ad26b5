#pragma once
#include <QString>

class QFileDevice;

// Pushes what was written to an open file out of the system's caches onto the disk (fsync), so
// that a file that is about to replace another one holds its data before the replacement
// happens. A disk that fills up only now (delayed allocation, network file systems) fails here.
class DiskSync {
public:
    // False with `error` set when the system reports a failure.
    static bool toDisk(QFileDevice& file, QString* error);

    // A file that would grow past the process's file size limit ends the process (SIGXFSZ)
    // before a save can say what failed. Called once at start-up: the write then fails with
    // "File too large" like a full disk and is reported as one.
    static void reportFileSizeLimitAsWriteError();
};
