#pragma once
#include "model/MatrixImage.h"

#include <QByteArray>
#include <QString>
#include <QTextStream>

// The files tolvan16ctl reads and writes, where "-" stands for standard input or output. Every
// failure leaves a one-line message naming the file ("standard input" for "-").
namespace CliFiles {

bool isStdio(const QString& path);
// A named pipe (a link to one, as /dev/fd/N of a shell's <(...), counts).
bool isNamedPipe(const QString& path);
// "standard input" / "standard output" for "-", else the path.
QString inputName(const QString& path);
QString outputName(const QString& path);

// A preset of exactly 1600 bytes from a file, a named pipe (a shell's <(...)) or standard input,
// each read once; a pipe that no program writes to is refused at once. False with `error` set.
bool readPreset(const QString& path, MatrixImage& image, QString& error);
// readPreset, then the preset's values outside their ranges warned about on err
// (warnAboutValues): how a command reads the preset it is given.
bool readPresetAndWarn(const QString& path, MatrixImage& image, QString& error, QTextStream& err);
// Through a temporary file replacing the target once complete, or to standard output.
bool writePreset(const QString& path, const MatrixImage& image, QString& error);
// Any file's bytes, a named pipe's or standard input's, for the formats that are read whole (JSON).
bool readAll(const QString& path, QByteArray& bytes, QString& error);
// Bytes to a file (through the safe-save path, SaveFileSafely) or to standard output.
bool writeAll(const QString& path, const QByteArray& bytes, QString& error);

// The values of a preset outside their ranges (see PresetImageProblems) as warning lines on err
// naming `path`: one line per kind of value (the same value of every channel or band together,
// naming the first), ten kinds at most, then how many more values there are. Returns how many
// values there were.
int warnAboutValues(const QString& path, const MatrixImage& image, QTextStream& err);

} // namespace CliFiles
