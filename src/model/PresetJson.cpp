/*
 * Converts a preset image to JSON and back. PresetJson decodes the image and gives each value as
 * its raw code plus the text the pages would show, with the texts taken from a normalized copy.
 * Under otherBytes it lists every image byte that rebuilding from the decoded values does not
 * reproduce. PresetImageFromJson reads the codes back through CodeReader, which keeps only the
 * first error. It then rebuilds the image, puts back the header bytes and otherBytes, and can
 * report texts that disagree with what the new image shows. Configuration codes 3..11 are named
 * through ConfigurationText and parsed back from a number or such a name.
 */
#include "model/PresetJson.h"

#include "model/DeviceModel.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/MatrixTables.h"
#include "model/MatrixTexts.h"
#include "model/ParameterList.h"
#include "model/ValueCodes.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Every shown value is an object of this form. The code is what PresetImageFromJson reads back;
// the text is only for reading and for the warnings of compareTexts.
QJsonObject coded(int code, const QString& text)
{
    return QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("text"), text}};
}

// A gain carries its value as a number as well: "db" is what the text shows (the level limited to
// the scale), for scripts and control systems that would otherwise parse the text.
QJsonObject level(LevelWord word)
{
    // The code is the whole word, mute included. The dB value comes from the level code clamped to
    // the scale, so a code below the scale gives the scale's lowest dB, matching the text. "muted"
    // reports the mute separately.
    QJsonObject o = coded(word, LevelDbText(word));
    o.insert(QStringLiteral("db"), LevelDbOf(ClampCode(LevelCodeOf(word), kLevelCodeMin, kLevelCodeMax)));
    o.insert(QStringLiteral("muted"), IsMutedWord(word));
    return o;
}

QJsonObject bandGain(int code, int shownCode)
{
    // `code` is the stored gain, while the text and "db" come from the normalized gain. They
    // therefore agree with the pages even when the stored code is off the scale.
    QJsonObject o = coded(code, PeqGainText(shownCode));
    o.insert(QStringLiteral("db"), LevelDbOf(ClampCode(shownCode, kPeqGainMin, kPeqGainMax)));
    return o;
}

QJsonObject inCircuitSwitch(std::uint8_t code)
{
    // Any code other than kDynamicsInCircuit is shown as "bypassed", including bytes
    // PresetImageProblems would report.
    return coded(code, code == kDynamicsInCircuit ? QStringLiteral("in circuit") : QStringLiteral("bypassed"));
}

QJsonObject filter(int frequencyCode, int shownFrequency, int typeCode, int shownType)
{
    // Frequency and type codes come from the decoded values, their texts from the normalized ones.
    return QJsonObject{
        {QStringLiteral("frequency"), coded(frequencyCode, CrossoverFrequencyText(shownFrequency))},
        {QStringLiteral("type"), coded(typeCode, FilterTypeText(shownType))},
    };
}

QJsonObject dynamicsJson(const DynamicsBlock& d)
{
    using F = DynamicsBlock;
    // Dynamics texts are made from the raw codes; this block has no normalized counterpart here.
    // The noise gate has no switch member.
    const QJsonObject compressor{
        {QStringLiteral("switch"), inCircuitSwitch(d[F::CompressorSwitch])},
        {QStringLiteral("attack"), coded(d[F::CompressorAttack], AttackText(d[F::CompressorAttack]))},
        {QStringLiteral("release"), coded(d[F::CompressorRelease], ReleaseText(d[F::CompressorRelease]))},
        {QStringLiteral("threshold"),
         coded(d[F::CompressorThreshold], CompressorThresholdText(d[F::CompressorThreshold]))},
        {QStringLiteral("ratio"), coded(d[F::CompressorRatio], CompressorRatioText(d[F::CompressorRatio]))},
        {QStringLiteral("boost"), coded(d[F::CompressorBoost], CompressorBoostText(d[F::CompressorBoost]))},
    };
    const QJsonObject limiter{
        {QStringLiteral("switch"), inCircuitSwitch(d[F::LimiterSwitch])},
        {QStringLiteral("attack"), coded(d[F::LimiterAttack], LimiterAttackText(d[F::LimiterAttack]))},
        {QStringLiteral("release"), coded(d[F::LimiterRelease], ReleaseText(d[F::LimiterRelease]))},
        {QStringLiteral("threshold"), coded(d[F::LimiterThreshold], LimiterThresholdText(d[F::LimiterThreshold]))},
        {QStringLiteral("hold"), coded(d[F::LimiterHold], LimiterHoldText(d[F::LimiterHold]))},
    };
    const QJsonObject gate{
        {QStringLiteral("attack"), coded(d[F::GateAttack], AttackText(d[F::GateAttack]))},
        {QStringLiteral("release"), coded(d[F::GateRelease], ReleaseText(d[F::GateRelease]))},
        {QStringLiteral("threshold"), coded(d[F::GateThreshold], GateThresholdText(d[F::GateThreshold]))},
    };
    return QJsonObject{
        {QStringLiteral("compressor"), compressor},
        {QStringLiteral("limiter"), limiter},
        {QStringLiteral("noiseGate"), gate},
    };
}

