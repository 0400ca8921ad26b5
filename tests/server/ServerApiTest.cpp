// The HTTP API end to end: the server in-process on a real line (a pty and a TCP device server)
// with two virtual units, driven by a real HTTP client.
#include "ServerRig.h"

#include "editor/DeferredSend.h"
#include "editor/MatrixEdits.h"
#include "link/FrameCodec.h"
#include "link/Session.h"
#include "model/MatrixImageCodec.h"
#include "model/PresetJson.h"
#include "model/ValueCodes.h"
#include "programs/UnitBackup.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace servertest;

namespace {

// Collects what an edit path hands to its line: the designer's own frames for a change.
class CollectingLine : public LineTransport {
public:
    explicit CollectingLine(LinkState& link) : m_link(link) {}
    // Records the frame's wire bytes in submit order and takes it off the link's PendingFrames
    // count at once, as if it had already gone out.
    void submit(const QByteArray& frame) override
    {
        wires.append(FrameCodec::wire(frame));
        m_link.PendingFrames.fetch_sub(1);
    }
    void setPortName(const QString&) override {}
    QString portName() const override { return {}; }
    void setBaudRate(qint32) override {}
    // Reports an always-open line with nothing behind it, so the session can submit to it without
    // a port.
    bool open() override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    // The wire bytes of every submitted frame, in order; tests compare this list with what the
    // server put on the line.
    QList<QByteArray> wires;

private:
    LinkState& m_link;
};

// The designer's edit path on a session of its own, for unit `address` with `params`.
struct DesignerEdits {
    QtEventPump pump;
    // Declared before `session`, so its nullptr initializer runs first and cannot overwrite the
    // pointer that the session's factory stores.
    CollectingLine* line = nullptr;
    Session session{pump, [this](LinkState& l) {
                        auto p = std::make_unique<CollectingLine>(l);
                        line = p.get();
                        return std::unique_ptr<LineTransport>(std::move(p));
                    }};
    // Manual clocking: nothing leaves until the test calls flushInputs or flushSteps, so the
    // number of frames per tick is under the test's control.
    DeferredSend deferred{session, DeferredSend::Clocking::Manual};
    MatrixEdits edits{session, deferred};

    // Gives the designer's session the same address and starting parameters as the server's unit,
    // and marks its link enabled and connected, so its edits produce the frames it would send to
    // that unit.
    DesignerEdits(int address, const MatrixParameters& params)
    {
        session.command.Address = std::uint8_t(address);
        session.link.SendEnabled = 1;
        session.link.LinkConnected = kSet;
        session.store.params = params;
    }
};

// Copies the simulated unit's running image out inside withLine, the same way the tests reach the
// simulated line everywhere else.
MatrixImage unitImage(ServerRig& rig, int address)
{
    MatrixImage image{};
    rig.lineServer().withLine([&](SimLine& l) { image = l.unit(std::uint8_t(address))->running(); });
    return image;
}

// The bytes a 4*4 unit's settings read covers.
constexpr int kSmallImageBytes = 28 * 16;

// Strips the log down to wire bytes in logged order, so it compares directly with
// CollectingLine::wires.
QList<QByteArray> wires(const std::vector<SimFrame>& frames)
{
    QList<QByteArray> out;
    for (const SimFrame& f : frames)
        out.append(f.wire);
    return out;
}

// Each TEST_P below runs once per Transport value listed at the end of the file.
class ServerApi : public ::testing::TestWithParam<Transport> {};

} // namespace

