/*
 * Turns a matrix image into a report through PresetJson's view of it. html builds the whole page
 * as one string and gets each curve's img source from its caller. writeHtml embeds every curve
 * inline as a base64 PNG. paintPages registers the curves from curveImage as document resources
 * before setHtml, so the layout can find them, then paints the laid-out document one page at a
 * time with a footer. render writes either format into memory and checks a PDF's framing before
 * reporting success.
 */
#include "report/SettingsReport.h"

#include "editor/ResponseCurve.h"
#include "model/DeviceModel.h"
#include "model/MatrixImageCodec.h"
#include "model/PresetJson.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

#include <cmath>

namespace SettingsReport {

namespace {

QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

// Reads the "text" member of a coded value. It is empty when the value is not an object or has no
// text.
QString text(const QJsonValue& coded)
{
    return coded.toObject().value(QStringLiteral("text")).toString();
}

// Reads the "muted" member of a level. It is false when the member is absent.
bool muted(const QJsonValue& level)
{
    return level.toObject().value(QStringLiteral("muted")).toBool();
}

// One value cell, named by the value's path in PresetJson so that it can be found again; its units
// as a printed page writes them.
QString cell(const QString& path, const QString& value)
{
    // Converts the value's units, then HTML-escapes it. For example, ("name", "3.0dB") gives <td
    // id="name">3.0 dB</td>.
    return QStringLiteral("<td id=\"%1\">%2</td>").arg(path, esc(printedUnits(value)));
}

QString levelText(const QJsonValue& level, const QString& mark)
{
    // Appends the mark only when the level is muted. For example, "-6.0dB" muted with " M" gives
    // "-6.0dB M".
    return text(level) + (muted(level) ? mark : QString());
}

const QString kResponseNote =
    QStringLiteral("The curve shows the crossover filters and the five PEQ bands. It leaves out the output gain, "
                   "the delay and the polarity.");

// The stylesheet placed in the head of every report. The matrix table gets smaller type and
// tighter padding than the other tables.
const char kStyle[] = R"(
body { font-family: "DejaVu Sans", sans-serif; font-size: 9pt; color: #000; }
h1 { font-size: 15pt; margin-bottom: 2px; }
h2 { font-size: 12pt; margin-top: 4px; margin-bottom: 4px; }
h3 { font-size: 10pt; margin-top: 8px; margin-bottom: 2px; }
table { border-collapse: collapse; }
th { background-color: #e4e8ee; font-weight: bold; text-align: left; }
td, th { padding: 2px 5px; }
.matrix td, .matrix th { font-size: 7pt; padding: 1px 3px; text-align: right; }
.note { color: #444; font-size: 8pt; }
)";

} // namespace

QString printedUnits(const QString& text)
{
    // A number and its unit as the editor writes them ("10.1KHz", "3.0dB", "20.0us").
    static const QRegularExpression unit(QStringLiteral("(\\d)(KHz|Hz|dB|ms|us|ft|m)(?![A-Za-z])"));
    QString printed;
    qsizetype from = 0;
    for (auto it = unit.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString u = m.captured(2);
        // Copies the text up to the unit, then a space, then the printed spelling. For "20.0us",
        // the unit starts at 4, so the result is "20.0" + " " + "µs", and from becomes 6.
        printed += text.mid(from, m.capturedStart(2) - from) + QLatin1Char(' ') +
                   (u == QLatin1String("KHz")  ? QStringLiteral("kHz")
                    : u == QLatin1String("us") ? QStringLiteral("\u00b5s")
                                               : u);
        from = m.capturedEnd(2);
    }
    // Appends the tail after the last unit. A text with no match comes back unchanged.
    return printed + text.mid(from);
}

int outputCount(const MatrixImage& image)
{
    const int code = image[kImageModelOffset];
    // Only configuration codes 3 to 11 are looked up in DeviceModel; any other byte gives 16.
    return code >= 3 && code <= 11 ? DeviceModel::fromCode(code).outputs : 16;
}

int inputCount(const MatrixImage& image)
{
    const int code = image[kImageModelOffset];
    return code >= 3 && code <= 11 ? DeviceModel::fromCode(code).inputs : 16;
}

QString html(const MatrixImage& image, const QString& source, const std::function<QString(int)>& curveSource)
{
    const QJsonObject json = PresetJson(image);
    const QJsonObject configuration = json.value(QStringLiteral("configuration")).toObject();
    const QJsonArray inputs = json.value(QStringLiteral("inputs")).toArray();
    const QJsonArray outputs = json.value(QStringLiteral("outputs")).toArray();
    const int inputTotal = inputCount(image);
    const int outputTotal = outputCount(image);
    // When the model has no text, the raw code is shown instead.
    QString configurationText = text(configuration.value(QStringLiteral("model")));
    if (configurationText.isEmpty())
        configurationText = QStringLiteral("unknown (code %1)").arg(image[kImageModelOffset]);

    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Settings report: %1</title>"
                        "<style>%2</style></head><body>\n")
             .arg(esc(source), QString::fromLatin1(kStyle));
    h += QStringLiteral("<h1>TOLVAN16 settings report</h1>\n");
    h += QStringLiteral("<table>\n<tr><th>Settings of</th><td>%1</td></tr>\n").arg(esc(source));
    h += QStringLiteral("<tr><th>Configuration</th><td id=\"configuration.model\">%1</td></tr>\n")
             .arg(esc(configurationText));
    h += QStringLiteral("<tr><th>Inputs &times; outputs</th><td>%1 &times; %2</td></tr>\n")
             .arg(inputTotal)
             .arg(outputTotal);
    h += QStringLiteral("<tr><th>Program name</th><td id=\"name\">%1</td></tr>\n")
             .arg(esc(json.value(QStringLiteral("name")).toString().trimmed()));
    h += QStringLiteral("<tr><th>Printed</th><td>%1</td></tr>\n</table>\n")
             .arg(esc(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))));

