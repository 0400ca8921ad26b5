// Connect, quick connect, disconnect, unit status and the status timer, on a virtual clock
// against virtual units. The settings upload is a stand-in here (its own tests are with the
// program memory); what is tested is the link's attempts, flags, frames and texts.
#include "support/VirtualRig.h"

#include "link/FrameCodec.h"
#include "support/SimTestSupport.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kHandshake = 230;

// The upload as the program memory would leave it: the last chunk complete, or not.
LinkSession::SettingsUpload fakeUpload(VirtualRig& rig, bool completes, int* calls)
{
    return [&rig, completes, calls] {
        ++*calls;
        rig.session.reply.KeyedReplies[100].Count = completes ? 16 : 8;
        return completes;
    };
}

std::vector<SimFrame> withSelector(const std::vector<SimFrame>& frames, int selector)
{
    std::vector<SimFrame> out;
    for (const auto& f : frames)
        if (f.selector == selector)
            out.push_back(f);
    return out;
}

TEST(LinkSession, ConnectToAnAnsweringUnitGoesOnlineAfterOneAttempt)
{
    VirtualRig rig;
    VirtualUnit& u = rig.unit(7);
    u.info = {4, 5, 6};
    int uploads = 0;
    rig.link.setSettingsUpload(fakeUpload(rig, true, &uploads));
    rig.link.setAddressBox(7);
    ASSERT_TRUE(rig.link.prepareConnect());

    EXPECT_TRUE(rig.link.connect());
    EXPECT_EQ(uploads, 1);
    const auto hs = rig.frames(kHandshake);
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(hs[0].address, 7);
    EXPECT_EQ(hs[0].selector, 100);
    EXPECT_EQ(hs[0].payload, QByteArray(1, '\0'));

    const LinkState& l = rig.session.link;
    EXPECT_EQ(l.LinkConnected, 100);
    EXPECT_EQ(l.SendEnabled, 1);
    EXPECT_EQ(l.OnlineIndicator, 100);
    EXPECT_EQ(l.UnitInfo[0], 4);
    EXPECT_EQ(l.UnitInfo[2], 6);
    EXPECT_EQ(rig.seen.connection, std::vector<bool>{true});
    EXPECT_EQ(rig.seen.lastProgress(), 0);
    EXPECT_EQ(rig.seen.handshakes, std::vector<int>{7});
    // Ready (prepare), running for the attempts, ready again.
    EXPECT_EQ(rig.seen.connectRunningSeen, (std::vector<bool>{false, true, false}));
    // Progress of the first attempt, then 100, then 0.
    EXPECT_EQ(rig.seen.progress, (std::vector<int>{10, 100, 0}));
}

struct FailingUnit {
    const char* name;
    bool answersHandshake; // with the right address
    SimFaults faults;
};

class ConnectFailure : public ::testing::TestWithParam<FailingUnit> {};

TEST_P(ConnectFailure, TenAttemptsThenOfflineWithTwoDisconnectFrames)
{
    VirtualRig rig;
    VirtualUnit& u = rig.unit(1);
    u.faults() = GetParam().faults;
    u.lockState = 130;
    rig.session.link.LockState = 55;
    int uploads = 0;
    rig.link.setSettingsUpload(fakeUpload(rig, false, &uploads));
    ASSERT_TRUE(rig.link.prepareConnect());

    EXPECT_FALSE(rig.link.connect());
    EXPECT_EQ(uploads, GetParam().answersHandshake ? 10 : 0);

    const auto all = rig.frames(kHandshake);
    const auto hs = withSelector(all, 100);
    const auto bye = withSelector(all, 80);
    ASSERT_EQ(hs.size(), 10u);
    ASSERT_EQ(bye.size(), 2u);
    EXPECT_GT(bye[0].startNs(), hs.back().startNs());
    // 400 ms apart (PumpWait 400 plus a few ms of SendCommand's courtesy wait at most).
    EXPECT_GE(VirtualRig::ms(bye[1].startNs() - bye[0].startNs()), 400.0);
    EXPECT_LT(VirtualRig::ms(bye[1].startNs() - bye[0].startNs()), 420.0);

    if (!GetParam().answersHandshake) {
        // From the third attempt on the port is reopened first: 300 ms more between attempts.
        // The first and the third handshake each wait out the quiet time after an open.
        const double first = VirtualRig::ms(hs[1].startNs() - hs[0].startNs());
        const double later = VirtualRig::ms(hs[2].startNs() - hs[1].startNs());
        EXPECT_NEAR(later - first, 300.0 + 2 * FrameCodec::kOpenQuietMs, 2.0);
    }

    const LinkState& l = rig.session.link;
    EXPECT_EQ(l.LinkConnected, 0);
    EXPECT_EQ(l.SendEnabled, 0);
    EXPECT_EQ(l.OnlineIndicator, 0);
    EXPECT_EQ(l.LockState, 0);
    EXPECT_EQ(rig.seen.connection, std::vector<bool>{false});
    EXPECT_EQ(rig.seen.connectRunningSeen.back(), false);
    // Progress 10, 20, ... 100 for the attempts, then 100 and 0.
    std::vector<int> expected;
    for (int i = 1; i <= 10; ++i)
        expected.push_back(10 * i);
    expected.push_back(100);
    expected.push_back(0);
    EXPECT_EQ(rig.seen.progress, expected);
}