TEST_P(ServerApi, GetGivesTheUnitsAndTheirSettingsInTheJsonOfShow)
{
    ServerRig rig(GetParam());
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    // Something other than the defaults on unit 5, so that its settings are really read.
    rig.lineServer().withLine([](SimLine& l) {
        MatrixImage& img = l.unit(5)->running();
        // High byte first: 0x02 * 256 + 0x1C = 540; the test reads this block back below as the
        // second entry of "outputs".
        img[std::size_t(ImageBlockOffset(2) + kBlockOutputGain)] = 0x02;
        img[std::size_t(ImageBlockOffset(2) + kBlockOutputGain + 1)] = 0x1C; // 540: -6.0 dB
    });
    ASSERT_TRUE(rig.waitOnline({1, 5}));

    const HttpAnswer units = rig.get("/api/v1/units");
    ASSERT_EQ(units.status, 200) << units.body.toStdString();
    const QJsonArray list = units.json.value("units").toArray();
    ASSERT_EQ(list.size(), 2);
    // Every unit listed must be online, unlocked, a 4*4 model and report 16 programs.
    for (const QJsonValue v : list) {
        const QJsonObject u = v.toObject();
        EXPECT_TRUE(u.value("online").toBool());
        EXPECT_FALSE(u.value("locked").toBool());
        EXPECT_EQ(u.value("configuration").toObject().value("model").toObject().value("text").toString(), "4*4");
        EXPECT_EQ(u.value("programs").toArray().size(), 16);
    }
    // The second entry must be unit 5, so the list follows the rig's order {1, 5}.
    EXPECT_EQ(list.at(1).toObject().value("address").toInt(), 5);

    const HttpAnswer settings = rig.get("/api/v1/units/5");
    ASSERT_EQ(settings.status, 200);
    const QJsonObject out2 = settings.json.value("outputs").toArray().at(1).toObject();
    EXPECT_EQ(out2.value("gain").toObject().value("db").toDouble(), -6.0);
    EXPECT_EQ(out2.value("gain").toObject().value("text").toString(), "-6.0dB");
    // The document is show's: apply turns it back into the bytes the unit holds.
    MatrixImage applied{};
    QString error;
    // Round trip: the GET document must convert back into an image whose first 448 bytes equal
    // what the simulated unit holds.
    ASSERT_TRUE(PresetImageFromJson(settings.json, applied, error)) << error.toStdString();
    const MatrixImage held = unitImage(rig, 5);
    EXPECT_TRUE(std::equal(applied.begin(), applied.begin() + kSmallImageBytes, held.begin()));

    // An unknown address and an unknown sub-path under a known unit both give 404.
    EXPECT_EQ(rig.get("/api/v1/units/7").status, 404);
    EXPECT_EQ(rig.get("/api/v1/units/5/nothing").status, 404);
}

TEST_P(ServerApi, APatchPutsTheDesignersFramesOnTheLineByteForByte)
{
    ServerRig rig(GetParam());
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1, 5}));
    // Taken before the patch, so the designer's session below starts from the same values the
    // server started from.
    const MatrixParameters before = rig.unit(5).session().store.params;
    // Clears the log, so only the patch's frames are compared below.
    rig.line.clearLog();

    // A fader: output 3 to -12.5 dB, unmuted.
    const HttpAnswer a =
        rig.patch("/api/v1/units/5", QJsonObject{{"outputs", QJsonArray{QJsonObject{
                                                                 {"output", 3},
                                                                 {"gain", QJsonObject{{"db", -12.5}, {"muted", false}}},
                                                             }}}});
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    const QJsonObject gain = a.json.value("outputs").toArray().at(2).toObject().value("gain").toObject();
    EXPECT_EQ(gain.value("db").toDouble(), -12.5);
    EXPECT_FALSE(gain.value("muted").toBool());

    // The designer: the Output Gain page's fader, sent on two ticks of its flush timer.
    DesignerEdits designer(5, before);
    // The same change the PATCH asked for, turned into a level word through the same code range.
    designer.edits.outputGain(3, MakeLevelWord(LevelCodeFromDb(-12.5, kLevelCodeMin, kLevelCodeMax), false));
    designer.deferred.flushInputs();
    designer.deferred.flushInputs();
    // Two flushes, exactly two frames; a third would mean the fader path split the change
    // differently.
    ASSERT_EQ(designer.line->wires.size(), 2);

    // Waits until the line log holds at least the two frames, then demands the same wire bytes in
    // the same order.
    ASSERT_TRUE(waitFor([&] { return rig.frames(0, 5).size() >= 2; }));
    EXPECT_EQ(wires(rig.frames(0, 5)), designer.line->wires);

    // Several kinds at once: the compare window's "Take selected" path (which lists them as the
    // pages do), the same bytes again.
    const MatrixParameters now = rig.unit(5).session().store.params;
    rig.line.clearLog();
    const QJsonObject many{
        {"inputs", QJsonArray{QJsonObject{{"input", 2}, {"gain", QJsonObject{{"db", 3.0}, {"muted", true}}}}}},
        {"outputs", QJsonArray{QJsonObject{
                        {"output", 1},
                        {"crosspoints", QJsonArray{QJsonObject{{"input", 4}, {"gain", QJsonObject{{"db", -20.0}}}}}},
                        {"bands", QJsonArray{QJsonObject{{"band", 2}, {"gain", QJsonObject{{"db", 4.5}}}}}},
                        {"delay", QJsonObject{{"code", 125}}}}}}};
    const HttpAnswer b = rig.patch("/api/v1/units/5", many);
    ASSERT_EQ(b.status, 200) << b.body.toStdString();
    using K = ParameterKind;
    // Builds a ParameterId from kind, channel and optional index, narrowed to one byte each.
    auto id = [](K k, int c, int i = 0) { return ParameterId{k, std::uint8_t(c), std::uint8_t(i)}; };
    ParameterChanges changes;
    // Each change pairs the value held now, read from `now`, with the code the PATCH's value must
    // turn into; the list order is the one the pages use.
    for (auto [pid, code] : std::vector<std::pair<ParameterId, int>>{{id(K::InputLevel, 2), 630},
                                                                     {id(K::InputMute, 2), 1},
                                                                     {id(K::Delay, 1), 125},
                                                                     {id(K::CrosspointLevel, 1, 4), 400},
                                                                     {id(K::PeqGain, 1, 2), 645}})
        changes.push_back({pid, ReadParameter(now, pid), code});
    DesignerEdits taken(5, now);
    taken.edits.take(changes, QStringLiteral("Take selected"));
    taken.deferred.flushSteps();
    taken.deferred.flushSteps();
    // Five changes must come out as exactly eight frames over the two flushes, and the server must
    // send the same eight.
    ASSERT_EQ(taken.line->wires.size(), 8);
    ASSERT_TRUE(waitFor([&] { return rig.frames(0, 5).size() >= 8; }));
    EXPECT_EQ(wires(rig.frames(0, 5)), taken.line->wires);

    // The unit holds what the server says it holds.
    ASSERT_TRUE(waitFor([&] { return rig.line.frameCount() > 0 && rig.unit(5).line().queuedFrames() == 0; }));
    const HttpAnswer after = rig.get("/api/v1/units/5");
    MatrixImage applied{};
    QString error;
    // Same round trip as in the GET test, now after both patches.
    ASSERT_TRUE(PresetImageFromJson(after.json, applied, error));
    const MatrixImage held = unitImage(rig, 5);
    EXPECT_TRUE(std::equal(applied.begin(), applied.begin() + kSmallImageBytes, held.begin()));
}

