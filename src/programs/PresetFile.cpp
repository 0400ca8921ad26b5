/*
 * Reads and writes preset files, each holding one MatrixImage of exactly kMatrixImageSize bytes.
 * readFile checks what kind of entry the path is with std::filesystem before anything opens it,
 * then passes the opened QFile to read, which takes the bytes from any readable device. writeFile
 * passes the image bytes to SaveFileSafely. withDefaultExtension gives the save dialogs' rule for
 * adding the extension.
 */
#include "programs/PresetFile.h"

#include "programs/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <filesystem>

QString PresetFile::mainWindowFilter()
{
    return QStringLiteral("*.T16(tolvan 16) (*.T16)");
}

QString PresetFile::memoryWindowFilter()
{
    return QStringLiteral("*.T16(TOLVAN 16) (*.T16)");
}

PresetFile::ReadResult PresetFile::read(QIODevice* device, MatrixImage& image)
{
    ReadResult result;
    if (!device || !device->isReadable()) {
        result.error = QStringLiteral("The file is not open for reading.");
        return result;
    }
    // One byte more than an image tells a file that is too long from one that fits.
    constexpr qint64 kProbe = kMatrixImageSize + 1;
    // The buffer starts zero-filled and is filled in a loop, because QIODevice::read may return
    // fewer bytes than asked for.
    QByteArray bytes(int(kProbe), '\0');
    qint64 total = 0;
    // The loop stops at kProbe bytes or at end of data (read returns 0). A 1600-byte file reads
    // 1600 bytes, then gets 0, so total is 1600; a 5000-byte file stops at 1601, which gives the
    // "longer than" message.
    while (total < kProbe) {
        const qint64 n = device->read(bytes.data() + total, kProbe - total);
        // A negative count is a device error; status stays ReadError, its default.
        if (n < 0) {
            result.error = device->errorString();
            return result;
        }
        if (n == 0)
            break;
        total += n;
    }
    // Both a short file and a long file become WrongSize, and `image` has not been touched yet.
    if (total != kMatrixImageSize) {
        result.status = Status::WrongSize;
        result.error = total > kMatrixImageSize
                           ? QStringLiteral("The file is longer than %1 bytes.").arg(kMatrixImageSize)
                           : QStringLiteral("The file holds %1 bytes, not %2.").arg(total).arg(kMatrixImageSize);
        return result;
    }
    // The copy runs only after the size check, so a refused source leaves `image` as it was.
    for (int i = 0; i < kMatrixImageSize; ++i)
        image[std::size_t(i)] = std::uint8_t(bytes[i]);
    result.status = Status::Ok;
    return result;
}

namespace {
// Why `path` cannot be a preset file without opening it, or an empty text when it may be one. A
// named pipe would block the open until some other process writes to it, a device may never end.
QString notAPresetReason(const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code overload does not throw. fs::status follows symbolic links, so a link to a
    // regular file reports regular.
    const fs::file_status st = fs::status(fs::path(QFile::encodeName(path).toStdString()), ec);
    switch (st.type()) {
    case fs::file_type::regular:
    case fs::file_type::not_found:
    case fs::file_type::none:
    case fs::file_type::unknown: return {}; // a missing or unreadable entry is reported by the open itself
    case fs::file_type::directory: return QStringLiteral("a folder");
    case fs::file_type::fifo: return QStringLiteral("a named pipe");
    case fs::file_type::block:
    case fs::file_type::character: return QStringLiteral("a device");
    case fs::file_type::socket: return QStringLiteral("a socket");
    default: return QStringLiteral("not a regular file");
    }
}
} // namespace

PresetFile::ReadResult PresetFile::readFile(const QString& path, MatrixImage& image)
{
    if (const QString reason = notAPresetReason(path); !reason.isEmpty()) {
        ReadResult result;
        // Status is left at its ReadError default, so callers treat this refusal like an
        // unreadable file.
        result.error = QStringLiteral("%1 is %2, not a preset file.").arg(QDir::toNativeSeparators(path), reason);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        result.error =
            QStringLiteral("%1 cannot be opened: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return result;
    }
    ReadResult result = read(&file, image);
    // Only ReadError messages get the path in front; WrongSize texts are kept as read wrote them.
    if (result.status == Status::ReadError)
        result.error = QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), result.error);
    return result;
}

bool PresetFile::write(QIODevice* device, const MatrixImage& image, QString* error)
{
    if (!device || !device->isWritable()) {
        if (error)
            *error = QStringLiteral("The file is not open for writing.");
        return false;
    }
    // One write call; a short count is a failure, with the device's error text.
    const qint64 n = device->write(reinterpret_cast<const char*>(image.data()), kMatrixImageSize);
    if (n != kMatrixImageSize) {
        if (error)
            *error = device->errorString();
        return false;
    }
    return true;
}

bool PresetFile::writeFile(const QString& path, const MatrixImage& image, QString* error)
{
    return SaveFileSafely(path, QByteArray(reinterpret_cast<const char*>(image.data()), kMatrixImageSize), error);
}

QString PresetFile::withDefaultExtension(const QString& path)
{
    // fileName is empty for a path that ends in a separator, and such a path is returned
    // unchanged.
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty())
        return path;
    // "a." becomes "a.T16", not "a..T16". "a" becomes "a.T16". "a.bin" and ".x" already contain a
    // dot and are kept as they are.
    if (name.endsWith(QLatin1Char('.')))
        return path + QStringLiteral("T16");
    if (!name.contains(QLatin1Char('.')))
        return path + QLatin1String(kExtension);
    return path;
}