    h += QStringLiteral(
        "<h2>Input gains</h2>\n<table border=\"1\" cellspacing=\"0\" width=\"100%\">\n<tr><th>Input</th>");
    // Cell ids and headings count from 1, while the JSON arrays are read at i - 1. An index past
    // the array's end gives an undefined value and an empty cell.
    for (int i = 1; i <= inputTotal; ++i)
        h += QStringLiteral("<th>%1</th>").arg(i);
    h += QStringLiteral("</tr>\n<tr><th>Gain</th>");
    for (int i = 1; i <= inputTotal; ++i) {
        h += cell(QStringLiteral("inputs[%1].gain").arg(i),
                  levelText(inputs.at(i - 1).toObject().value(QStringLiteral("gain")), QStringLiteral(" (muted)")));
    }
    h += QStringLiteral("</tr>\n</table>\n");

    h += QStringLiteral(
        "<h2>Matrix</h2>\n<p class=\"note\">The gain of each input into each output. "
        "M: the crosspoint is muted.</p>\n<table class=\"matrix\" border=\"1\" cellspacing=\"0\" width=\"100%\">\n"
        "<tr><th>Output \\ Input</th>");
    for (int i = 1; i <= inputTotal; ++i)
        h += QStringLiteral("<th>%1</th>").arg(i);
    h += QStringLiteral("</tr>\n");
    // One row per output and one column per input, with each crosspoint read from that output's
    // array.
    for (int o = 1; o <= outputTotal; ++o) {
        const QJsonArray points = outputs.at(o - 1).toObject().value(QStringLiteral("crosspoints")).toArray();
        h += QStringLiteral("<tr><th>%1</th>").arg(o);
        for (int i = 1; i <= inputTotal; ++i) {
            h += cell(QStringLiteral("outputs[%1].crosspoints[%2].gain").arg(o).arg(i),
                      levelText(points.at(i - 1).toObject().value(QStringLiteral("gain")), QStringLiteral(" M")));
        }
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n");

    for (int o = 1; o <= outputTotal; ++o) {
        const QJsonObject out = outputs.at(o - 1).toObject();
        const QString op = QStringLiteral("outputs[%1].").arg(o);
        const QJsonObject delay = out.value(QStringLiteral("delay")).toObject();
        const QJsonObject crossover = out.value(QStringLiteral("crossover")).toObject();
        const QJsonObject highPass = crossover.value(QStringLiteral("highPass")).toObject();
        const QJsonObject lowPass = crossover.value(QStringLiteral("lowPass")).toObject();

        // page-break-before starts each output on a new page in the PDF, giving the per-output
        // pages that paintPages counts.
        h += QStringLiteral("<h2 style=\"page-break-before: always\">Output %1</h2>\n").arg(o);
        h += QStringLiteral(
            "<table border=\"1\" cellspacing=\"0\" width=\"100%\">\n<tr><th>Gain</th><th>Polarity</th>"
            "<th>Delay</th><th>Delay in metres</th><th>Delay in feet</th><th>High-pass</th><th>High-pass type</th>"
            "<th>Low-pass</th><th>Low-pass type</th></tr>\n<tr>");
        h +=
            cell(op + QStringLiteral("gain"), levelText(out.value(QStringLiteral("gain")), QStringLiteral(" (muted)")));
        h += cell(op + QStringLiteral("polarity"), text(out.value(QStringLiteral("polarity"))));
        h += cell(op + QStringLiteral("delay"), text(delay));
        // Metres and feet are plain strings rather than coded objects, so they are read directly
        // and not through text().
        h += cell(op + QStringLiteral("delay.metres"), delay.value(QStringLiteral("metres")).toString());
        h += cell(op + QStringLiteral("delay.feet"), delay.value(QStringLiteral("feet")).toString());
        h += cell(op + QStringLiteral("crossover.highPass.frequency"),
                  text(highPass.value(QStringLiteral("frequency"))));
        h += cell(op + QStringLiteral("crossover.highPass.type"), text(highPass.value(QStringLiteral("type"))));
        h += cell(op + QStringLiteral("crossover.lowPass.frequency"), text(lowPass.value(QStringLiteral("frequency"))));
        h += cell(op + QStringLiteral("crossover.lowPass.type"), text(lowPass.value(QStringLiteral("type"))));
        h += QStringLiteral("</tr>\n</table>\n");

        h += QStringLiteral(
            "<h3>Parametric EQ</h3>\n<table border=\"1\" cellspacing=\"0\" width=\"100%\">\n<tr><th>Band</th>"
            "<th>Type</th><th>Frequency</th><th>Gain</th><th>Q</th><th>State</th></tr>\n");
        const QJsonArray bands = out.value(QStringLiteral("bands")).toArray();
        // The band count comes from the JSON, not from a fixed number.
        for (int b = 1; b <= bands.size(); ++b) {
            const QJsonObject band = bands.at(b - 1).toObject();
            const QString bp = op + QStringLiteral("bands[%1].").arg(b);
            h += QStringLiteral("<tr><th>%1</th>").arg(b);
            for (const char* key : {"type", "frequency", "gain", "q", "bypass"})
                h += cell(bp + QLatin1String(key), text(band.value(QLatin1String(key))));
            h += QStringLiteral("</tr>\n");
        }
        h += QStringLiteral("</table>\n");

        const QJsonObject dynamics = out.value(QStringLiteral("dynamics")).toObject();
        h += QStringLiteral(
            "<h3>Dynamics</h3>\n<table border=\"1\" cellspacing=\"0\" width=\"100%\">\n<tr><th></th><th>Switch</th>"
            "<th>Attack</th><th>Release</th><th>Threshold</th><th>Ratio</th><th>Boost</th>"
            "<th>Hold</th></tr>\n");
        const struct {
            const char* key;
            const char* title;
        } blocks[] = {{"compressor", "Compressor"}, {"limiter", "Limiter"}, {"noiseGate", "Noise gate"}};
        for (const auto& block : blocks) {
            const QJsonObject d = dynamics.value(QLatin1String(block.key)).toObject();
            const QString dp = op + QStringLiteral("dynamics.") + QLatin1String(block.key) + QLatin1Char('.');
            h += QStringLiteral("<tr><th>%1</th>").arg(QLatin1String(block.title));
            for (const char* key : {"switch", "attack", "release", "threshold", "ratio", "boost", "hold"}) {
                // A block that lacks a key gets an empty cell there, so all three blocks line up
                // under the one shared set of column headings.
                if (d.contains(QLatin1String(key)))
                    h += cell(dp + QLatin1String(key), text(d.value(QLatin1String(key))));
                else
                    h += QStringLiteral("<td></td>");
            }
            h += QStringLiteral("</tr>\n");
        }
        h += QStringLiteral("</table>\n");
        // 810 by 270 keeps the 3:1 proportion of the default 960 by 320 curve image.
        h += QStringLiteral("<h3>Response</h3>\n<p><img src=\"%1\" width=\"810\" height=\"270\" alt=\"Response curve "
                            "of output %2\"></p>\n<p class=\"note\" id=\"outputs[%2].response.note\">%3</p>\n")
                 .arg(curveSource(o))
                 .arg(o)
                 .arg(esc(kResponseNote));
    }
    h += QStringLiteral("</body></html>\n");
    return h;
}

QImage curveImage(const MatrixImage& image, int output, QSize size)
{
    MatrixParameters params;
    ApplyMatrixImage(image, params);
    CurvePointList points;
    // The curve's points come from the parameters that the image is applied to, for the given
    // output.
    DrawResponseCurvePoints(params, output, false, points);

    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    // The label size follows the picture height, with a floor of 10 pixels. The default height of
    // 320 gives 320 / 22 = 14.
    font.setPixelSize(std::max(10, size.height() / 22));
    p.setFont(font);
    // The margins around the plot leave room for the dB labels at the left and for the frequency
    // labels and "Hz" below.
    const QRectF plot(QPointF(56, 22), QPointF(size.width() - 24, size.height() - 48));
    const double lo = std::log10(kCurveAxisMinHz);
    const double hi = std::log10(kCurveAxisMinHz + kCurveAxisSpanHz);
    auto at = [&](double hz, double db) {
        // Frequency maps onto x on a log scale between the axis ends, so each decade gets the same
        // width. Level maps onto y linearly, with the top of the axis at the plot's top edge.
        const double x = plot.left() + plot.width() * (std::log10(hz) - lo) / (hi - lo);
        const double y = plot.top() + plot.height() * (kCurveAxisMinDb + kCurveAxisSpanDb - db) / kCurveAxisSpanDb;
        return QPointF(x, y);
    };

    p.setPen(QPen(QColor(0xd0, 0xd4, 0xda), 1));
    const double grid[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    const char* gridText[] = {"20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k"};
    for (std::size_t k = 0; k < std::size(grid); ++k) {
        const QPointF top = at(grid[k], kCurveAxisMinDb + kCurveAxisSpanDb);
        p.drawLine(top, QPointF(top.x(), plot.bottom()));
    }
    // Level grid lines every 5 dB from -15 to +15. The 0 dB line is then drawn again in a darker
    // pen.
    for (int db = -15; db <= 15; db += 5)
        p.drawLine(at(kCurveAxisMinHz, db), QPointF(plot.right(), at(kCurveAxisMinHz, db).y()));
    p.setPen(QPen(QColor(0x80, 0x86, 0x90), 1));
    p.drawLine(at(kCurveAxisMinHz, 0), QPointF(plot.right(), at(kCurveAxisMinHz, 0).y()));
    p.drawRect(plot);

    p.setPen(Qt::black);
    for (std::size_t k = 0; k < std::size(grid); ++k) {
        const QPointF x = at(grid[k], kCurveAxisMinDb);
        p.drawText(QRectF(x.x() - 30, plot.bottom() + 3, 60, 20), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromLatin1(gridText[k]));
    }
    p.drawText(QRectF(plot.left(), plot.bottom() + 24, plot.width(), 20), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("Hz"));
    for (int db = -15; db <= 15; db += 5) {
        const QPointF y = at(kCurveAxisMinHz, db);
        p.drawText(QRectF(0, y.y() - 10, plot.left() - 6, 20), Qt::AlignRight | Qt::AlignVCenter,
                   (db > 0 ? QStringLiteral("+%1") : QStringLiteral("%1")).arg(db));
    }
    p.drawText(QRectF(0, 0, plot.left() - 6, plot.top() - 8), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("dB"));

    QPainterPath path;
    bool first = true;
    for (const CurvePoint& c : points) {
        // Levels are clamped to 1 dB past each end of the axis, so a deep notch does not send the
        // path far outside the frame. The clip set below cuts off what lies beyond the frame.
        const QPointF q = at(c.x, std::clamp(c.y, kCurveAxisMinDb - 1, kCurveAxisMinDb + kCurveAxisSpanDb + 1));
        if (first)
            path.moveTo(q);
        else
            path.lineTo(q);
        first = false;
    }
    // The clip is set only after the labels are drawn, so the labels outside the plot stay
    // visible.
    p.setClipRect(plot);
    p.setPen(QPen(QColor(0x1a, 0x5f, 0xb4), 2.2));
    p.drawPath(path);
    return picture;
}

QString footerText(const QString& source, int page, int pages)
{
    return QStringLiteral("Settings report: %1 \u00b7 page %2 of %3").arg(source).arg(page).arg(pages);
}

int paintPages(QPainter& painter, QSizeF pageSize, const MatrixImage& image, const QString& source,
               const std::function<bool()>& newPage)
{
    // The body leaves the last lines of each page to the footer.
    const qreal footer = 20;
    QTextDocument document;
    // The document's pages are shorter than the device page by the footer, so pageCount counts
    // body pages.
    document.setPageSize(QSizeF(pageSize.width(), pageSize.height() - footer));
    document.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    for (int o = 1; o <= outputCount(image); ++o) {
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("curve%1.png").arg(o)),
                             curveImage(image, o));
    }
    document.setHtml(html(image, source, [](int output) { return QStringLiteral("curve%1.png").arg(output); }));
    const int pages = document.pageCount();
    const QSizeF body = document.pageSize();
    QFont footerFont(QStringLiteral("DejaVu Sans"));
    footerFont.setPixelSize(11);
    for (int page = 0; page < pages; ++page) {
        // newPage is called before every page except the first. A false result stops painting and
        // returns the number of pages painted so far.
        if (page > 0 && !newPage())
            return page;
        painter.save();
        // Shifts the whole document up and clips to one page's slice. With a body height of 700,
        // page index 2 draws y from 1400 to 2100 at device y 0.
        painter.translate(0, -page * body.height());
        document.drawContents(&painter, QRectF(0, page * body.height(), body.width(), body.height()));
        painter.restore();
        painter.save();
        painter.setFont(footerFont);
        painter.setPen(QColor(0x44, 0x44, 0x44));
        painter.drawText(QRectF(0, pageSize.height() - footer, pageSize.width(), footer),
                         Qt::AlignRight | Qt::AlignBottom, footerText(source, page + 1, pages));
        painter.restore();
    }
    return pages;
}