// The image the designer would write for `params`, with the header values (configuration codes
// and name) of `header`: what every decoded value gives back, without the bytes no value holds.
MatrixImage rebuild(const MatrixParameters& params, const MatrixImage& header)
{
    // The header bytes and the name are copied in after building. Only bytes the parameters
    // produce can then differ from the source image, so the header never lands in otherBytes.
    MatrixImage image = BuildMatrixImage(params, DeviceModel::fromCode(header[kImageModelOffset]));
    for (int k : {kImageModelOffset, kImageInputCountOffset, kImageOutputCountOffset})
        image[std::size_t(k)] = header[std::size_t(k)];
    std::memcpy(image.data() + kImageNameOffset, header.data() + kImageNameOffset, kImageNameLength);
    return image;
}

} // namespace

QString ConfigurationCodeText(int code)
{
    // Outside 3..11 the text is empty, which the JSON keeps as the model's text.
    if (code < 3 || code > 11)
        return QString();
    return ConfigurationText(DeviceModel::fromCode(code));
}

std::optional<int> ConfigurationCodeFromText(const QString& text)
{
    // Lower-casing and trimming let "  16X16 " match the x form of a name. A number is tried
    // first: "8" gives 8, while "12" gives no code and is not then tried as a name.
    const QString t = text.trimmed().toLower();
    bool isNumber = false;
    const int code = t.toInt(&isNumber, 10);
    if (isNumber)
        return code >= 3 && code <= 11 ? std::optional<int>(code) : std::nullopt;
    for (int c = 3; c <= 11; ++c) {
        const QString star = ConfigurationCodeText(c);
        // The name is accepted as ConfigurationText writes it with '*', or with 'x' in its place.
        if (t == star || t == QString(star).replace(QLatin1Char('*'), QLatin1Char('x')))
            return c;
    }
    return std::nullopt;
}

