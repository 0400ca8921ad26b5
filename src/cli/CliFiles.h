#pragma once
#include "model/MatrixImage.h"

#include <QByteArray>
#include <QString>
#include <QTextStream>

// The files tolvan16ctl reads and writes, where "-" stands for standard input or output. Every
// failure leaves a one-line message naming the file ("standard input" for "-").
namespace CliFiles {

bool isStdio(const QString& path);
// "standard input" / "standard output" for "-", else the path.
QString inputName(const QString& path);
QString outputName(const QString& path);

// A preset of exactly 1600 bytes from a file or standard input. False with `error` set.
bool readPreset(const QString& path, MatrixImage& image, QString& error);
// Through a temporary file replacing the target once complete, or to standard output.
bool writePreset(const QString& path, const MatrixImage& image, QString& error);
// Any file's bytes, or standard input's, for the formats that are read whole (JSON).
bool readAll(const QString& path, QByteArray& bytes, QString& error);
// Bytes to a file (through a temporary file) or to standard output.
bool writeAll(const QString& path, const QByteArray& bytes, QString& error);

// The values of a preset outside their ranges (see PresetImageProblems), each as a warning line
// on err naming `path`. Returns how many there were.
int warnAboutValues(const QString& path, const MatrixImage& image, QTextStream& err);

} // namespace CliFiles
