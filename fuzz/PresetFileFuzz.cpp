// libFuzzer target: any file offered as a preset, of any length. A file of exactly 1600 bytes is
// taken whole whatever it holds: decoding it, drawing every output's curve, showing every value as
// text and describing it as JSON must stay inside every table; anything else is refused and leaves
// the image as it was.
#include "editor/CurvePointList.h"
#include "editor/ResponseCurve.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/MatrixTexts.h"
#include "model/PresetCheck.h"
#include "model/PresetJson.h"
#include "programs/PresetFile.h"

#include <QBuffer>
#include <QByteArray>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    static MatrixImage image;
    image.fill(0xA5);
    const PresetFile::ReadResult r = PresetFile::read(&buffer, image);
    if (r.ok() != (size == 1600))
        std::abort();
    if (!r.ok()) {
        for (std::uint8_t b : image)
            if (b != 0xA5)
                std::abort(); // a refused file leaves the image as it was
        return 0;
    }
    if (std::memcmp(image.data(), data, 1600) != 0)
        std::abort();

    static MatrixParameters params;
    params = MatrixParameters();
    ApplyMatrixImage(image, params);
    static CurvePointList points;
    for (int output = 1; output <= 16; ++output) {
        ComputeResponseCurve(params, output, (size & 1) != 0, points);
        for (int band = 1; band <= 5; ++band) {
            const PeqBand& b = params.peq[std::size_t(output)][std::size_t(band)];
            (void)PeqFrequencyText(b.frequency);
            (void)PeqGainText(b.gain);
            (void)QLabelText(b.q);
            (void)PeqTypeText(b.type);
        }
        const CrossoverSettings& x = params.crossover[std::size_t(output)];
        (void)CrossoverFrequencyText(x.highPassFrequency);
        (void)CrossoverFrequencyText(x.lowPassFrequency);
        (void)FilterTypeText(x.highPassType);
        (void)FilterTypeText(x.lowPassType);
        (void)LevelDbText(params.outputGain[std::size_t(output)]);
        (void)DelayMsText(params.delay[std::size_t(output)]);
        (void)DelayMetresText(params.delay[std::size_t(output)]);
        (void)DelayFeetText(params.delay[std::size_t(output)]);
    }
    (void)PresetImageProblems(image);
    // Any 1600 bytes come back whole from their JSON.
    {
        MatrixImage back{};
        QString error;
        if (!PresetImageFromJson(PresetJson(image), back, error) || back != image)
            std::abort();
    }

    // What the editor keeps after normalising writes back as a valid image, and reads back equal.
    NormalizeMatrixParameters(params);
    for (int output = 1; output <= 16; ++output)
        DrawResponseCurvePoints(params, output, false, points);
    const MatrixImage rebuilt = BuildMatrixImage(params, DeviceModel::fromCode(11));
    static MatrixParameters again;
    again = MatrixParameters();
    ApplyMatrixImage(rebuilt, again);
    if (BuildMatrixImage(again, DeviceModel::fromCode(11)) != rebuilt)
        std::abort();
    return 0;
}