QJsonObject PresetJson(const MatrixImage& image)
{
    MatrixParameters decoded;
    ApplyMatrixImage(image, decoded);
    // Two copies are kept: `decoded` supplies the codes that must round-trip, and the normalized
    // `shown` supplies the texts, so those read as the pages show them.
    MatrixParameters shown = decoded;
    NormalizeMatrixParameters(shown);

    const int modelCode = image[kImageModelOffset];
    // The channel counts are plain numbers without a text; PresetImageFromJson reads them with
    // `plain` set.
    const QJsonObject configuration{
        {QStringLiteral("model"), coded(modelCode, ConfigurationCodeText(modelCode))},
        {QStringLiteral("inputs"), image[kImageInputCountOffset]},
        {QStringLiteral("outputs"), image[kImageOutputCountOffset]},
    };
    QString name;
    // Each name byte becomes one Latin-1 character, and trailing spaces are kept, so the name
    // converts back byte for byte.
    for (int i = 0; i < kImageNameLength; ++i)
        name += QChar::fromLatin1(char(image[std::size_t(kImageNameOffset + i)]));

    QJsonArray inputs;
    // All 16 inputs are listed whatever the configuration, because PresetImageFromJson requires a
    // full array.
    for (std::size_t i = 1; i <= 16; ++i) {
        inputs.append(
            QJsonObject{{QStringLiteral("input"), int(i)}, {QStringLiteral("gain"), level(decoded.inputGain[i])}});
    }

    QJsonArray outputs;
    for (std::size_t o = 1; o <= 16; ++o) {
        QJsonArray crosspoints;
        for (std::size_t i = 1; i <= 16; ++i) {
            crosspoints.append(QJsonObject{{QStringLiteral("input"), int(i)},
                                           {QStringLiteral("gain"), level(decoded.crosspoint[o][i])}});
        }
        const CrossoverSettings& x = decoded.crossover[o];
        const CrossoverSettings& xs = shown.crossover[o];
        const QJsonObject crossover{
            {QStringLiteral("highPass"),
             filter(x.highPassFrequency, xs.highPassFrequency, x.highPassType, xs.highPassType)},
            {QStringLiteral("lowPass"), filter(x.lowPassFrequency, xs.lowPassFrequency, x.lowPassType, xs.lowPassType)},
        };
        QJsonArray bands;
        for (std::size_t b = 1; b <= 5; ++b) {
            const PeqBand& band = decoded.peq[o][b];
            const PeqBand& bs = shown.peq[o][b];
            bands.append(QJsonObject{
                {QStringLiteral("band"), int(b)},
                {QStringLiteral("frequency"),
                 coded(band.frequency, PeqFrequencyText(bs.frequency) + QStringLiteral("Hz"))},
                {QStringLiteral("gain"), bandGain(band.gain, bs.gain)},
                {QStringLiteral("q"), coded(band.q, QLabelText(bs.q))},
                {QStringLiteral("type"), coded(band.type, PeqTypeText(bs.type))},
                {QStringLiteral("bypass"),
                 coded(band.flags, band.flags > 0x7F ? QStringLiteral("bypassed") : QStringLiteral("active"))},
            });
        }
        const int delay = decoded.delay[o];
        // Delay carries one code with three texts: milliseconds, metres and feet.
        QJsonObject delayJson = coded(delay, DelayMsText(delay));
        delayJson.insert(QStringLiteral("metres"), DelayMetresText(delay));
        delayJson.insert(QStringLiteral("feet"), DelayFeetText(delay));
        const int polarity = decoded.polarity[o];

        outputs.append(QJsonObject{
            {QStringLiteral("output"), int(o)},
            {QStringLiteral("gain"), level(decoded.outputGain[o])},
            {QStringLiteral("polarity"),
             coded(polarity, polarity == kPolarityInverted ? QStringLiteral("inverted") : QStringLiteral("normal"))},
            {QStringLiteral("delay"), delayJson},
            {QStringLiteral("crosspoints"), crosspoints},
            {QStringLiteral("crossover"), crossover},
            {QStringLiteral("bands"), bands},
            {QStringLiteral("dynamics"), dynamicsJson(decoded.dynamics[o])},
        });
    }

    QJsonObject json{
        {QStringLiteral("name"), name},
        {QStringLiteral("configuration"), configuration},
        {QStringLiteral("inputs"), inputs},
        {QStringLiteral("outputs"), outputs},
    };
    // Bytes the decoded values cannot reproduce are keyed by their decimal offset and hold the
    // source byte, so a round trip through JSON restores them. The member is left out when every
    // byte matches.
    const MatrixImage rebuilt = rebuild(decoded, image);
    QJsonObject other;
    for (int k = 0; k < kMatrixImageSize; ++k) {
        if (rebuilt[std::size_t(k)] != image[std::size_t(k)])
            other.insert(QString::number(k), int(image[std::size_t(k)]));
    }
    if (!other.isEmpty())
        json.insert(QStringLiteral("otherBytes"), other);
    return json;
}

namespace {

// Reads codes out of the JSON of PresetJson, remembering the first member that is missing or is
// not a whole number within the range its bytes can hold.
class CodeReader {
public:
    // Empty while every read has succeeded; otherwise it holds the message for the first bad
    // member, e.g. "outputs[3].bands[2].gain.code must be a whole number from 0 to 65535".
    QString error;

    // obj[key].code, or obj[key] itself when `plain` (a number without a text).
    int code(const QJsonObject& obj, const QString& path, const QString& key, int low, int high, bool plain = false)
    {
        // After the first error every read returns `low` without looking, so parsing can run to
        // the end and the message still names the first fault.
        if (!error.isEmpty())
            return low;
        QJsonValue v = obj.value(key);
        QString where = path + key;
        if (!plain) {
            if (!v.isObject())
                return fail(where, QStringLiteral("is missing"), low);
            v = v.toObject().value(QStringLiteral("code"));
            where += QStringLiteral(".code");
        }
        if (!v.isDouble())
            return fail(where, QStringLiteral("is missing or not a number"), low);
        const double d = v.toDouble();
        // A fraction or a value past either bound fails, e.g. 3.5 or -1 for 0..255. The returned
        // value is exact because it is a whole number inside int's range.
        if (d != std::floor(d) || d < low || d > high)
            return fail(where, QStringLiteral("must be a whole number from %1 to %2").arg(low).arg(high), low);
        return int(d);
    }