TEST_P(ServerApi, ChangesToTwoUnitsInterleaveFrameByFrame)
{
    // No status reads in between: only the two units' edits are on the line.
    ServerRig rig(GetParam(), {1, 5}, 3, [](ServerConfig& c) { c.statusIntervalSeconds = 600; });
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1, 5}));
    // A PATCH setting outputs 1 to 4 to `db`, so each unit queues several frames at once.
    auto allOutputs = [](double db) {
        QJsonArray outputs;
        for (int o = 1; o <= 4; ++o)
            outputs.append(QJsonObject{{"output", o}, {"gain", QJsonObject{{"db", db}}}});
        return QJsonObject{{"outputs", outputs}};
    };
    rig.line.clearLog();
    ASSERT_EQ(rig.patch("/api/v1/units/1", allOutputs(-7)).status, 200);
    ASSERT_EQ(rig.patch("/api/v1/units/5", allOutputs(-9)).status, 200);
    // Sixteen gain frames in all from the two units.
    ASSERT_TRUE(waitFor([&] { return rig.frames(22).size() >= 16; }));
    const std::vector<SimFrame> gains = rig.frames(22);
    // After unit 1's first frame, which had the line to itself, the units take turns; a unit
    // may go twice where the other had nothing waiting for a moment (between its two sends).
    // One after the other, 4 + 4 + 4 + 4, would give 12.
    int runs = 0;
    // Starts at 2, so the pair of frames 0 and 1 is not counted; strict alternation from frame 1
    // on gives 0, and at most 2 repeats are allowed.
    for (std::size_t i = 2; i < 16; ++i)
        runs += gains[i].address == gains[i - 1].address ? 1 : 0;
    EXPECT_LE(runs, 2) << "frames of one unit went out back to back while the other waited";
}

