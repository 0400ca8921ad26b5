#include "cli/CliFiles.h"

#include "cli/StandardOutput.h"
#include "model/PresetCheck.h"
#include "programs/PresetFile.h"
#include "programs/SafeSave.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace CliFiles {

namespace {
// A preset has 1600 bytes and a JSON preset about 300 kB; more than this from standard input is
// not one of them, and is not read on.
constexpr qint64 kMostInput = 16 * 1024 * 1024;
// A broken preset may hold a thousand bad values: the warnings name ten kinds of value at most.
constexpr qsizetype kMostWarningLines = 10;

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

bool namedPipe(const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    return fs::status(fs::path(QFile::encodeName(path).toStdString()), ec).type() == fs::file_type::fifo;
}

// Up to `most` bytes of a named pipe (a shell's <(...) too), to its end. Opened without waiting:
// a pipe no program has opened for writing is refused, where a plain open would wait for one
// forever.
bool readPipe(const QString& path, QByteArray& bytes, qint64 most, QString& error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = QStringLiteral("%1 cannot be opened: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    bytes.clear();
    bool writerSeen = false;
    char piece[65536];
    while (bytes.size() < most) {
        const ssize_t n = ::read(fd, piece, std::size_t(std::min<qint64>(qint64(sizeof piece), most - bytes.size())));
        if (n > 0) {
            bytes.append(piece, n);
            writerSeen = true;
        } else if (n == 0) {
            break; // the writer closed it, or none ever opened it
        } else if (errno == EAGAIN && !writerSeen) {
            // A writer holds it and has not written yet: wait for its data from now on.
            writerSeen = true;
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        } else if (errno != EINTR && errno != EAGAIN) {
            error = QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    if (bytes.isEmpty() && !writerSeen) {
        error = QStringLiteral("%1 is a named pipe that no program writes to").arg(path);
        return false;
    }
    return true;
}

} // namespace

bool isNamedPipe(const QString& path)
{
    return namedPipe(path);
}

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
    // A pipe is read once, to its end, like standard input.
    const bool pipe = !isStdio(path) && isNamedPipe(path);
    if (!isStdio(path) && !pipe) {
        const PresetFile::ReadResult result = PresetFile::readFile(path, image);
        if (result.ok())
            return true;
        error = result.status == PresetFile::Status::WrongSize ? QStringLiteral("%1: %2").arg(path, result.error)
                                                               : result.error;
        return false;
    }
    QByteArray bytes;
    if (pipe ? !readPipe(path, bytes, kMatrixImageSize + 1, error) : !readStdin(bytes, kMatrixImageSize + 1, error))
        return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const PresetFile::ReadResult result = PresetFile::read(&buffer, image);
    if (!result.ok())
        error = QStringLiteral("%1: %2").arg(inputName(path), result.error);
    return result.ok();
}

bool readPresetAndWarn(const QString& path, MatrixImage& image, QString& error, QTextStream& err)
{
    if (!readPreset(path, image, error))
        return false;
    warnAboutValues(path, image, err);
    return true;
}

bool writeAll(const QString& path, const QByteArray& bytes, QString& error)
{
    if (isStdio(path)) {
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
            error = QStringLiteral("standard output cannot be written: %1").arg(out.errorString());
            StandardOutput::failureReported();
            return false;
        }
        return true;
    }
    return SaveFileSafely(path, bytes, &error);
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
    } else if (isNamedPipe(path)) {
        if (!readPipe(path, bytes, kMostInput + 1, error))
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
    // One line per kind of value (the same value of every channel, band or crosspoint), in the
    // order of the first of each kind; a kind of several values names its first.
    static const QRegularExpression index(QStringLiteral("\\[\\d+\\]"));
    QStringList kinds;
    QHash<QString, QStringList> byKind;
    for (const QString& p : problems) {
        const QString kind = p.section(QLatin1Char(':'), 0, 0).replace(index, QStringLiteral("[]"));
        if (!byKind.contains(kind))
            kinds << kind;
        byKind[kind] << p;
    }
    const QString prefix = QStringLiteral("tolvan16ctl: warning: ") + inputName(path) + QStringLiteral(": ");
    qsizetype shown = 0;
    for (const QString& kind : kinds) {
        if (shown == kMostWarningLines) {
            qsizetype rest = 0;
            for (qsizetype k = shown; k < kinds.size(); ++k)
                rest += byKind.value(kinds[k]).size();
            err << prefix << rest << (rest == 1 ? " more value" : " more values") << " out of range\n";
            break;
        }
        const QStringList& all = byKind.value(kind);
        if (all.size() == 1)
            err << prefix << all.first() << '\n';
        else
            err << prefix << all.size() << " values of " << kind << " out of range, the first " << all.first() << '\n';
        ++shown;
    }
    err.flush();
    return int(problems.size());
}

} // namespace CliFiles
