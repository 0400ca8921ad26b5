// What happens on the line under the server: a hang-up, a unit that stops answering, and a
// client that moves a fader at 60 Hz.
#include "ServerRig.h"

#include "model/MatrixImageCodec.h"
#include "model/ValueCodes.h"

#include <gtest/gtest.h>

using namespace servertest;

namespace {

QJsonObject outputGain(int output, double db)
{
    return QJsonObject{{"outputs", QJsonArray{QJsonObject{{"output", output}, {"gain", QJsonObject{{"db", db}}}}}}};
}

double gainDb(const QJsonObject& settings, int output)
{
    return settings.value("outputs")
        .toArray()
        .at(output - 1)
        .toObject()
        .value("gain")
        .toObject()
        .value("db")
        .toDouble();
}

// Output `output`'s gain word in the unit's running image.
void setUnitGain(LineServer& server, int address, int output, int code)
{
    server.withLine([&](SimLine& l) {
        MatrixImage& img = l.unit(std::uint8_t(address))->running();
        img[std::size_t(ImageBlockOffset(output) + kBlockOutputGain)] = std::uint8_t(code >> 8);
        img[std::size_t(ImageBlockOffset(output) + kBlockOutputGain + 1)] = std::uint8_t(code & 0xFF);
    });
}

class ServerLine : public ::testing::TestWithParam<Transport> {};

} // namespace

TEST_P(ServerLine, AHangUpIsSurvivedAndAUnitDownForAWhileIsReadAnew)
{
    ServerRig rig(GetParam());
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1, 5}));

    // A short hang-up: the writer reopens the line and changes go on.
    rig.lineServer().hangUp(0);
    rig.line.clearLog();
    ASSERT_EQ(rig.patch("/api/v1/units/5", outputGain(2, -4)).status, 200);
    EXPECT_TRUE(waitFor([&] { return !rig.frames(22, 5).empty(); })) << "no edit reached the unit after the hang-up";

    // The line down for seconds: the units go offline, and come back with their settings read
    // anew (something changed on the unit meanwhile).
    rig.lineServer().hangUp(4000);
    setUnitGain(rig.lineServer(), 5, 3, 560); // -4.0 dB, set at the unit's panel meanwhile
    bool wentOffline[2] = {false, false};
    ASSERT_TRUE(waitFor([&] {
        wentOffline[0] = wentOffline[0] || !rig.unit(1).online();
        wentOffline[1] = wentOffline[1] || !rig.unit(5).online();
        return wentOffline[0] && wentOffline[1];
    }));
    ASSERT_TRUE(rig.waitOnline({1, 5}));
    const HttpAnswer settings = rig.get("/api/v1/units/5");
    ASSERT_EQ(settings.status, 200);
    EXPECT_EQ(gainDb(settings.json, 3), -4.0);
}

TEST_P(ServerLine, ASilentUnitGoesOfflineWhileTheOtherGoesOnAndComesBackReadAnew)
{
    ServerRig rig(GetParam());
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1, 5}));
    rig.lineServer().withLine([](SimLine& l) { l.unit(5)->faults().silent = true; });
    ASSERT_TRUE(waitFor([&] { return !rig.unit(5).online(); }));
    EXPECT_EQ(rig.get("/api/v1/units/5").status, 503);
    EXPECT_EQ(rig.patch("/api/v1/units/5", outputGain(2, -5)).status, 503);
    EXPECT_EQ(rig.post("/api/v1/units/5/programs/1/recall").status, 503);
    const HttpAnswer units = rig.get("/api/v1/units");
    EXPECT_FALSE(units.json.value("units").toArray().at(1).toObject().value("online").toBool());
    EXPECT_TRUE(rig.unit(1).online());
    rig.line.clearLog();
    ASSERT_EQ(rig.patch("/api/v1/units/1", outputGain(1, -2)).status, 200);
    EXPECT_TRUE(waitFor([&] { return !rig.frames(22, 1).empty(); }));

    setUnitGain(rig.lineServer(), 5, 4, 580); // -2.0 dB
    rig.lineServer().withLine([](SimLine& l) { l.unit(5)->faults().silent = false; });
    ASSERT_TRUE(rig.waitOnline({5}));
    EXPECT_EQ(gainDb(rig.get("/api/v1/units/5").json, 4), -2.0);
}

TEST_P(ServerLine, AFaderMovedAt60HzLeavesNoBacklogOnTheLine)
{
    ServerRig rig(GetParam());
    ASSERT_TRUE(rig.started) << rig.startError.toStdString();
    ASSERT_TRUE(rig.waitOnline({1, 5}));
    rig.core().scheduler().resetMaxWaitingFrames();
    rig.line.clearLog();
    // Three seconds of a fader from -40 dB up, one change every 16.7 ms.
    const qint64 start = MonotonicClock::nowMs();
    double db = -40;
    int sent = 0;
    for (int i = 0; i < 180; ++i) {
        db = -40 + i * 0.2;
        ASSERT_EQ(rig.patch("/api/v1/units/5", outputGain(1, db)).status, 200);
        ++sent;
        const qint64 due = start + (i + 1) * 1000 / 60;
        waitFor([&] { return MonotonicClock::nowMs() >= due; });
    }
    const std::size_t atLastChange = rig.frames(22, 5).size();
    // Every change replaces the one before it while it waits: one frame of the fader at most
    // waits for the line, besides the units' status reads.
    EXPECT_LE(rig.core().scheduler().maxWaitingFrames(), 3);
    ASSERT_TRUE(
        waitFor([&] { return rig.unit(5).line().queuedFrames() == 0 && !rig.unit(5).deferred().stepsPending(); }));
    QThread::msleep(300);
    QCoreApplication::processEvents();
    const std::vector<SimFrame> gains = rig.frames(22, 5);
    // After the last change: the frame on the wire, and the last value twice.
    EXPECT_LE(gains.size() - atLastChange, 3u);
    ASSERT_FALSE(gains.empty());
    const QByteArray& last = gains.back().payload;
    EXPECT_EQ((std::uint8_t(last[0]) << 8 | std::uint8_t(last[1])) & 0x7FFF, LevelCodeFromDb(db, 200, 660));
    // Far fewer frames than changes: the line carried what it could, the newest value each time.
    EXPECT_LT(gains.size(), std::size_t(2 * sent));
}

INSTANTIATE_TEST_SUITE_P(Lines, ServerLine, ::testing::Values(Transport::Pty, Transport::Tcp),
                         [](const ::testing::TestParamInfo<Transport>& p) {
                             return p.param == Transport::Pty ? "Pty" : "Tcp";
                         });
