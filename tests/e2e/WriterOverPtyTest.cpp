// The paced writer's real QSerialPort on one side of a pseudo-terminal, the virtual unit on the
// other: what arrives on the wire, with the unit's own timing of every byte, and the quiet time
// after the port opens.
#include "link/FrameCodec.h"
#include "platform/MonotonicClock.h"
#include "support/PtyRig.h"
#include "support/SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr std::int64_t kMs = 1000000;

struct WriterOverPty : PtyRig, ::testing::Test {
    void SetUp() override { ASSERT_TRUE(startRig({1, 5}, 11, Line::Open)); }

    void send(int address, int command, int selector, int channel, const QByteArray& payload)
    {
        simtest::fillCommand(session->command, address, command, selector, channel, payload);
        session->sendCommand();
    }
    void send(int address, int command, int selector, int channel, std::initializer_list<int> payload)
    {
        send(address, command, selector, channel, simtest::bytes(payload));
    }
};

} // namespace

TEST_F(WriterOverPty, WorkedExamplesArriveByteForByte)
{
    send(1, 230, 100, 0, {0});
    send(5, 231, 1, 3, {123});
    ASSERT_TRUE(waitFrames(2));
    const auto frames = server.line().frames();
    EXPECT_EQ(frames[0].wire, QByteArray::fromHex("41526301e6640001004ca8b9c3"));
    EXPECT_EQ(frames[1].wire, QByteArray::fromHex("41526305e70103017b6ca8b9c3"));
    EXPECT_TRUE(frames[0].valid);
    EXPECT_TRUE(frames[1].valid);
    // Both units answered, and the parser filed the replies.
    EXPECT_TRUE(waitUntil([&] { return session->reply.LastReplyAddress == 5; }));
    EXPECT_TRUE(waitIdle());
}

// Every byte is followed by at least 3 ms, and the quiet time after the trailer's last pause
// follows frame byte 4. Checked on the writer's own clock (when each write returned): these are
// floors, which no load on the machine can break, only stretch. The unit sees the bytes through
// the kernel's pty relay, which hands them over with jitter (now and then several at once), so on
// its side only the frames themselves are checked; bench_wire_pacing measures the figures there.
TEST_F(WriterOverPty, ByteGapsAndSettlingTimes)
{
    const int channels[] = {3, 11, 25, 26, 27, 200};
    writer->setWriteLogEnabled(true);
    for (int ch : channels)
        send(9, 231, 1, ch, {123}); // address 9: nobody answers, the line stays quiet between frames
    send(9, 231, 1, 0, {123});      // closes the quiet time of the last one
    ASSERT_TRUE(waitFrames(7));
    ASSERT_TRUE(waitIdle());

    const std::vector<std::int64_t> writes = writer->takeWriteLog();
    constexpr std::size_t kWire = 13; // 3 + 7 + 3 bytes per frame
    ASSERT_EQ(writes.size(), 7 * kWire);
    for (std::size_t i = 0; i < 6; ++i) {
        for (std::size_t b = 0; b + 1 < kWire; ++b) {
            const std::size_t at = i * kWire + b;
            EXPECT_GE(writes[at + 1] - writes[at], 3 * kMs) << "frame " << i << " byte " << b;
        }
        const std::int64_t settle = FrameCodec::settlingMs(std::uint8_t(channels[i]));
        const std::int64_t quiet = writes[(i + 1) * kWire] - writes[i * kWire + kWire - 1];
        EXPECT_GE(quiet, (3 + settle) * kMs) << "channel " << channels[i];
    }

    const auto frames = server.line().frames();
    for (std::size_t i = 0; i < 6; ++i) {
        const SimFrame& f = frames[i];
        ASSERT_TRUE(f.valid) << i;
        EXPECT_EQ(f.wire.size(), int(kWire)) << i;
        EXPECT_EQ(f.channel, channels[i]) << i;
    }
}

TEST_F(WriterOverPty, FramesHandedOverOneMillisecondApartArriveWholeAndInOrder)
{
    for (int i = 0; i < 6; ++i) {
        send(9, 231, 1, 200, {i});
        pump.wait(1);
    }
    ASSERT_TRUE(waitFrames(6));
    const auto frames = server.line().frames();
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(frames[std::size_t(i)].valid) << i;
        ASSERT_EQ(frames[std::size_t(i)].payload.size(), 1);
        EXPECT_EQ(frames[std::size_t(i)].payload[0], char(i)) << "order";
    }
    EXPECT_EQ(server.line().strayBytes(), 0u);
    EXPECT_TRUE(waitIdle());
}

TEST_F(WriterOverPty, NothingReachesTheLineWhileSendingIsOff)
{
    session->link.SendEnabled = 0;
    send(1, 230, 100, 0, {0}); // a system command passes SendCommand, the writer drops it
    send(1, 231, 1, 0, {123});
    EXPECT_TRUE(waitIdle());
    pump.wait(100);
    EXPECT_EQ(server.line().frameCount(), 0u);
    EXPECT_EQ(server.line().strayBytes(), 0u);

    // A send refused by SendCommand's guard changes nothing at all.
    session->link.LinkConnected = 0;
    send(1, 21, 1, 1, {0x82, 0x58});
    EXPECT_EQ(session->link.PendingFrames.load(), 0);
}

TEST_F(WriterOverPty, LineHungUpMidFrameThenTheNextFrameArrivesWhole)
{
    // A 36-byte frame takes about 130 ms on the wire; the line goes down in the middle of it.
    send(9, 231, 1, 200, QByteArray(30, char(0x11)));
    ASSERT_TRUE(waitUntil([&] { return server.line().bytesReceived() >= 8; }));
    server.hangUp(0);
    EXPECT_TRUE(waitIdle());
    server.line().clearLog();
    // The writer has reopened the port on the new line.
    ASSERT_TRUE(waitUntil([&] { return server.hostPresent(); }));
    send(1, 230, 100, 0, {0});
    ASSERT_TRUE(waitFrames(1));
    const auto frames = server.line().frames();
    EXPECT_TRUE(frames[0].valid);
    EXPECT_EQ(frames[0].wire, QByteArray::fromHex("41526301e6640001004ca8b9c3"));
    EXPECT_TRUE(waitIdle());
}

// After the port opens, the line stays quiet for a settling time before the first frame: on the
// writer's own clock, measured from before the open (a floor that no load can break).
TEST(WriterOverPtyOpen, TheFirstFrameAfterThePortOpensWaitsOutTheQuietTime)
{
    PtyRig rig;
    ASSERT_TRUE(rig.startRig({1}, 11, PtyRig::Line::Closed));
    rig.writer->setWriteLogEnabled(true);
    const std::int64_t beforeOpen = MonotonicClock::nowNs();
    ASSERT_TRUE(rig.writer->open());
    rig.session->link.SendEnabled = 1;
    simtest::fillCommand(rig.session->command, 1, 230, 100, 0, QByteArray(1, '\0'));
    rig.session->sendCommand();
    ASSERT_TRUE(rig.waitFrames(1));
    ASSERT_TRUE(rig.waitIdle());
    EXPECT_TRUE(rig.server.line().frames()[0].valid);
    const std::vector<std::int64_t> writes = rig.writer->takeWriteLog();
    ASSERT_FALSE(writes.empty());
    EXPECT_GE(writes.front() - beforeOpen, FrameCodec::kOpenQuietMs * kMs);
}