    // `index` counts from 1. The array length is checked on every call, so an array of the wrong
    // length fails at the first entry read. A non-object entry yields an empty object whose later
    // reads return their `low`.
    QJsonObject entry(const QJsonObject& obj, const QString& path, const QString& arrayKey, int index, int count)
    {
        if (!error.isEmpty())
            return {};
        const QJsonArray array = obj.value(arrayKey).toArray();
        if (array.size() != count) {
            fail(path + arrayKey, QStringLiteral("must list %1 entries").arg(count), 0);
            return {};
        }
        const QJsonValue v = array.at(index - 1);
        if (!v.isObject())
            fail(QStringLiteral("%1%2[%3]").arg(path, arrayKey).arg(index), QStringLiteral("is not an object"), 0);
        return v.toObject();
    }

    QJsonObject object(const QJsonObject& obj, const QString& path, const QString& key)
    {
        if (!error.isEmpty())
            return {};
        const QJsonValue v = obj.value(key);
        // A missing or non-object member yields an empty object, so every read below it returns
        // `low` after the error is set.
        if (!v.isObject())
            fail(path + key, QStringLiteral("is missing"), 0);
        return v.toObject();
    }

private:
    int fail(const QString& where, const QString& what, int low)
    {
        // Only the first message is kept, and callers get `low` as the value to store.
        if (error.isEmpty())
            error = where + QLatin1Char(' ') + what;
        return low;
    }
};

// Every {"code", "text"} member of `expected` whose text differs in `given`, as lines.
void compareTexts(const QJsonValue& given, const QJsonValue& expected, const QString& path, QStringList& lines)
{
    // Walks the expected JSON and compares texts only where both sides hold a "text". A member
    // missing from `given` turns into an empty object or array and is skipped rather than
    // reported.
    if (expected.isObject()) {
        const QJsonObject e = expected.toObject();
        const QJsonObject g = given.toObject();
        if (e.contains(QStringLiteral("text")) && g.contains(QStringLiteral("text"))) {
            const QString gt = g.value(QStringLiteral("text")).toString();
            const QString et = e.value(QStringLiteral("text")).toString();
            if (gt != et) {
                lines << QStringLiteral("%1: the text \"%2\", where code %3 shows \"%4\"")
                             .arg(path, gt)
                             .arg(e.value(QStringLiteral("code")).toInt())
                             .arg(et);
            }
        }
        // Recursion covers every member but "text". Plain numbers such as "code" are neither
        // object nor array and end there; paths are joined with dots.
        for (auto it = e.begin(); it != e.end(); ++it) {
            if (it.key() != QLatin1String("text"))
                compareTexts(g.value(it.key()), it.value(), path.isEmpty() ? it.key() : path + '.' + it.key(), lines);
        }
    } else if (expected.isArray()) {
        const QJsonArray e = expected.toArray();
        const QJsonArray g = given.toArray();
        // Array positions are shown from 1, as in "outputs[3]". An absent given entry is undefined
        // and compares no text.
        for (qsizetype i = 0; i < e.size(); ++i)
            compareTexts(g.at(i), e.at(i), QStringLiteral("%1[%2]").arg(path).arg(i + 1), lines);
    }
}

} // namespace

