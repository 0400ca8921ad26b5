#include "cli/CliFiles.h"

#include "model/PresetCheck.h"
#include "programs/PresetFile.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace CliFiles {

namespace {
// A preset has 1600 bytes and a JSON preset about 300 kB; more than this from standard input is
// not one of them, and is not read on.
constexpr qint64 kMostInput = 16 * 1024 * 1024;

// Up to `most` bytes of standard input, to its end: a pipe hands its data over in pieces (64 KiB at
// a time, or as the writer wrote it), so one read is not enough.
bool readStdin(QByteArray& bytes, qint64 most, QString& error)
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        error = QStringLiteral("standard input cannot be read: %1").arg(in.errorString());
        return false;
    }
    bytes.clear();
    while (bytes.size() < most) {
        const QByteArray piece = in.read(most - bytes.size());
        if (piece.isEmpty())
            break; // the end, or an error
        bytes += piece;
    }
    if (in.error() != QFileDevice::NoError) {
        error = QStringLiteral("standard input cannot be read: %1").arg(in.errorString());
        return false;
    }
    return true;
}

} // namespace

bool isStdio(const QString& path)
{
    return path == QLatin1String("-");
}

QString inputName(const QString& path)
{
    return isStdio(path) ? QStringLiteral("standard input") : path;
}

QString outputName(const QString& path)
{
    return isStdio(path) ? QStringLiteral("standard output") : path;
}

bool readPreset(const QString& path, MatrixImage& image, QString& error)
{
    if (!isStdio(path)) {
        const PresetFile::ReadResult result = PresetFile::readFile(path, image);
        if (result.ok())
            return true;
        error = result.status == PresetFile::Status::WrongSize ? QStringLiteral("%1: %2").arg(path, result.error)
                                                               : result.error;
        return false;
    }
    QByteArray bytes;
    if (!readStdin(bytes, kMatrixImageSize + 1, error))
        return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const PresetFile::ReadResult result = PresetFile::read(&buffer, image);
    if (!result.ok())
        error = QStringLiteral("standard input: %1").arg(result.error);
    return result.ok();
}

bool writeAll(const QString& path, const QByteArray& bytes, QString& error)
{
    if (isStdio(path)) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
            error = QStringLiteral("standard output cannot be written: %1").arg(out.errorString());
            return false;
        }
        return true;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool writePreset(const QString& path, const MatrixImage& image, QString& error)
{
    if (isStdio(path))
        return writeAll(path, QByteArray(reinterpret_cast<const char*>(image.data()), kMatrixImageSize), error);
    return PresetFile::writeFile(path, image, &error);
}

bool readAll(const QString& path, QByteArray& bytes, QString& error)
{
    if (isStdio(path)) {
        if (!readStdin(bytes, kMostInput + 1, error))
            return false;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1 cannot be read: %2").arg(path, file.errorString());
            return false;
        }
        bytes = file.read(kMostInput + 1);
    }
    if (bytes.size() > kMostInput) {
        error = QStringLiteral("%1 is larger than %2 MB").arg(inputName(path)).arg(kMostInput / (1024 * 1024));
        return false;
    }
    return true;
}

int warnAboutValues(const QString& path, const MatrixImage& image, QTextStream& err)
{
    const QStringList problems = PresetImageProblems(image);
    for (const QString& p : problems)
        err << "tolvan16ctl: warning: " << inputName(path) << ": " << p << '\n';
    err.flush();
    return int(problems.size());
}

} // namespace CliFiles