SimFaults silent()
{
    SimFaults f;
    f.silent = true;
    return f;
}
SimFaults wrongAddress()
{
    SimFaults f;
    f.wrongAddress = true;
    return f;
}

INSTANTIATE_TEST_SUITE_P(Units, ConnectFailure,
                         ::testing::Values(FailingUnit{"Silent", false, silent()},
                                           FailingUnit{"WrongAddress", false, wrongAddress()},
                                           FailingUnit{"UploadIncomplete", true, SimFaults{}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(LinkSession, AConnectWhoseNetworkPortCannotBeOpenedAgainEndsThereAndSaysSo)
{
    // The unit does not answer and, from the first reopen on, the port cannot be opened: a network
    // port (its device server gone) ends the attempts there; a serial port goes through all ten.
    for (const bool network : {true, false}) {
        VirtualRig rig;
        rig.unit(1).faults().silent = true;
        rig.ports.setOneRunPath(network ? QStringLiteral("tcp://127.0.0.1:4001") : QStringLiteral("/dev/ttyUSB0"));
        ASSERT_TRUE(rig.link.prepareConnect());
        rig.line->setPortAvailable(false);
        EXPECT_FALSE(rig.link.connect()) << network;
        EXPECT_EQ(rig.seen.handshakes.size(), network ? 2u : 10u) << network;
        EXPECT_EQ(rig.seen.linesUnavailable, network ? 1 : 0) << network;
        // Ended as any failed connect.
        EXPECT_EQ(rig.session.link.LinkConnected, 0) << network;
        EXPECT_EQ(rig.session.link.SendEnabled, 0) << network;
        EXPECT_EQ(rig.seen.connection, std::vector<bool>{false}) << network;
        EXPECT_EQ(rig.seen.connectRunningSeen.back(), false) << network;
        EXPECT_EQ(rig.seen.lastProgress(), 0) << network;
    }
}

// An abort (the designer closing, SIGTERM) requested `afterMs` into `procedure`.
bool abortedAfter(VirtualRig& rig, int afterMs, const std::function<void()>& procedure)
{
    const std::int64_t at = rig.pump.nowMs() + afterMs;
    const int id = rig.pump.addTickHandler([&rig, at](std::int64_t nowNs) {
        if (nowNs / 1000000 == at)
            rig.pump.requestAbort();
    });
    const bool completed = rig.session.runProcedure(procedure);
    rig.pump.removeTickHandler(id);
    return completed;
}

TEST(LinkSession, AnAbortedConnectEndsLikeAFailedOne)
{
    // Aborted while the handshake waits, and while the settings upload runs.
    for (const bool uploading : {false, true}) {
        VirtualRig rig;
        VirtualUnit& u = rig.unit(1);
        u.faults().silent = !uploading;
        u.lockState = 130;
        int uploads = 0;
        rig.link.setSettingsUpload([&] {
            ++uploads;
            rig.pump.wait(5000); // a long upload
            return false;
        });
        ASSERT_TRUE(rig.link.prepareConnect());
        rig.seen.connectRunningSeen.clear();

        EXPECT_FALSE(abortedAfter(rig, uploading ? 1000 : 700, [&] { rig.link.connect(); }));
        EXPECT_EQ(uploads, uploading ? 1 : 0);
        const LinkState& l = rig.session.link;
        EXPECT_EQ(l.LinkConnected, 0) << uploading;
        EXPECT_EQ(l.SendEnabled.load(), 0) << uploading;
        EXPECT_EQ(l.OnlineIndicator, 0);
        EXPECT_EQ(l.LockState, 0);
        EXPECT_EQ(rig.seen.lastProgress(), 0);
        EXPECT_EQ(rig.seen.connection, std::vector<bool>{false});
        EXPECT_EQ(rig.seen.connectRunningSeen, (std::vector<bool>{true, false}));
        // As after ten failed attempts, the unit is told twice that the link is closed.
        EXPECT_EQ(withSelector(rig.frames(kHandshake), 80).size(), 2u) << uploading;
        EXPECT_FALSE(rig.pump.abortRequested());
        // An edit made now stays off the line.
        rig.sim.clearLog();
        rig.session.command.Command = 21;
        rig.session.sendCommand();
        rig.pump.wait(200);
        EXPECT_TRUE(rig.sim.frames().empty());
    }
}

TEST(LinkSession, AnAbortedQuickConnectEndsLikeAFailedOne)
{
    VirtualRig rig;
    rig.unit(1).faults().silent = true;
    ASSERT_TRUE(rig.link.prepareConnect());
    EXPECT_FALSE(abortedAfter(rig, 150, [&] { rig.link.quickConnect(); }));
    const LinkState& l = rig.session.link;
    EXPECT_EQ(l.LinkConnected, 0);
    EXPECT_EQ(l.SendEnabled.load(), 0);
    EXPECT_EQ(l.OnlineIndicator, 0);
    EXPECT_EQ(rig.seen.connection, std::vector<bool>{false});
}

TEST(LinkSession, AnAbortedDisconnectStillEndsNotConnected)
{
    VirtualRig rig;
    rig.unit(1);
    rig.online(1);
    // Aborted during the second's progress animation.
    EXPECT_FALSE(abortedAfter(rig, 600, [&] { rig.link.disconnect(); }));
    const LinkState& l = rig.session.link;
    EXPECT_EQ(l.LinkConnected, 0);
    EXPECT_EQ(l.SendEnabled.load(), 0);
    EXPECT_EQ(rig.seen.lastProgress(), 0);
    EXPECT_EQ(withSelector(rig.frames(kHandshake), 80).size(), 2u);
}

TEST(LinkSession, ConnectWhileConnectedDisconnectsFirst)
{
    VirtualRig rig;
    rig.unit(1);
    int uploads = 0;
    rig.link.setSettingsUpload(fakeUpload(rig, true, &uploads));
    rig.online(1);

    EXPECT_TRUE(rig.link.connect());
    const auto all = rig.frames(kHandshake);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].selector, 80);
    EXPECT_EQ(all[1].selector, 80);
    EXPECT_EQ(all[2].selector, 100);
    EXPECT_EQ(rig.seen.disconnectStarts, 1);
}

TEST(LinkSession, StatusReplyWithLockByte129ReportsTheUnitLocked)
{
    VirtualRig rig;
    VirtualUnit& u = rig.unit(1);
    u.lockState = 129;
    int uploads = 0;
    rig.link.setSettingsUpload(fakeUpload(rig, true, &uploads));
    ASSERT_TRUE(rig.link.prepareConnect());
    ASSERT_TRUE(rig.link.connect());

    EXPECT_EQ(rig.session.link.LockState, 129);
    EXPECT_EQ(rig.seen.unitLock, std::vector<bool>{true});
    rig.link.statusTick();
    EXPECT_TRUE(rig.link.lockSeen());
    EXPECT_EQ(rig.seen.lockSeen, (std::vector<bool>{true}));
}

TEST(LinkSession, QuickConnectToTheRightAddressGoesOnline)
{
    VirtualRig rig;
    rig.unit(12).lockState = 0;
    rig.link.setAddressBox(12);
    const std::int64_t t0 = rig.pump.nowMs();
    EXPECT_TRUE(rig.link.quickConnect());
    EXPECT_EQ(rig.pump.nowMs() - t0, 300);
    const auto hs = rig.frames(kHandshake);
    ASSERT_EQ(hs.size(), 1u);
    EXPECT_EQ(hs[0].payload, QByteArray(1, char(100)));
    EXPECT_EQ(rig.session.link.LinkConnected, 100);
    EXPECT_EQ(rig.session.link.SendEnabled, 1);
    EXPECT_EQ(rig.session.link.OnlineIndicator, 100);
    EXPECT_EQ(rig.seen.connection, std::vector<bool>{true});
    EXPECT_EQ(rig.seen.unitLock, std::vector<bool>{false});
}

TEST(LinkSession, QuickConnectWithoutStatusDataAppliesTheStoredStatus)
{
    VirtualRig rig;
    VirtualUnit& u = rig.unit(1);
    // Only the marker and the header arrive: the address counts, no data byte is stored.
    u.faults().partialReplies = true;
    u.faults().partialReplyBytes = 9;
    rig.session.reply.KeyedReplies[210].Count = 16;
    rig.session.reply.KeyedReplies[210].Data[3] = 136;
    EXPECT_TRUE(rig.link.quickConnect());
    EXPECT_EQ(rig.session.link.LockState, 136);
    EXPECT_TRUE(rig.seen.locked());
    EXPECT_TRUE(rig.seen.connected());
}

TEST(LinkSession, QuickConnectWithoutAnswerIsSentOnceMoreThenGoesOfflineWithSendingOff)
{
    struct Case {
        const char* name;
        SimFaults faults;
    };
    for (const Case& c : {Case{"silent", silent()}, Case{"wrong address", wrongAddress()}}) {
        VirtualRig rig;
        rig.unit(1).faults() = c.faults;
        const std::int64_t t0 = rig.pump.nowMs();
        EXPECT_FALSE(rig.link.quickConnect()) << c.name;
        EXPECT_EQ(rig.pump.nowMs() - t0, 600) << c.name;
        const auto hs = rig.frames(kHandshake);
        ASSERT_EQ(hs.size(), 2u) << c.name;
        EXPECT_EQ(hs[1].wire, hs[0].wire) << c.name;
        EXPECT_EQ(rig.session.link.LinkConnected, 0) << c.name;
        EXPECT_EQ(rig.session.link.SendEnabled, 0) << c.name;
        EXPECT_EQ(rig.seen.connection, std::vector<bool>{false}) << c.name;
    }
}

// A unit of the strict kind still holds the head of a frame that an earlier program broke off
// (killed mid-frame, a moment before this one opened the port): the first frame after the open
// would complete that head, and the unit would drop both.
TEST(LinkSession, AQuickConnectGetsThroughToAUnitHoldingTheHeadOfABrokenFrame)
{
    const QByteArray chunkWrite = simtest::wire(1, 205, 4, 0, QByteArray(17, char(0x11)));
    const QByteArray quick = simtest::wire(1, kHandshake, 100, 0, QByteArray(1, char(100)));
    struct Case {
        const char* name;
        int forgetAfterMs; // the unit's own time-out for a frame begun and left; 0: none
        QByteArray head;   // what the earlier program got onto the line
        std::size_t quickConnectsSent;
    };
    const Case cases[] = {
        // It times the head out over the quiet time after the open: the first one is answered.
        {"times out", 30, chunkWrite.left(12), 1},
        // It never forgets: the first quick connect completes the head, the second is answered.
        {"holds on", 0, quick.left(9), 2},
    };
    for (const Case& c : cases) {
        VirtualRig rig;
        rig.unit(1);
        rig.sim.setStrictFraming(true, c.forgetAfterMs);
        rig.sim.feed(c.head, rig.pump.nowNs());
        rig.pump.wait(5);
        rig.line->open();
        rig.link.setAddressBox(1);
        EXPECT_TRUE(rig.link.quickConnect()) << c.name;
        EXPECT_EQ(rig.session.link.LinkConnected, 100) << c.name;
        EXPECT_EQ(rig.frames(kHandshake).size(), 1u) << c.name << ": one quick connect was answered";
        EXPECT_EQ(rig.seen.framesSentTo.size(), c.quickConnectsSent) << c.name;

        // And the next command is answered as well.
        rig.session.reply.LastReplyAddress = 0;
        simtest::fillCommand(rig.session.command, 1, 231, 1, 0, QByteArray(1, char(123)));
        rig.session.sendCommand();
        rig.pump.wait(300);
        EXPECT_EQ(rig.session.reply.LastReplyAddress, 1) << c.name;
    }
}

TEST(LinkSession, DisconnectWhileConnectedSendsTheFrameTwice300msApart)
{
    VirtualRig rig;
    rig.unit(1);
    rig.online(1);
    rig.session.command.Channel = 0;
    rig.session.link.LockState = 132;

    const std::int64_t t0 = rig.pump.nowMs();
    rig.link.disconnect();
    const auto bye = rig.frames(kHandshake);
    ASSERT_EQ(bye.size(), 2u);
    const QByteArray expected = QByteArray::fromHex("415263"
                                                    "01E6500001"
                                                    "00"
                                                    "38"
                                                    "A8B9C3");
    EXPECT_EQ(bye[0].wire.toHex(), expected.toHex());
    EXPECT_EQ(bye[1].wire.toHex(), expected.toHex());
    EXPECT_NEAR(VirtualRig::ms(bye[1].startNs() - bye[0].startNs()), 300.0, 12.0);
    // 300 ms between the sends and the one-second progress animation.
    EXPECT_GE(rig.pump.nowMs() - t0, 1300);

    std::vector<int> expectedProgress;
    for (int p = 10; p <= 100; p += 10)
        expectedProgress.push_back(p);
    expectedProgress.push_back(0);
    EXPECT_EQ(rig.seen.progress, expectedProgress);
    EXPECT_EQ(rig.session.link.LinkConnected, 0);
    EXPECT_EQ(rig.session.link.SendEnabled, 0);
    EXPECT_EQ(rig.session.link.LockState, 0);
    EXPECT_EQ(rig.seen.unitLock, std::vector<bool>{false});
    EXPECT_EQ(rig.seen.textRefreshes, std::vector<bool>{false});
    EXPECT_EQ(rig.seen.disconnectedFrom, std::vector<int>{1});
    EXPECT_EQ(rig.seen.disconnectStarts, 1);
}

TEST(LinkSession, DisconnectAfterPrepareWithoutConnectStillPutsBothFramesOnTheLine)
{
    // SendEnabled 1 but never connected: no progress animation, and sending is switched off
    // right after; the second frame must not be dropped at its turn.
    VirtualRig rig;
    rig.unit(1);
    ASSERT_TRUE(rig.link.prepareConnect());
    rig.link.disconnect();
    EXPECT_EQ(withSelector(rig.frames(kHandshake), 80).size(), 2u);
    EXPECT_EQ(rig.session.link.SendEnabled, 0);
    EXPECT_TRUE(rig.seen.progress.empty() || rig.seen.progress.back() == 0);
}

TEST(LinkSession, DisconnectWithSendingOffOnlyResetsTheDisplay)
{
    VirtualRig rig;
    rig.unit(1);
    rig.session.link.LinkConnected = 100;
    rig.session.link.OnlineIndicator = 100;
    const std::int64_t t0 = rig.pump.nowMs();
    rig.link.disconnect();
    EXPECT_EQ(rig.pump.nowMs(), t0);
    EXPECT_EQ(rig.sim.frameCount(), 0u);
    EXPECT_EQ(rig.session.link.OnlineIndicator, 0);
    EXPECT_EQ(rig.seen.textRefreshes, std::vector<bool>{false});
    EXPECT_EQ(rig.seen.disconnectStarts, 1);
    EXPECT_TRUE(rig.seen.disconnectedFrom.empty());
}

TEST(LinkSession, PrepareConnectFailsWhenThePortDoesNotOpen)
{
    VirtualRig rig;
    rig.line->setPortAvailable(false);
    EXPECT_FALSE(rig.link.prepareConnect());
    EXPECT_EQ(rig.session.link.SendEnabled, 0);
    EXPECT_TRUE(rig.seen.connectRunningSeen.empty());
    rig.line->setPortAvailable(true);
    EXPECT_TRUE(rig.link.prepareConnect());
    EXPECT_EQ(rig.session.link.SendEnabled, 1);
    EXPECT_EQ(rig.session.reply.LastReplyAddress, 0);
}

TEST(LinkSession, StatusTickReportsTheLineOnceAUnitHasAnswered)
{
    using A = SessionObserver::LineActivity;
    VirtualRig rig;
    Session& s = rig.session;
    s.command.Address = 9;
    s.reply.LastReplyAddress = 0;
    rig.link.statusTick();
    EXPECT_TRUE(rig.seen.activity.empty()); // no reply yet

    s.reply.LastReplyAddress = 9;
    s.link.PendingFrames = -1; // below 0 after a connect zeroed it: still finished
    rig.link.statusTick();
    s.link.PendingFrames = 3;
    s.command.Selector = 150;
    rig.link.statusTick();
    s.command.Selector = 200; // frames queued, but not of an edit: nothing said
    rig.link.statusTick();
    EXPECT_EQ(rig.seen.activity, (std::vector<std::pair<int, A>>{{9, A::Finished}, {9, A::Sending}}));
}

TEST(LinkSession, StatusTickReportsTheLockByteWhenItChanges)
{
    VirtualRig rig;
    for (int lockState : {128, 129, 140, 0, 0}) {
        rig.session.link.LockState = std::uint8_t(lockState);
        rig.link.statusTick();
    }
    // 128 is unlocked, as before any tick; 129 and 140 are both locked.
    EXPECT_EQ(rig.seen.lockSeen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(rig.link.lockSeen());
}

} // namespace
