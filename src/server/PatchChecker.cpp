/*
 * Checks a partial settings document against a copy of the unit's current parameters and turns it
 * into a list of parameter changes. CheckPatch builds a Checker, whose document method walks
 * "inputs" and "outputs" item by item, validating each value and writing its code into the working
 * copy through set, which also records which parameters were touched. The first problem throws a
 * Failure out of the walk to CheckPatch, so nothing after it is checked and no changes are
 * returned. Only when the whole document passes does changes compare the working copy with the
 * original, parameter by parameter.
 */
#include "server/PatchChecker.h"

#include "model/MatrixTables.h"
#include "model/ValueCodes.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace {

using K = ParameterKind;
using F = DynamicsBlock;

// Carries the first problem out of the nested checks as an exception; only CheckPatch catches it.
struct Failure {
    PatchProblem problem;
};

class Checker {
public:
    Checker(const MatrixParameters& current, const DeviceModel& model, bool installer)
        : m_original(current), m_work(current), m_model(model), m_installer(installer)
    {
    }

    // Every top-level member is either handled or refused; an empty document or empty lists pass
    // and yield no changes.
    void document(const QJsonObject& patch)
    {
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            // An empty key is shown as "" so the problem still names a visible field.
            const QString key = it.key().isEmpty() ? QStringLiteral("\"\"") : it.key();
            if (key == QLatin1String("inputs"))
                items(it.value(), key, true);
            else if (key == QLatin1String("outputs"))
                items(it.value(), key, false);
            else if (key == QLatin1String("name") || key == QLatin1String("configuration") ||
                     key == QLatin1String("otherBytes"))
                fail(400, key, QStringLiteral("cannot be changed here"));
            else
                fail(400, key, QStringLiteral("is not a member of the settings"));
        }
    }

    // In the order the editor's pages list the parameters (ListParameters), whatever order the
    // document named them in: the same change always goes out as the same frames.
    ParameterChanges changes() const
    {
        // Built once on the first call, for 16 inputs and 16 outputs whatever the model has; it
        // only fixes the order, while m_order decides which parameters are compared.
        static const std::vector<ParameterId> pageOrder = ListParameters(16, 16);
        ParameterChanges out;
        for (const ParameterId& id : pageOrder) {
            if (std::find(m_order.begin(), m_order.end(), id) == m_order.end())
                continue;
            const int before = ReadParameter(m_original, id);
            const int after = ReadParameter(m_work, id);
            // A value written back to what the unit already holds is no change, and a parameter
            // set twice is compared only with its last value, so it appears at most once.
            if (before != after)
                out.push_back({id, before, after});
        }
        return out;
    }