bool writeHtml(QIODevice* device, const MatrixImage& image, const QString& source, QString& error)
{
    const QString page = html(image, source, [&image](int output) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        curveImage(image, output).save(&buffer, "PNG");
        // Each curve is embedded as an inline PNG data URL, so the HTML needs no other file.
        return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    });
    const QByteArray bytes = page.toUtf8();
    // A short write counts as a failure, and the device's error string is reported.
    if (device->write(bytes) != bytes.size()) {
        error = device->errorString();
        return false;
    }
    return true;
}

bool writePdf(QIODevice* device, const MatrixImage& image, const QString& source, QString& error)
{
    QPdfWriter writer(device);
    writer.setTitle(QStringLiteral("Settings report: %1").arg(source));
    writer.setCreator(QStringLiteral("TOLVAN16 Designer"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                                     QPageLayout::Millimeter));
    // Laid out on the page at 96 dpi, so that point sizes and picture sizes keep their proportions.
    writer.setResolution(96);
    QPainter painter;
    // The pages are painted at 96 dpi, and writer.width and writer.height give the page inside its
    // margins in those device pixels.
    if (!painter.begin(&writer)) {
        error = QStringLiteral("the PDF could not be started");
        return false;
    }
    paintPages(painter, QSizeF(writer.width(), writer.height()), image, source, [&writer] { return writer.newPage(); });
    if (!painter.end()) {
        error = QStringLiteral("the PDF could not be completed");
        return false;
    }
    return true;
}

std::optional<Format> formatOf(const QString& path)
{
    // The suffix is matched case-insensitively and only the last one counts: "Report.PDF" gives
    // Pdf, and a name with no suffix gives none.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return Format::Html;
    return std::nullopt;
}

bool render(Format format, const MatrixImage& image, const QString& source, QByteArray& bytes, QString& error)
{
    // The bytes are cleared first, so afterwards they hold only this render's output, which may be
    // partial on failure.
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool written =
        format == Format::Pdf ? writePdf(&buffer, image, source, error) : writeHtml(&buffer, image, source, error);
    buffer.close();
    // The whole report is in memory before any file is touched: a PDF writer says nothing of its
    // own failures, so what it left is checked.
    if (written && format == Format::Pdf && (!bytes.startsWith("%PDF-") || !bytes.trimmed().endsWith("%%EOF"))) {
        error = QStringLiteral("the PDF came out incomplete");
        return false;
    }
    return written;
}

} // namespace SettingsReport
