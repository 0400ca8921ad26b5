#include "programs/SafeSave.h"

#include "platform/DiskSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <filesystem>

namespace {
// What `path` is when it is there and not a regular file (a link is followed); empty otherwise.
QString notAFile(const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    switch (fs::status(fs::path(QFile::encodeName(path).toStdString()), ec).type()) {
    case fs::file_type::directory: return QStringLiteral("a folder");
    case fs::file_type::fifo: return QStringLiteral("a named pipe");
    case fs::file_type::block:
    case fs::file_type::character: return QStringLiteral("a device");
    case fs::file_type::socket: return QStringLiteral("a socket");
    default: return {};
    }
}
} // namespace

bool SaveFileSafely(const QString& path, const QByteArray& bytes, QString* error)
{
    const QString shown = QDir::toNativeSeparators(path);
    auto fail = [&](const QString& what, const QString& reason) {
        if (error) {
            *error = QStringLiteral("%1 %2: %3.").arg(shown, what, reason);
            if (QFileInfo::exists(path))
                *error += QStringLiteral(" The file was left as it was.");
        }
        return false; // QSaveFile removes its temporary file unless it was committed
    };
    // A save replaces the file whole, by a new file under its name: a named pipe, a device or a
    // folder of that name would be replaced, not written to.
    if (const QString kind = notAFile(path); !kind.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 is %2, not a file: it cannot be saved to.").arg(shown, kind);
        return false;
    }
    QSaveFile file(path);
    // Never fall back to writing the target in place: a failure must leave it untouched.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a full disk fails the write that meets it; a buffered file would only
    // meet it in the flush inside commit(), which does not report it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(QStringLiteral("cannot be created"), file.errorString());
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // A short write (the disk filled up part way) is followed by one that says why.
        const qint64 n = file.write(data, left);
        if (n <= 0)
            return fail(QStringLiteral("cannot be written"), file.errorString());
        data += n;
        left -= n;
    }
    if (!file.flush())
        return fail(QStringLiteral("cannot be written"), file.errorString());
    QString syncError;
    // The data are on the disk before the new file takes the old one's name.
    if (!DiskSync::toDisk(file, &syncError))
        return fail(QStringLiteral("cannot be written to the disk"), syncError);
    if (!file.commit())
        return fail(QStringLiteral("cannot replace the file of that name"), file.errorString());
    return true;
}

bool CanSaveFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (info.isDir()) {
        if (error)
            *error = QStringLiteral("%1 cannot be created: it is a folder.").arg(shown);
        return false;
    }
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.tolvan16-XXXXXX"));
    if (!probe.open()) {
        if (error)
            *error = QStringLiteral("%1 cannot be created: %2.").arg(shown, probe.errorString());
        return false;
    }
    return true;
}