private:
    // Never returns: the throw unwinds to CheckPatch, leaving m_work partly written, and it is
    // discarded with the Checker.
    [[noreturn]] void fail(int status, const QString& field, const QString& message)
    {
        throw Failure{PatchProblem{status, field, message}};
    }

    // Called before the value is parsed, so an operator gets 403 for such a member even when its
    // value is malformed.
    void installerOnly(const QString& field)
    {
        if (!m_installer)
            fail(403, field, QStringLiteral("may be changed by an installer only"));
    }

    // m_order keeps each touched parameter once, in first-touched order; changes uses only whether
    // a parameter is in it, not that order.
    void set(ParameterId id, int code)
    {
        WriteParameter(m_work, id, code);
        bool seen = false;
        for (const ParameterId& o : m_order)
            seen = seen || o == id;
        if (!seen)
            m_order.push_back(id);
    }

    QJsonObject object(const QJsonValue& v, const QString& field)
    {
        if (!v.isObject())
            fail(400, field, QStringLiteral("must be an object"));
        return v.toObject();
    }

    QJsonArray array(const QJsonValue& v, const QString& field)
    {
        if (!v.isArray())
            fail(400, field, QStringLiteral("must be a list"));
        return v.toArray();
    }

    // Rejects strings, booleans, null and non-finite values alike with one message.
    double number(const QJsonValue& v, const QString& field)
    {
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            fail(400, field, QStringLiteral("must be a number"));
        return v.toDouble();
    }

    int whole(const QJsonValue& v, const QString& field, int low, int high)
    {
        const double d = number(v, field);
        // Example: 3.0 passes as 3, while 2.5, or 17 with high 16, fails; both bounds are
        // inclusive.
        if (d != std::floor(d) || d < low || d > high)
            fail(400, field, QStringLiteral("must be a whole number from %1 to %2").arg(low).arg(high));
        return int(d);
    }

    // Only the listed members (and the describing ones) may appear.
    void members(const QJsonObject& o, const QString& field, std::initializer_list<const char*> allowed)
    {
        // Any key outside the allowed list fails with the path field.key; the describing members
        // pass only because they are in the list.
        for (auto it = o.begin(); it != o.end(); ++it) {
            bool ok = false;
            for (const char* a : allowed)
                ok = ok || it.key() == QLatin1String(a);
            if (!ok)
                fail(400, field + QLatin1Char('.') + it.key(), QStringLiteral("is not a member here"));
        }
    }

    // The number that picks an item: "input": 3.
    int pick(const QJsonObject& o, const QString& field, const char* key, int count, const char* what)
    {
        const QString f = field + QLatin1Char('.') + QLatin1String(key);
        if (!o.contains(QLatin1String(key)))
            fail(400, f, QStringLiteral("is missing: it names the %1 to change").arg(QLatin1String(what)));
        const double d = number(o.value(QLatin1String(key)), f);
        // Checked against 1..16 first and against the unit's count second, so with count 8 the
        // value 12 gets "this unit has 8 outputs" while 20 gets the range message.
        if (d != std::floor(d) || d < 1 || d > 16)
            fail(400, f, QStringLiteral("must be a whole number from 1 to 16"));
        if (int(d) > count)
            fail(400, f, QStringLiteral("this unit has %1 %2s").arg(count).arg(QLatin1String(what)));
        return int(d);
    }

    // A "code" (with an optional "text", ignored).
    int coded(const QJsonValue& v, const QString& field, int low, int high)
    {
        // The code is required even though text, metres and feet may stand beside it; those are
        // accepted and not read.
        const QJsonObject o = object(v, field);
        members(o, field, {"code", "text", "metres", "feet"});
        if (!o.contains(QLatin1String("code")))
            fail(400, field + QStringLiteral(".code"), QStringLiteral("is missing"));
        return whole(o.value(QLatin1String("code")), field + QStringLiteral(".code"), low, high);
    }

    // The "db" of a level or a band's gain, as the code of the scale low..high it stands for; it
    // must agree with a code given beside it (`code`, which it then holds).
    void dbAsCode(const QJsonObject& o, const QString& field, int low, int high, std::optional<int>& code)
    {
        // Without db, code is left as the caller set it.
        if (!o.contains(QLatin1String("db")))
            return;
        const QString f = field + QStringLiteral(".db");
        const double db = number(o.value(QLatin1String("db")), f);
        // The db range is the scale's end points converted with LevelDbOf, and the db value is
        // turned back into a code with LevelCodeFromDb; when a code was also given, the two must
        // name the same code.
        const double lowDb = LevelDbOf(low), highDb = LevelDbOf(high);
        if (db < lowDb || db > highDb)
            fail(400, f, QStringLiteral("must be from %1 to %2").arg(lowDb).arg(highDb));
        const int fromDb = LevelCodeFromDb(db, low, high);
        if (code && *code != fromDb)
            fail(400, f, QStringLiteral("does not agree with code"));
        code = fromDb;
    }

    // A level object: {"db" | "code", "muted"}; sets the level and mute parameters.
    void level(const QJsonValue& v, const QString& field, ParameterId levelId, ParameterId muteId)
    {
        const QJsonObject o = object(v, field);
        members(o, field, {"code", "db", "muted", "text"});
        std::optional<int> code;
        std::optional<bool> mutedByCode;
        if (o.contains(QLatin1String("code"))) {
            // The code is a whole 16-bit word: LevelCodeOf(LevelWord(word)) takes the level code
            // from it and kMuteBit the mute, so one code can set both parameters.
            const int word = whole(o.value(QLatin1String("code")), field + QStringLiteral(".code"), 0, 0xFFFF);
            const int lv = LevelCodeOf(LevelWord(word));
            if (lv < kLevelCodeMin || lv > kLevelCodeMax)
                fail(400, field + QStringLiteral(".code"),
                     QStringLiteral("holds level code %1, outside %2..%3")
                         .arg(lv)
                         .arg(kLevelCodeMin)
                         .arg(kLevelCodeMax));
            code = lv;
            // The mute bit counts as a given muted value, so a "muted" beside the code must match
            // it.
            mutedByCode = (word & kMuteBit) != 0;
        }
        dbAsCode(o, field, kLevelCodeMin, kLevelCodeMax, code);
        std::optional<bool> muted = mutedByCode;
        if (o.contains(QLatin1String("muted"))) {
            const QJsonValue m = o.value(QLatin1String("muted"));
            if (!m.isBool())
                fail(400, field + QStringLiteral(".muted"), QStringLiteral("must be true or false"));
            if (mutedByCode && *mutedByCode != m.toBool())
                fail(400, field + QStringLiteral(".muted"), QStringLiteral("does not agree with code"));
            muted = m.toBool();
        }
        // At least one of level and mute must be named; either alone changes only its own
        // parameter, e.g. {"muted": true} sets the mute and leaves the level.
        if (!code && !muted)
            fail(400, field, QStringLiteral("names no value: give db, code or muted"));
        if (code)
            set(levelId, *code);
        if (muted)
            set(muteId, *muted ? 1 : 0);
    }

    void items(const QJsonValue& v, const QString& key, bool inputs)
    {
        const QJsonArray list = array(v, key);
        for (qsizetype n = 0; n < list.size(); ++n) {
            // Paths count positions from 0, e.g. "outputs[0]", and every deeper field is appended
            // to it.
            const QString field = QStringLiteral("%1[%2]").arg(key).arg(n);
            const QJsonObject item = object(list.at(n), field);
            if (inputs)
                input(item, field);
            else
                output(item, field);
        }
    }

    void input(const QJsonObject& item, const QString& field)
    {
        members(item, field, {"input", "gain"});
        const int i = pick(item, field, "input", m_model.inputs, "input");
        // An input item without "gain" is accepted and changes nothing.
        if (item.contains(QLatin1String("gain")))
            level(item.value(QLatin1String("gain")), field + QStringLiteral(".gain"), id(K::InputLevel, i),
                  id(K::InputMute, i));
    }

    void output(const QJsonObject& item, const QString& field)
    {
        members(item, field, {"output", "gain", "polarity", "delay", "crosspoints", "crossover", "bands", "dynamics"});
        const int o = pick(item, field, "output", m_model.outputs, "output");
        // "output" was already read by pick; "gain" is open to operators; every other member goes
        // through installerOnly first.
        for (auto it = item.begin(); it != item.end(); ++it) {
            const QString key = it.key();
            const QString f = field + QLatin1Char('.') + key;
            if (key == QLatin1String("output"))
                continue;
            if (key == QLatin1String("gain")) {
                level(it.value(), f, id(K::OutputLevel, o), id(K::OutputMute, o));
                continue;
            }
            installerOnly(f);
            if (key == QLatin1String("polarity")) {
                const int code = coded(it.value(), f, 0, 255);
                // Read as any byte first, then narrowed to the two polarity codes.
                if (code != kPolarityNormal && code != kPolarityInverted)
                    fail(400, f + QStringLiteral(".code"), QStringLiteral("must be 0 (normal) or 128 (inverted)"));
                set(id(K::Polarity, o), code);
            } else if (key == QLatin1String("delay")) {
                set(id(K::Delay, o), coded(it.value(), f, 0, kDelayCodeMax));
            } else if (key == QLatin1String("crosspoints")) {
                const QJsonArray points = array(it.value(), f);
                for (qsizetype n = 0; n < points.size(); ++n) {
                    const QString pf = QStringLiteral("%1[%2]").arg(f).arg(n);
                    const QJsonObject p = object(points.at(n), pf);
                    members(p, pf, {"input", "gain"});
                    const int i = pick(p, pf, "input", m_model.inputs, "input");
                    if (p.contains(QLatin1String("gain")))
                        level(p.value(QLatin1String("gain")), pf + QStringLiteral(".gain"),
                              id(K::CrosspointLevel, o, i), id(K::CrosspointMute, o, i));
                }
            } else if (key == QLatin1String("crossover")) {
                crossover(object(it.value(), f), f, o);
            } else if (key == QLatin1String("bands")) {
                bands(array(it.value(), f), f, o);
            } else if (key == QLatin1String("dynamics")) {
                dynamics(object(it.value(), f), f, o);
            }
        }
    }

    void crossover(const QJsonObject& x, const QString& field, int o)
    {
        members(x, field, {"highPass", "lowPass"});
        struct Filter {
            const char* key;
            K frequency;
            K type;
            int low;
        };
        // The two filters share one loop and differ in their code range for frequency: 0..383 for
        // the high-pass, 65 to the last code of the frequency scale for the low-pass.
        for (const Filter& filter : {Filter{"highPass", K::HighPassFrequency, K::HighPassType, 0},
                                     Filter{"lowPass", K::LowPassFrequency, K::LowPassType, 65}}) {
            if (!x.contains(QLatin1String(filter.key)))
                continue;
            const QString f = field + QLatin1Char('.') + QLatin1String(filter.key);
            const QJsonObject fo = object(x.value(QLatin1String(filter.key)), f);
            members(fo, f, {"frequency", "type"});
            const int high = filter.frequency == K::HighPassFrequency ? 383 : kFrequencyScaleSize - 1;
            if (fo.contains(QLatin1String("frequency")))
                set(id(filter.frequency, o),
                    coded(fo.value(QLatin1String("frequency")), f + QStringLiteral(".frequency"), filter.low, high));
            if (fo.contains(QLatin1String("type")))
                set(id(filter.type, o),
                    coded(fo.value(QLatin1String("type")), f + QStringLiteral(".type"), 0, kFilterTypeCount));
        }
    }

    void bands(const QJsonArray& list, const QString& field, int o)
    {
        for (qsizetype n = 0; n < list.size(); ++n) {
            const QString bf = QStringLiteral("%1[%2]").arg(field).arg(n);
            const QJsonObject b = object(list.at(n), bf);
            members(b, bf, {"band", "frequency", "gain", "q", "type", "bypass"});
            // Bands are picked from 1 to 5 on every output, so band 7 fails with "this unit has 5
            // bands".
            const int band = pick(b, bf, "band", 5, "band");
            if (b.contains(QLatin1String("frequency")))
                set(id(K::PeqFrequency, o, band), coded(b.value(QLatin1String("frequency")),
                                                        bf + QStringLiteral(".frequency"), 0, kPeqFrequencyCount - 1));
            if (b.contains(QLatin1String("gain")))
                set(id(K::PeqGain, o, band), bandGain(b.value(QLatin1String("gain")), bf + QStringLiteral(".gain")));
            if (b.contains(QLatin1String("q")))
                set(id(K::PeqQ, o, band),
                    coded(b.value(QLatin1String("q")), bf + QStringLiteral(".q"), 0, kQLabelCount - 1));
            if (b.contains(QLatin1String("type")))
                set(id(K::PeqType, o, band), coded(b.value(QLatin1String("type")), bf + QStringLiteral(".type"), 0,
                                                   int(PeqTypeNames.size()) - 1));
            if (b.contains(QLatin1String("bypass"))) {
                const QString f = bf + QStringLiteral(".bypass");
                const int code = coded(b.value(QLatin1String("bypass")), f, 0, 255);
                // The bypass code is either 0 or kBandBypassed, but the parameter stores 0 or 1:
                // kBandBypassed is written as 1.
                if (code != 0 && code != kBandBypassed)
                    fail(400, f + QStringLiteral(".code"), QStringLiteral("must be 0 (active) or 128 (bypassed)"));
                set(id(K::PeqBypass, o, band), code ? 1 : 0);
            }
        }
    }

    int bandGain(const QJsonValue& v, const QString& field)
    {
        const QJsonObject g = object(v, field);
        members(g, field, {"code", "db", "text"});
        std::optional<int> code;
        if (g.contains(QLatin1String("code")))
            code = whole(g.value(QLatin1String("code")), field + QStringLiteral(".code"), kPeqGainMin, kPeqGainMax);
        // Same db rule as a level, on the band-gain scale kPeqGainMin..kPeqGainMax; unlike a level
        // there is no mute, so a code or a db is required.
        dbAsCode(g, field, kPeqGainMin, kPeqGainMax, code);
        if (!code)
            fail(400, field, QStringLiteral("names no value: give db or code"));
        return *code;
    }

    void dynamics(const QJsonObject& d, const QString& field, int o)
    {
        members(d, field, {"compressor", "limiter", "noiseGate"});
        struct Entry {
            const char* block;
            const char* key;
            int field;
            int high; // -1: a switch (0 or 128)
        };
        // Attack and release of every block share the dynamics table's code range.
        const int top = kDynamicsTableSize - 1;
        // Each entry maps a block's member to its DynamicsBlock field and the highest code
        // allowed; the noise gate has no switch entry, so a "switch" there fails as not a member.
        const Entry entries[] = {
            {"compressor", "switch", F::CompressorSwitch, -1},
            {"compressor", "attack", F::CompressorAttack, top},
            {"compressor", "release", F::CompressorRelease, top},
            {"compressor", "threshold", F::CompressorThreshold, kCompressorThresholdCount - 1},
            {"compressor", "ratio", F::CompressorRatio, 127},
            {"compressor", "boost", F::CompressorBoost, int(CompressorBoostTexts.size()) - 1},
            {"limiter", "switch", F::LimiterSwitch, -1},
            {"limiter", "attack", F::LimiterAttack, top},
            {"limiter", "release", F::LimiterRelease, top},
            {"limiter", "threshold", F::LimiterThreshold, 127},
            {"limiter", "hold", F::LimiterHold, int(LimiterHoldTexts.size()) - 1},
            {"noiseGate", "attack", F::GateAttack, top},
            {"noiseGate", "release", F::GateRelease, top},
            {"noiseGate", "threshold", F::GateThreshold, int(GateThresholdTexts.size()) - 1},
        };
        // Blocks are handled in this fixed order; members() above has already refused other block
        // names.
        for (const char* block : {"compressor", "limiter", "noiseGate"}) {
            if (!d.contains(QLatin1String(block)))
                continue;
            const QString bf = field + QLatin1Char('.') + QLatin1String(block);
            const QJsonObject b = object(d.value(QLatin1String(block)), bf);
            for (auto it = b.begin(); it != b.end(); ++it) {
                const Entry* e = nullptr;
                // A member not listed for this block leaves e null and fails with its path.
                for (const Entry& c : entries)
                    if (qstrcmp(c.block, block) == 0 && it.key() == QLatin1String(c.key))
                        e = &c;
                const QString f = bf + QLatin1Char('.') + it.key();
                if (!e)
                    fail(400, f, QStringLiteral("is not a member here"));
                int code = 0;
                if (e->high < 0) {
                    // A switch keeps its code as sent (0 or kDynamicsInCircuit), unlike a band's
                    // bypass, which is stored as 0 or 1.
                    code = coded(it.value(), f, 0, 255);
                    if (code != 0 && code != kDynamicsInCircuit)
                        fail(400, f + QStringLiteral(".code"),
                             QStringLiteral("must be 0 (bypassed) or 128 (in circuit)"));
                } else {
                    code = coded(it.value(), f, 0, e->high);
                }
                set(id(K::Dynamics, o, e->field), code);
            }
        }
    }

    // Channel and index are narrowed to bytes; channels, inputs and bands reach here within 1..16
    // through pick.
    static ParameterId id(K kind, int channel, int index = 0)
    {
        return ParameterId{kind, std::uint8_t(channel), std::uint8_t(index)};
    }

    // Refers to the caller's parameters, which must outlive the Checker; CheckPatch keeps both
    // within one call.
    const MatrixParameters& m_original;
    // The working copy every set writes to; the caller's parameters are never written.
    MatrixParameters m_work;
    // Copied; only its inputs and outputs counts are read here.
    DeviceModel m_model;
    bool m_installer;
    // The parameters touched by the document, each once.
    std::vector<ParameterId> m_order;
};

} // namespace

PatchCheck CheckPatch(const QJsonObject& patch, const MatrixParameters& current, const DeviceModel& model,
                      bool installer)
{
    PatchCheck result;
    Checker checker(current, model, installer);
    // The walk and the comparison run inside one try, so a failure leaves changes empty and sets
    // problem; success leaves problem empty, with changes possibly empty too.
    try {
        checker.document(patch);
        result.changes = checker.changes();
    } catch (const Failure& f) {
        result.problem = f.problem;
    }
    return result;
}
