// The PDF report's pages, painted onto a device that keeps the text drawn on each page.
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "report/SettingsReport.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A page of A4 landscape less its margins, in pixels at 96 dpi, as the PDF writer gives it.
constexpr int kWidth = 1032;
constexpr int kHeight = 703;

// Paint engine that keeps only drawn text, one string per page. The list starts with a single
// empty page, and the test's new-page callback appends the rest.
class TextEngine : public QPaintEngine {
public:
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<QString> pages{QString()};

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override
    {
        // The trailing space keeps adjacent items from merging and gives searches a word end.
        pages.back() += item.text() + QLatin1Char(' ');
    }
    Type type() const override { return QPaintEngine::User; }
};

// paintEngine is const, so the engine it hands out must be mutable.
class TextDevice : public QPaintDevice {
public:
    mutable TextEngine engine;
    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return kWidth;
        case PdmHeight: return kHeight;
        // Millimetres from pixels at 96 dpi: px × 25.4 / 96 = px × 254 / 960, so 1032 gives 273
        // and 703 gives 186 after truncation.
        case PdmWidthMM: return kWidth * 254 / 960;
        case PdmHeightMM: return kHeight * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        // Any metric not listed reads as 0.
        return 0;
    }
};

// Encodes reset default parameters for the model with the given code.
MatrixImage defaults(int code)
{
    MatrixParameters params;
    ResetMatrixDefaults(params);
    return BuildMatrixImage(params, DeviceModel::fromCode(code));
}

TEST(ReportPages, EveryPageNamesTheFileAndItsNumberOfTheWhole)
{
    struct Case {
        int code;
        int pages; // the overview, then a page per output
    };
    // Model 11 reports 17 pages and model 3 reports 5: one overview page plus one page per output,
    // so 16 and 4 outputs.
    for (const Case c : {Case{11, 17}, Case{3, 5}}) {
        TextDevice device;
        QPainter painter(&device);
        // The callback runs before each page after the first. It opens a new text page and returns
        // true to keep painting.
        const int painted = SettingsReport::paintPages(painter, QSizeF(kWidth, kHeight), defaults(c.code),
                                                       QStringLiteral("hall.T16"), [&] {
                                                           device.engine.pages.emplace_back();
                                                           return true;
                                                       });
        painter.end();
        ASSERT_EQ(painted, c.pages) << c.code;
        ASSERT_EQ(int(device.engine.pages.size()), c.pages);
        for (int p = 1; p <= c.pages; ++p) {
            // Pages are 1-based here; the vector is 0-based.
            const QString& text = device.engine.pages[std::size_t(p - 1)];
            EXPECT_TRUE(text.contains(QStringLiteral("hall.T16"))) << "page " << p << ": " << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("page %1 of %2").arg(p).arg(c.pages)))
                << "page " << p << ": " << text.right(200).toStdString();
            if (p > 1) {
                // The trailing space keeps "Output 1 " from matching "Output 10 " or "Output 11 ".
                EXPECT_TRUE(text.contains(QStringLiteral("Output %1 ").arg(p - 1))) << "page " << p;
                EXPECT_TRUE(text.contains(QStringLiteral("output gain"))) << "page " << p << ": the curve's note";
            }
        }
    }
}

TEST(ReportPages, AStopAtANewPageEndsThePainting)
{
    TextDevice device;
    QPainter painter(&device);
    int asked = 0;
    // The callback answers true twice and false the third time. So page 1 is painted, pages 2 and
    // 3 follow, and the third request stops the painting at 3 pages.
    const int painted = SettingsReport::paintPages(painter, QSizeF(kWidth, kHeight), defaults(11),
                                                   QStringLiteral("x.T16"), [&] { return ++asked < 3; });
    EXPECT_EQ(painted, 3);
}

} // namespace