TEST_P(ServerApi, APatchWithOneBadFieldAmongGoodOnesSendsNothing)
{
    ServerRig rig(GetParam());
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1, 5}));
    const QByteArray settingsBefore = rig.get("/api/v1/units/1").body;
    rig.line.clearLog();
    // The second entry is the bad one; the first and third are valid on their own.
    const QJsonObject patch{
        {"outputs", QJsonArray{QJsonObject{{"output", 1}, {"gain", QJsonObject{{"db", -3.0}}}},
                               QJsonObject{{"output", 2}, {"gain", QJsonObject{{"db", -60.0}}}},
                               QJsonObject{{"output", 3}, {"gain", QJsonObject{{"muted", true}}}}}}};
    const HttpAnswer a = rig.patch("/api/v1/units/1", patch);
    EXPECT_EQ(a.status, 400);
    // The field path counts from zero, so "outputs[1]" is the second entry, output 2.
    EXPECT_EQ(a.json.value("field").toString(), "outputs[1].gain.db");
    // Gives anything wrongly queued time to reach the line and its log before the check.
    QThread::msleep(400);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.frames(0).empty()) << "an edit went to the line";
    // The settings document must be byte for byte what it was before the refused patch.
    EXPECT_EQ(rig.get("/api/v1/units/1").body, settingsBefore);
}

TEST_P(ServerApi, StoreAndRecallAProgram)
{
    ServerRig rig(GetParam());
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1, 5}));
    auto gainOf = [](const QJsonObject& settings, int output) {
        return settings.value("outputs").toArray().at(output - 1).toObject().value("gain").toObject();
    };
    ASSERT_EQ(
        rig.patch("/api/v1/units/1",
                  QJsonObject{{"outputs", QJsonArray{QJsonObject{{"output", 2}, {"gain", QJsonObject{{"db", -8.5}}}}}}})
            .status,
        200);
    // Stores the state just patched (output 2 at -8.5 dB) into program 3.
    const HttpAnswer stored = rig.post("/api/v1/units/1/programs/3/store", QJsonObject{{"name", "Terrace"}});
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    // The stored name comes back space-padded to twelve characters: "Terrace" is 7, plus 5 spaces.
    EXPECT_EQ(stored.json.value("name").toString(), "Terrace     ");
    const HttpAnswer programs = rig.get("/api/v1/units/1/programs");
    ASSERT_EQ(programs.status, 200);
    // Program 3 is at index 2 of the list.
    const QJsonObject p3 = programs.json.value("programs").toArray().at(2).toObject();
    EXPECT_EQ(p3.value("state").toString(), "in-use");
    EXPECT_EQ(p3.value("name").toString(), "Terrace     ");

    // Something else runs now; the recall brings program 3 back (outputs muted, as a unit does).
    ASSERT_EQ(
        rig.patch("/api/v1/units/1",
                  QJsonObject{{"outputs", QJsonArray{QJsonObject{{"output", 2}, {"gain", QJsonObject{{"db", 2.0}}}}}}})
            .status,
        200);
    // While the recall runs (12 s), the unit takes no change and no other transfer. The server's
    // procedures run this thread's event loop, so the requests made meanwhile come from curl.
    auto curl = [&](const QStringList& args) {
        // Held by unique_ptr below; the shell sleeps 1 s so each request lands after the recall
        // has started, passes "curl" as $0 and the arguments as "$@", and curl prints only the
        // HTTP status.
        auto* p = new QProcess;
        p->start("sh", QStringList{"-c", "sleep 1; exec curl -s -o /dev/null -w '%{http_code}' \"$@\"", "curl"} + args);
        return p;
    };
    const QString base = rig.url("/api/v1/units/1").toString();
    std::unique_ptr<QProcess> change(curl({"-X", "PATCH", "-H", "Content-Type: application/json", "-d",
                                           R"({"outputs":[{"output":1,"gain":{"db":-1}}]})", base}));
    std::unique_ptr<QProcess> other(curl({"-X", "POST", "-H", "Content-Type: application/json", "-d",
                                          R"({"name":"Other"})", base + "/programs/2/store"}));
    // Blocks for the recall, running this thread's event loop, while the two curl requests arrive.
    const HttpAnswer recalled = rig.post("/api/v1/units/1/programs/3/recall");
    // A process already finished passes at once; otherwise it gets kDeadlineMs.
    for (QProcess* p : {change.get(), other.get()})
        ASSERT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(kDeadlineMs));
    EXPECT_EQ(change->readAllStandardOutput(), "409");
    EXPECT_EQ(other->readAllStandardOutput(), "409");
    ASSERT_EQ(recalled.status, 200) << recalled.body.toStdString();
    // The recall restores output 2 to the stored -8.5 dB and reports it muted.
    EXPECT_EQ(gainOf(recalled.json, 2).value("db").toDouble(), -8.5);
    EXPECT_TRUE(gainOf(recalled.json, 2).value("muted").toBool());
    std::uint8_t current = 0;
    // The simulated unit itself must now be running program 3.
    rig.lineServer().withLine([&](SimLine& l) { current = l.unit(1)->currentProgram; });
    EXPECT_EQ(current, 3);
    // A later GET must agree with what the recall answer reported.
    EXPECT_EQ(gainOf(rig.get("/api/v1/units/1").json, 2), gainOf(recalled.json, 2));
    // Program 17 lies past the unit's 16 programs, so 404.
    EXPECT_EQ(rig.post("/api/v1/units/1/programs/17/recall").status, 404);

    // The whole unit as tolvan16ctl backup writes it.
    const HttpAnswer backup = rig.get("/api/v1/units/1/backup");
    ASSERT_EQ(backup.status, 200) << backup.body.left(200).toStdString();
    EXPECT_EQ(backup.header("Content-Type"), "application/zip");
    EXPECT_TRUE(backup.header("Content-Disposition").contains("unit-1.t16b"));
    UnitBackup read;
    QString error;
    // The body must decode as a backup archive, complete, for address 1, with only slot 3 in use
    // under its padded name and a running image matching the unit's first 448 bytes.
    ASSERT_TRUE(BackupArchive::decode(backup.body, read, &error)) << error.toStdString();
    EXPECT_TRUE(read.complete());
    EXPECT_EQ(read.address, 1);
    EXPECT_EQ(read.slotsInUse(), QList<int>{3});
    EXPECT_EQ(read.programSlots[3].name, "Terrace     ");
    const MatrixImage held = unitImage(rig, 1);
    EXPECT_TRUE(std::equal(read.running.begin(), read.running.begin() + kSmallImageBytes, held.begin()));
}

