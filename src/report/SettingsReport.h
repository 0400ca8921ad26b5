#pragma once
#include "model/MatrixImage.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class QIODevice;

// A printable account of a preset: the configuration, the program name, every input's gain, the
// matrix as a table, and per output its gain, polarity, delay, crossover, five bands and dynamics,
// each as the editor shows it (the texts of PresetJson, so the report says what `tolvan16ctl
// show` says), with the output's response curve drawn. As a PDF (Qt's PDF writer, A4 landscape,
// the overview on the first page and a page per output) or as one self-contained HTML file.
// Drawing text needs a QGuiApplication (the offscreen platform will do). GUI thread only.
namespace SettingsReport {

// `source` says where the settings came from (a file name, "unit 7"); it heads the report.
// `curveSource(output)` gives an <img> source for the output's curve.
QString html(const MatrixImage& image, const QString& source, const std::function<QString(int)>& curveSource);

// The response curve of `output` (1..16) with its frequency and level grid.
QImage curveImage(const MatrixImage& image, int output, QSize size = QSize(960, 320));

// Writes `path` as PDF or HTML by its suffix (.pdf, .html or .htm); the file is replaced only
// once complete. False with `error` set (an unknown suffix, a file that cannot be written).
bool write(const QString& path, const MatrixImage& image, const QString& source, QString& error);
// The same to a device (`pdf`: PDF, else HTML).
bool writePdf(QIODevice* device, const MatrixImage& image, const QString& source, QString& error);
bool writeHtml(QIODevice* device, const MatrixImage& image, const QString& source, QString& error);

// The outputs the report shows a page for: those of the image's configuration (all 16 when the
// configuration code is not one of 3..11).
int outputCount(const MatrixImage& image);
int inputCount(const MatrixImage& image);

} // namespace SettingsReport
