// The patch checker alone: what it takes, what it refuses and which field it names.
#include "server/PatchChecker.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/PresetJson.h"
#include "model/ValueCodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

using K = ParameterKind;

// A fresh parameter set reset to defaults; the tests use it as the unit's current state.
MatrixParameters defaults()
{
    MatrixParameters p;
    ResetMatrixDefaults(p);
    return p;
}

// Checks as an installer against model code 11 unless told otherwise; base is a new default set
// for each call.
PatchCheck check(const char* json, bool installer = true, int modelCode = 11, const MatrixParameters& base = defaults())
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    // Flags a test literal that is not valid JSON, because an empty object would otherwise be
    // checked silently.
    EXPECT_TRUE(doc.isObject()) << json;
    return CheckPatch(doc.object(), base, DeviceModel::fromCode(modelCode), installer);
}

// field is the path of the first offending member, in the form the checker reports it.
struct Refused {
    const char* json;
    bool installer;
    int status;
    const char* field;
};

} // namespace

TEST(PatchChecker, RefusesTheWholePatchAndNamesTheFirstBadField)
{
    // In the first case output 3's gain is valid but output 4's is not; the whole patch is still
    // refused and the named field is outputs[1].
    const Refused cases[] = {
        {R"({"outputs":[{"output":3,"gain":{"db":-12.5}},{"output":4,"gain":{"db":6.1}}]})", true, 400,
         "outputs[1].gain.db"},
        {R"({"outputs":[{"output":3,"gain":{"db":"loud"}}]})", true, 400, "outputs[0].gain.db"},
        {R"({"outputs":[{"output":3,"gain":{"code":100}}]})", true, 400, "outputs[0].gain.code"},
        {R"({"outputs":[{"output":3,"gain":{"code":600,"db":-1}}]})", true, 400, "outputs[0].gain.db"},
        {R"({"outputs":[{"output":3,"gain":{"code":33368,"muted":false}}]})", true, 400, "outputs[0].gain.muted"},
        {R"({"outputs":[{"output":3,"gain":{}}]})", true, 400, "outputs[0].gain"},
        {R"({"outputs":[{"gain":{"db":0}}]})", true, 400, "outputs[0].output"},
        {R"({"outputs":[{"output":17,"gain":{"db":0}}]})", true, 400, "outputs[0].output"},
        {R"({"outputs":[{"output":2.5,"gain":{"db":0}}]})", true, 400, "outputs[0].output"},
        {R"({"outputs":{"output":1}})", true, 400, "outputs"},
        {R"({"outputs":[{"output":1,"volume":3}]})", true, 400, "outputs[0].volume"},
        {R"({"name":"Hall"})", true, 400, "name"},
        {R"({"configuration":{}})", true, 400, "configuration"},
        {R"({"presets":[]})", true, 400, "presets"},
        {R"({"outputs":[{"output":1,"polarity":{"code":64}}]})", true, 400, "outputs[0].polarity.code"},
        {R"({"outputs":[{"output":1,"delay":{"code":13651}}]})", true, 400, "outputs[0].delay.code"},
        {R"({"outputs":[{"output":1,"bands":[{"band":6,"q":{"code":1}}]}]})", true, 400, "outputs[0].bands[0].band"},
        {R"({"outputs":[{"output":1,"bands":[{"band":2,"gain":{"db":12.5}}]}]})", true, 400,
         "outputs[0].bands[0].gain.db"},
        {R"({"outputs":[{"output":1,"bands":[{"band":2,"gain":{"db":"loud"}}]}]})", true, 400,
         "outputs[0].bands[0].gain.db"},
        {R"({"outputs":[{"output":1,"bands":[{"band":2,"gain":{"code":480,"db":0}}]}]})", true, 400,
         "outputs[0].bands[0].gain.db"},
        {R"({"outputs":[{"output":1,"crossover":{"lowPass":{"frequency":{"code":64}}}}]})", true, 400,
         "outputs[0].crossover.lowPass.frequency.code"},
        {R"({"outputs":[{"output":1,"dynamics":{"limiter":{"hold":{"code":9}}}}]})", true, 400,
         "outputs[0].dynamics.limiter.hold.code"},
        {R"({"outputs":[{"output":1,"dynamics":{"compressor":{"volume":{"code":1}}}}]})", true, 400,
         "outputs[0].dynamics.compressor.volume"},
        {R"({"outputs":[{"output":1,"crosspoints":[{"input":2,"gain":{"db":-41}}]}]})", true, 400,
         "outputs[0].crosspoints[0].gain.db"},
        // An operator: gains and mutes of inputs and outputs only.
        {R"({"outputs":[{"output":1,"gain":{"db":-3}},{"output":2,"delay":{"code":10}}]})", false, 403,
         "outputs[1].delay"},
        {R"({"outputs":[{"output":1,"crosspoints":[{"input":2,"gain":{"db":-3}}]}]})", false, 403,
         "outputs[0].crosspoints"},
        {R"({"outputs":[{"output":1,"bands":[]}]})", false, 403, "outputs[0].bands"},
        {R"({"":1})", true, 400, "\"\""},
    };
    for (const Refused& c : cases) {
        const PatchCheck r = check(c.json, c.installer);
        ASSERT_TRUE(r.problem) << c.json;
        EXPECT_EQ(r.problem->status, c.status) << c.json;
        EXPECT_EQ(r.problem->field.toStdString(), c.field) << c.json;
        EXPECT_FALSE(r.problem->message.isEmpty());
        // A refused patch yields no changes at all, even when it held valid members before the bad
        // one.
        EXPECT_TRUE(r.changes.empty()) << c.json;
    }
}

