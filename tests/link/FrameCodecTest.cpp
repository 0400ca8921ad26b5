/*
 * Pins the frame bytes and settling times produced by FrameCodec against fixed expected values.
 * layout() gives address, command, selector, channel, payload length, the payload bytes and a
 * checksum, and wire() puts a fixed three-byte head and three-byte tail around that.
 */
#include "link/FrameCodec.h"

#include <gtest/gtest.h>

namespace {
// Turns a hex string into the raw bytes the codec output is compared with.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}
} // namespace

TEST(FrameCodec, ConnectToAddressOneMatchesTheWorkedExample)
{
    CommandRecord r;
    r.Address = 1;
    r.Command = 230;
    r.Selector = 100;
    r.Channel = 0;
    r.PayloadLength = 1;
    r.Payload[1] = 0;
    // The checksum is the sum of the header and payload bytes modulo 256: 1 + 230 + 100 + 0 + 1 +
    // 0 = 332, less 256 is 76, which is 0x4c.
    EXPECT_EQ(FrameCodec::wire(FrameCodec::layout(r)), hex("415263"
                                                           "01e6640001004c"
                                                           "a8b9c3"));
}

TEST(FrameCodec, SearchProbeForAddressFiveMatchesTheWorkedExample)
{
    CommandRecord r;
    r.Address = 5;
    r.Command = 231;
    r.Selector = 1;
    r.Channel = 3;
    r.PayloadLength = 1;
    r.Payload[1] = 123;
    // 5 + 231 + 1 + 3 + 1 + 123 = 364, less 256 is 108, giving the checksum 0x6c.
    EXPECT_EQ(FrameCodec::wire(FrameCodec::layout(r)), hex("415263"
                                                           "05e70103017b6c"
                                                           "a8b9c3"));
}

TEST(FrameCodec, EmptyPayloadGivesSixBytesWithHeaderChecksum)
{
    CommandRecord r;
    r.Address = 200;
    r.Command = 100;
    r.Selector = 7;
    r.Channel = 9;
    r.PayloadLength = 0;
    r.Payload[1] = 0x55; // not part of the frame
    const QByteArray f = FrameCodec::layout(r);
    ASSERT_EQ(f.size(), 6);
    // Only PayloadLength payload bytes are used, so Payload[1] is left out and the frame is the
    // five header bytes plus their checksum.
    EXPECT_EQ(std::uint8_t(f[5]), std::uint8_t((200 + 100 + 7 + 9 + 0) & 0xFF));
}

TEST(FrameCodec, SettlingTimeFollowsFrameByteFour)
{
    struct Case {
        int byte4;
        int ms;
    };
    // Neighbouring values pin where the time changes: 25 and 26 agree, 27 differs, 199 and 200
    // fall on either side of a step, and 0 gives the same as 3.
    for (const Case c : {Case{3, 37}, {11, 38}, {25, 137}, {26, 137}, {27, 67}, {199, 37}, {200, 5}, {255, 5}, {0, 37}})
        EXPECT_EQ(FrameCodec::settlingMs(std::uint8_t(c.byte4)), c.ms) << "byte 4 = " << c.byte4;
}
