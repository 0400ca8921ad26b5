#pragma once
#include "model/MatrixImage.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;
class QPainter;

// A printable account of a preset: the configuration, the program name, every input's gain, the
// matrix as a table, and per output its gain, polarity, delay, crossover, five bands and dynamics,
// each as the editor shows it (the texts of PresetJson, so the report says what `tolvan16ctl
// show` says, units as printed), with the output's response curve drawn and what the curve leaves
// out said beneath it. As a PDF (Qt's PDF writer, A4 landscape, the overview on the first page and a
// page per output, every page with the source's name and its page number) or as one
// self-contained HTML file.
// Drawing text needs a QGuiApplication (the offscreen platform will do). GUI thread only.
namespace SettingsReport {

// `source` says where the settings came from (a file name, "unit 7"); it heads the report.
// `curveSource(output)` gives an <img> source for the output's curve.
QString html(const MatrixImage& image, const QString& source, const std::function<QString(int)>& curveSource);

// The response curve of `output` (1..16) with its frequency and level grid.
QImage curveImage(const MatrixImage& image, int output, QSize size = QSize(960, 320));

// The report as PDF or HTML, whole, in memory: the callers save it through the one safe-save path
// (SaveFileSafely), so that a failed save leaves an older report as it was. False with `error` set.
enum class Format { Pdf, Html };
bool render(Format format, const MatrixImage& image, const QString& source, QByteArray& bytes, QString& error);
// The format a file name asks for by its suffix (.pdf, .html or .htm); none for any other.
std::optional<Format> formatOf(const QString& path);
// The same to a device.
bool writePdf(QIODevice* device, const MatrixImage& image, const QString& source, QString& error);
bool writeHtml(QIODevice* device, const MatrixImage& image, const QString& source, QString& error);

// The PDF's pages, painted one after another on `painter` (a page of `pageSize` device pixels at
// 96 dpi): the overview, then a page per output, each page with a footer naming `source` and the
// page's number of the whole ("Settings report: hall.T16 · page 3 of 17"). `newPage` starts the
// next page (false: stop). Returns the number of pages painted.
int paintPages(QPainter& painter, QSizeF pageSize, const MatrixImage& image, const QString& source,
               const std::function<bool()>& newPage);
QString footerText(const QString& source, int page, int pages);

// A value's text with its unit as printed: a space before the unit, kHz and µs ("10.1KHz" ->
// "10.1 kHz", "3.0dB" -> "3.0 dB", "20.0us" -> "20.0 µs"). `tolvan16ctl show` keeps the editor's
// own spelling.
QString printedUnits(const QString& text);

// The outputs the report shows a page for: those of the image's configuration (all 16 when the
// configuration code is not one of 3..11).
int outputCount(const MatrixImage& image);
int inputCount(const MatrixImage& image);

} // namespace SettingsReport