bool PresetImageFromJson(const QJsonObject& json, MatrixImage& image, QString& error, QStringList* warnings)
{
    // All codes are read first, then the name, then the image is built; `image` is only written
    // once everything has passed.
    CodeReader r;
    MatrixParameters params;
    const QJsonObject configuration = r.object(json, QString(), QStringLiteral("configuration"));
    const QString cp = QStringLiteral("configuration.");
    // The model and counts accept any byte value, not only 3..11, so an inconsistent header
    // survives the round trip and is left to PresetImageProblems.
    const int model = r.code(configuration, cp, QStringLiteral("model"), 0, 255);
    const int inputCount = r.code(configuration, cp, QStringLiteral("inputs"), 0, 255, true);
    const int outputCount = r.code(configuration, cp, QStringLiteral("outputs"), 0, 255, true);

    for (int i = 1; i <= kChannelCount; ++i) {
        const QJsonObject input = r.entry(json, QString(), QStringLiteral("inputs"), i, kChannelCount);
        // Level words are read whole (0..0xFFFF), so the mute stays inside the code.
        params.inputGain[std::size_t(i)] =
            LevelWord(r.code(input, QStringLiteral("inputs[%1].").arg(i), QStringLiteral("gain"), 0, 0xFFFF));
    }
    for (int o = 1; o <= kChannelCount; ++o) {
        const std::size_t out = std::size_t(o);
        const QJsonObject output = r.entry(json, QString(), QStringLiteral("outputs"), o, kChannelCount);
        const QString op = QStringLiteral("outputs[%1].").arg(o);
        params.outputGain[out] = LevelWord(r.code(output, op, QStringLiteral("gain"), 0, 0xFFFF));
        params.polarity[out] = std::uint8_t(r.code(output, op, QStringLiteral("polarity"), 0, 255));
        params.delay[out] = std::uint16_t(r.code(output, op, QStringLiteral("delay"), 0, 0xFFFF));
        for (int i = 1; i <= kChannelCount; ++i) {
            const QJsonObject point = r.entry(output, op, QStringLiteral("crosspoints"), i, kChannelCount);
            params.crosspoint[out][std::size_t(i)] = LevelWord(
                r.code(point, op + QStringLiteral("crosspoints[%1].").arg(i), QStringLiteral("gain"), 0, 0xFFFF));
        }
        const QJsonObject crossover = r.object(output, op, QStringLiteral("crossover"));
        const QJsonObject highPass = r.object(crossover, op + QStringLiteral("crossover."), QStringLiteral("highPass"));
        const QJsonObject lowPass = r.object(crossover, op + QStringLiteral("crossover."), QStringLiteral("lowPass"));
        const QString hp = op + QStringLiteral("crossover.highPass.");
        const QString lp = op + QStringLiteral("crossover.lowPass.");
        CrossoverSettings& x = params.crossover[out];
        x.highPassFrequency = r.code(highPass, hp, QStringLiteral("frequency"), 0, 0xFFFF);
        x.highPassType = r.code(highPass, hp, QStringLiteral("type"), -1, 254);
        x.lowPassFrequency = r.code(lowPass, lp, QStringLiteral("frequency"), 0, 0xFFFF);
        x.lowPassType = r.code(lowPass, lp, QStringLiteral("type"), -1, 254);
        for (int b = 1; b <= kBandCount; ++b) {
            const QJsonObject band = r.entry(output, op, QStringLiteral("bands"), b, kBandCount);
            const QString bp = op + QStringLiteral("bands[%1].").arg(b);
            PeqBand& peq = params.peq[out][std::size_t(b)];
            // The image holds the frequency index plus 35 in a word.
            peq.frequency = r.code(band, bp, QStringLiteral("frequency"), -35, 0xFFFF - 35);
            peq.gain = r.code(band, bp, QStringLiteral("gain"), 0, 0xFFFF);
            peq.q = std::uint8_t(r.code(band, bp, QStringLiteral("q"), 0, 255));
            // The type is limited to 0x7F because bit 7 of the band's byte is the bypass, read
            // separately below.
            peq.type = std::uint8_t(r.code(band, bp, QStringLiteral("type"), 0, 0x7F));
            const int bypass = r.code(band, bp, QStringLiteral("bypass"), 0, 255);
            // Only bit 7 of the bypass code counts: 0x85 sets kBandBypassed, while 0x05 clears all
            // flags. Any lower bits return only through otherBytes.
            peq.flags = bypass > 0x7F ? kBandBypassed : 0;
            // The band number is taken from the band's position in the array, not from the JSON.
            peq.band = std::uint8_t(b);
        }
        const QJsonObject dynamics = r.object(output, op, QStringLiteral("dynamics"));
        const QString dp = op + QStringLiteral("dynamics.");
        const QJsonObject compressor = r.object(dynamics, dp, QStringLiteral("compressor"));
        const QJsonObject limiter = r.object(dynamics, dp, QStringLiteral("limiter"));
        const QJsonObject gate = r.object(dynamics, dp, QStringLiteral("noiseGate"));
        using F = DynamicsBlock;
        struct Field {
            const QJsonObject* block;
            const char* blockName;
            const char* key;
            int field;
        };
        // This table drives the 14 dynamics reads; each is accepted as any byte value.
        const Field fields[] = {
            {&compressor, "compressor", "switch", F::CompressorSwitch},
            {&compressor, "compressor", "attack", F::CompressorAttack},
            {&compressor, "compressor", "release", F::CompressorRelease},
            {&compressor, "compressor", "threshold", F::CompressorThreshold},
            {&compressor, "compressor", "ratio", F::CompressorRatio},
            {&compressor, "compressor", "boost", F::CompressorBoost},
            {&limiter, "limiter", "switch", F::LimiterSwitch},
            {&limiter, "limiter", "attack", F::LimiterAttack},
            {&limiter, "limiter", "release", F::LimiterRelease},
            {&limiter, "limiter", "threshold", F::LimiterThreshold},
            {&limiter, "limiter", "hold", F::LimiterHold},
            {&gate, "noiseGate", "attack", F::GateAttack},
            {&gate, "noiseGate", "release", F::GateRelease},
            {&gate, "noiseGate", "threshold", F::GateThreshold},
        };
        for (const Field& f : fields) {
            params.dynamics[out][f.field] = std::uint8_t(
                r.code(*f.block, dp + QLatin1String(f.blockName) + QLatin1Char('.'), QLatin1String(f.key), 0, 255));
        }
    }

    QByteArray name;
    // The name is only judged if all codes were read. It must be a text of at most
    // kImageNameLength characters, each within Latin-1 so it fits one image byte. A shorter name
    // is padded with spaces: "Hall" becomes "Hall" followed by spaces.
    if (r.error.isEmpty()) {
        const QJsonValue v = json.value(QStringLiteral("name"));
        const QString text = v.toString();
        if (!v.isString())
            r.error = QStringLiteral("name is missing or not a text");
        else if (text.size() > kImageNameLength)
            r.error = QStringLiteral("name must be at most %1 characters").arg(kImageNameLength);
        else if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; }))
            r.error = QStringLiteral("name holds a character a unit cannot show");
        name = text.toLatin1().leftJustified(kImageNameLength, ' ');
    }

    MatrixImage built{};
    if (r.error.isEmpty()) {
        // The configuration bytes are set from the JSON after building, even when they disagree
        // with each other.
        built = BuildMatrixImage(params, DeviceModel::fromCode(model));
        built[kImageModelOffset] = std::uint8_t(model);
        built[kImageInputCountOffset] = std::uint8_t(inputCount);
        built[kImageOutputCountOffset] = std::uint8_t(outputCount);
        std::memcpy(built.data() + kImageNameOffset, name.constData(), kImageNameLength);
        // A band's type byte keeps bits the type does not use only through otherBytes.
        const QJsonObject other = json.value(QStringLiteral("otherBytes")).toObject();
        // otherBytes are applied last, so they override what BuildMatrixImage wrote. A value that
        // is not a number reads as -1 and fails the byte check, and the loop stops at the first
        // bad entry.
        for (auto it = other.begin(); it != other.end() && r.error.isEmpty(); ++it) {
            bool ok = false;
            const int offset = it.key().toInt(&ok);
            const double value = it.value().toDouble(-1);
            if (!ok || offset < 0 || offset >= kMatrixImageSize)
                r.error = QStringLiteral("otherBytes.%1 is not an offset from 0 to %2")
                              .arg(it.key())
                              .arg(kMatrixImageSize - 1);
            else if (value != std::floor(value) || value < 0 || value > 255)
                r.error = QStringLiteral("otherBytes.%1 must be a whole number from 0 to 255").arg(it.key());
            else
                built[std::size_t(offset)] = std::uint8_t(value);
        }
    }
    // On failure `image` is left as it was, and only the first message is returned.
    if (!r.error.isEmpty()) {
        error = r.error;
        return false;
    }
    image = built;
    // The codes decide the image. Texts that differ from what the new image would show only become
    // warnings, e.g. "outputs[1].gain: the text \"0dB\", where code 300 shows \"-3.0dB\"".
    if (warnings)
        compareTexts(json, PresetJson(image), QString(), *warnings);
    return true;
}