TEST(PatchChecker, AChannelTheConfigurationLacksIsRefused)
{
    // Model code 3 has four outputs, so output 5 is refused while output 4 (below) passes.
    const PatchCheck r = check(R"({"outputs":[{"output":5,"gain":{"db":0}}]})", true, 3);
    ASSERT_TRUE(r.problem);
    EXPECT_EQ(r.problem->field, "outputs[0].output");
    EXPECT_TRUE(r.problem->message.contains("4 outputs"));
    EXPECT_FALSE(check(R"({"outputs":[{"output":4,"gain":{"db":0}}]})", true, 3).problem);
}

TEST(PatchChecker, GivesTheChangesInPageOrderWithTheirCodes)
{
    MatrixParameters p = defaults();
    p.outputGain[1] = MakeLevelWord(600, false);
    p.outputGain[2] = MakeLevelWord(600, false);
    p.peq[2][1].flags = 0;
    // Named out of page order; a value set twice counts once with its last value; a value equal
    // to the current one is no change.
    const PatchCheck r = check(R"({"outputs":[
        {"output":2,"bands":[{"band":1,"bypass":{"code":128}}],"gain":{"db":-12.5,"muted":true},"delay":{"code":40}},
        {"output":1,"gain":{"code":600}}],
        "inputs":[{"input":3,"gain":{"db":1.04}},{"input":3,"gain":{"db":2.0}}]})",
                               true, 11, p);
    ASSERT_FALSE(r.problem) << r.problem->field.toStdString();
    // Builds the ParameterId for a kind, channel and optional index, such as a PEQ band.
    auto id = [](K k, int c, int i = 0) { return ParameterId{k, std::uint8_t(c), std::uint8_t(i)}; };
    // The order is inputs, then output 2's level, mute, delay and band bypass, although the JSON
    // names outputs first; input 3 appears once with the code of its last value (2.0 dB), and
    // output 1 produces no entry.
    const std::vector<std::pair<ParameterId, int>> expected{
        {id(K::InputLevel, 3), 620}, {id(K::OutputLevel, 2), 475}, {id(K::OutputMute, 2), 1},
        {id(K::Delay, 2), 40},       {id(K::PeqBypass, 2, 1), 1},
    };
    std::vector<std::pair<ParameterId, int>> got;
    for (const ParameterChange& c : r.changes) {
        got.push_back({c.id, c.after});
        // before must be the value the base set holds, so a caller can show the change or undo it.
        EXPECT_EQ(c.before, ReadParameter(p, c.id));
    }
    EXPECT_EQ(got, expected);
}

TEST(PatchChecker, TakesTheDocumentOfShowAsItIs)
{
    // What GET gives (codes, texts, db, every member) comes back through PATCH as no change.
    for (int code : {3, 11}) {
        const MatrixParameters p = defaults();
        QJsonObject doc = PresetJson(BuildMatrixImage(p, DeviceModel::fromCode(code)));
        // These header members are refused in a patch, so the document without them is what comes
        // back.
        for (const char* header : {"name", "configuration", "otherBytes"})
            doc.remove(QLatin1String(header));
        const DeviceModel m = DeviceModel::fromCode(code);
        // Only the channels the unit has.
        QJsonArray inputs = doc.value("inputs").toArray(), outputs = doc.value("outputs").toArray();
        // The document lists every channel, but channels past the model's counts are refused, so
        // the arrays are cut to the model's size.
        while (inputs.size() > m.inputs)
            inputs.removeLast();
        while (outputs.size() > m.outputs)
            outputs.removeLast();
        for (qsizetype o = 0; o < outputs.size(); ++o) {
            QJsonObject out = outputs.at(o).toObject();
            QJsonArray points = out.value("crosspoints").toArray();
            // Crosspoints name inputs, so each output's list is also cut to the model's input
            // count.
            while (points.size() > m.inputs)
                points.removeLast();
            out.insert("crosspoints", points);
            outputs.replace(o, out);
        }
        doc.insert("inputs", inputs);
        doc.insert("outputs", outputs);
        // Checked as an installer so that every member the document holds is allowed.
        const PatchCheck r = CheckPatch(doc, p, m, true);
        ASSERT_FALSE(r.problem) << r.problem->field.toStdString() << ": " << r.problem->message.toStdString();
        EXPECT_TRUE(r.changes.empty());
    }
}
