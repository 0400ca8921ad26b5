// The matrix command senders, read back as frames by the virtual unit.
#include "support/EditorLineFixture.h"

#include <functional>

namespace {

// One sender call and the frame it must produce. The name becomes the gtest case name, and
// payloadHex is compared with QByteArray::toHex output, which is lowercase.
struct SenderCase {
    const char* name;
    int channel; // CommandRecord.Channel before the call
    std::function<void(MatrixCommands&)> send;
    int command;
    int selector;
    int expectedChannel;
    const char* payloadHex;
};

class MatrixCommandsTest : public EditorLineFixture, public ::testing::WithParamInterface<SenderCase> {};

// The last four values are narrowed to bytes. On the line, a band sends its frequency 35 higher
// (203 as 0x00ee), then gain and Q, then one byte holding flags, band number times 16 and type:
// 0x80 + 0x30 + 1 is 0xb1.
PeqBand band(int frequency, int gain, int q, int type, int number, int flags)
{
    PeqBand b;
    b.frequency = frequency;
    b.gain = gain;
    b.q = std::uint8_t(q);
    b.type = std::uint8_t(type);
    b.band = std::uint8_t(number);
    b.flags = std::uint8_t(flags);
    return b;
}

} // namespace

// Each sender must put exactly one frame on the line, which the simulated unit parses as valid and
// addressed to unit 1. Payloads are big-endian: delay 13650 is 0x3552 in three bytes, and a filter
// type goes out one higher than passed (24 as 0x19, then 100 as 0x0064). For a crosspoint the
// selector is the output and the channel the input.
TEST_P(MatrixCommandsTest, FrameOnTheLine)
{
    const SenderCase& c = GetParam();
    // Set first so the rows can show which senders overwrite the record's channel.
    session->command.Channel = std::uint8_t(c.channel);
    MatrixCommands commands(*session);
    c.send(commands);
    const auto frames = drain();
    ASSERT_EQ(frames.size(), 1u);
    const SimFrame& f = frames.front();
    EXPECT_TRUE(f.valid) << f.error.toStdString();
    EXPECT_EQ(f.address, 1);
    EXPECT_EQ(f.command, c.command);
    EXPECT_EQ(f.selector, c.selector);
    EXPECT_EQ(f.channel, c.expectedChannel);
    EXPECT_EQ(f.payload.toHex().toStdString(), std::string(c.payloadHex));
}

// Every sender but the output copy takes its channel as an argument, whatever the record held
// before (77 here); the output copy leaves the record's channel as it was.
INSTANTIATE_TEST_SUITE_P(
    Senders, MatrixCommandsTest,
    ::testing::Values(
        SenderCase{"InputGainMuted", 77, [](MatrixCommands& m) { m.SendInputGain(4, 0x8258); }, 21, 4, 4, "8258"},
        SenderCase{"OutputGainOpen", 77, [](MatrixCommands& m) { m.SendOutputGain(9, 0x0258); }, 22, 9, 9, "0258"},
        SenderCase{"Polarity", 77, [](MatrixCommands& m) { m.SendPolarity(2, 0x80); }, 23, 2, 2, "80"},
        SenderCase{"DelayAtMaximum", 77, [](MatrixCommands& m) { m.SendDelay(7, 13650); }, 24, 7, 7, "003552"},
        SenderCase{"HighPassLinkwitz", 77, [](MatrixCommands& m) { m.SendHighPass(2, 100, 24); }, 25, 2, 2, "190064"},
        SenderCase{"LowPass", 77, [](MatrixCommands& m) { m.SendLowPass(16, 393, 0); }, 26, 16, 16, "010189"},
        SenderCase{"PeqBandLowest", 77, [](MatrixCommands& m) { m.SendPeqBand(1, band(0, 600, 20, 0, 1, 0)); }, 27, 1,
                   1, "002302581410"},
        SenderCase{"PeqBandHiShelfBypassed", 77,
                   [](MatrixCommands& m) { m.SendPeqBand(5, band(203, 635, 20, 1, 3, 0x80)); }, 27, 5, 5,
                   "00ee027b14b1"},
        SenderCase{"LimiterSwitch", 77, [](MatrixCommands& m) { m.SendDynamicsByte(3, 28, 0x80); }, 28, 3, 3, "80"},
        SenderCase{"GateThreshold", 77, [](MatrixCommands& m) { m.SendDynamicsByte(12, 42, 2); }, 42, 12, 12, "02"},
        SenderCase{"CrosspointInputIntoOutput", 77, [](MatrixCommands& m) { m.SendCrosspoint(3, 5, 0x0258); }, 32, 5, 3,
                   "0258"},
        SenderCase{"OutputCopyKeepsChannel", 9, [](MatrixCommands& m) { m.SendOutputCopy(1, 2); }, 237, 1, 9, "0102"}),
    [](const ::testing::TestParamInfo<SenderCase>& p) { return std::string(p.param.name); });

// Two different senders are tried so that the connection check is seen in more than one of them.
TEST_F(EditorLineFixture, SendersAreDroppedWhileNotConnected)
{
    session->link.LinkConnected = 0;
    MatrixCommands commands(*session);
    commands.SendInputGain(1, 0x0258);
    commands.SendCrosspoint(1, 2, 0x0258);
    EXPECT_TRUE(drain().empty());
    // The edit still counts as a change to be saved.
    EXPECT_EQ(session->link.SettingsModified, 100);
}