TEST_P(ServerApi, ALockedUnitRefusesChangesUntilUnlocked)
{
    ServerRig rig(GetParam());
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1, 5}));
    const HttpAnswer locked =
        rig.post("/api/v1/units/5/lock", QJsonObject{{"password", "1234"}, {"level", "everything"}});
    ASSERT_EQ(locked.status, 200) << locked.body.toStdString();
    EXPECT_TRUE(locked.json.value("locked").toBool());
    std::uint8_t lockByte = 0;
    rig.lineServer().withLine([&](SimLine& l) { lockByte = l.unit(5)->lockState; });
    EXPECT_EQ(lockByte, 136);

    const QJsonObject change{{"outputs", QJsonArray{QJsonObject{{"output", 1}, {"gain", QJsonObject{{"db", -1.0}}}}}}};
    // From here on, the refused requests must put nothing on the line.
    rig.line.clearLog();
    // While locked, both a change and a recall answer 409; a wrong password answers 403, and only
    // the right one unlocks.
    EXPECT_EQ(rig.patch("/api/v1/units/5", change).status, 409);
    EXPECT_EQ(rig.post("/api/v1/units/5/programs/1/recall").status, 409);
    EXPECT_EQ(rig.post("/api/v1/units/5/unlock", QJsonObject{{"password", "9999"}}).status, 403);
    const HttpAnswer unlocked = rig.post("/api/v1/units/5/unlock", QJsonObject{{"password", "1234"}});
    ASSERT_EQ(unlocked.status, 200) << unlocked.body.toStdString();
    EXPECT_FALSE(unlocked.json.value("locked").toBool());
    EXPECT_TRUE(rig.frames(0).empty());
    // Once unlocked, the same change is accepted and reaches the line for unit 5.
    EXPECT_EQ(rig.patch("/api/v1/units/5", change).status, 200);
    EXPECT_TRUE(waitFor([&] { return !rig.frames(22, 5).empty(); }));
}

// Names the two instantiations "Pty" and "Tcp", so each test appears once per transport.
INSTANTIATE_TEST_SUITE_P(Lines, ServerApi, ::testing::Values(Transport::Pty, Transport::Tcp),
                         [](const ::testing::TestParamInfo<Transport>& p) {
                             return p.param == Transport::Pty ? "Pty" : "Tcp";
                         });
