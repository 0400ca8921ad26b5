// The banner send on a virtual clock against a virtual unit.
#include "support/VirtualRig.h"

#include "link/BannerSender.h"

#include <gtest/gtest.h>

namespace {

struct PbRecorder : BannerObserver {
    std::vector<int> values;
    void bannerProgressChanged(int pb) override { values.push_back(pb); }
};

TEST(BannerSender, SegmentsArePaddedAndCutAtTwenty)
{
    const QString l1 = BannerSender::defaultLine1(), l2 = BannerSender::defaultLine2();
    EXPECT_EQ(BannerSender::segment(l1, l2, 0), QByteArray("    PROFES"));
    EXPECT_EQ(BannerSender::segment(l1, l2, 1), QByteArray("SIONAL    "));
    EXPECT_EQ(BannerSender::segment(l1, l2, 2), QByteArray("   DSP AMP"));
    EXPECT_EQ(BannerSender::segment(l1, l2, 3), QByteArray("LIFIER    "));
    const QString long23 = "ABCDEFGHIJKLMNOPQRSTUVW";
    // The 23-letter line is cut at twenty, so segment 1 is characters 10 to 19 and the last three
    // letters never go out.
    EXPECT_EQ(BannerSender::segment(long23, "abc", 1), QByteArray("KLMNOPQRST"));
    EXPECT_EQ(BannerSender::segment(long23, "abc", 2), QByteArray("abc       "));
    // Segment 3 of "abc" lies wholly in the padding, so it is ten spaces.
    EXPECT_EQ(BannerSender::segment(long23, "abc", 3), QByteArray(10, ' '));
}

TEST(BannerSender, SendWithSendingOffRaisesItForTheProcedureOnly)
{
    VirtualRig rig;
    VirtualUnit& u = rig.unit(9);
    PbRecorder pb;
    BannerSender banner(rig.session);
    banner.setObserver(&pb);
    // The port is open but sending is off, so the send has to switch sending on for itself and off
    // again at the end.
    rig.line->open();
    const std::int64_t t0 = rig.pump.nowMs();

    banner.send("HELLO", "ABCDEFGHIJKLMNOPQRSTUVW", 9);
    // The send returns only after at least 2700 ms have passed on the virtual clock.
    EXPECT_GE(rig.pump.nowMs() - t0, 2700);
    const auto frames = rig.frames(70);
    ASSERT_EQ(frames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[std::size_t(i)].address, 9);
        EXPECT_EQ(frames[std::size_t(i)].selector, i);
        EXPECT_EQ(frames[std::size_t(i)].payload.size(), 10);
    }
    EXPECT_EQ(u.bannerLine(1), "HELLO               ");
    EXPECT_EQ(u.bannerLine(2), "ABCDEFGHIJKLMNOPQRST");
    // The sequence starts at 0, then 10, then rises in quarter steps to 100 over the four
    // segments, and ends reset to 0.
    EXPECT_EQ(pb.values, (std::vector<int>{0, 10, 25, 50, 75, 100, 0}));
    EXPECT_EQ(rig.session.link.SendEnabled, 0);
    EXPECT_EQ(rig.session.link.LinkConnected, 0);
}

TEST(BannerSender, SendWhileOnlineLeavesTheLinkAsItWas)
{
    VirtualRig rig;
    rig.unit(1);
    rig.online(1);
    BannerSender banner(rig.session);
    banner.send("A", "B", 1);
    // Sending was on before the send, so both flags keep their online values afterwards.
    EXPECT_EQ(rig.frames(70).size(), 4u);
    EXPECT_EQ(rig.session.link.SendEnabled, 1);
    EXPECT_EQ(rig.session.link.LinkConnected, 100);
}

TEST(BannerSender, ALineTheUnitCannotReceiveIsRefusedAndNothingIsSent)
{
    const std::pair<QString, QString> lines[] = {
        {QStringLiteral("Caf") + QChar(0xE9), QStringLiteral("ok")},
        {QStringLiteral("ok"), QStringLiteral("10 ") + QChar(0x20AC)},
    };
    for (const auto& [line1, line2] : lines) {
        VirtualRig rig;
        rig.unit(9);
        rig.online(9);
        BannerSender banner(rig.session);
        EXPECT_FALSE(banner.send(line1, line2, 9));
        // Waits 300 ms so that a frame going out late would still be in the log before the empty
        // check.
        rig.pump.wait(300);
        EXPECT_TRUE(rig.frames(70).empty());
    }
    VirtualRig rig;
    rig.unit(9);
    rig.online(9);
    BannerSender banner(rig.session);
    EXPECT_TRUE(banner.send(QStringLiteral("~{plain}~"), QString(), 9));
    EXPECT_EQ(rig.frames(70).size(), 4u);
}

} // namespace
