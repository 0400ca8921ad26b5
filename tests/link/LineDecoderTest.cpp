// The line decoder: every frame the designer sends decoded into words, replies, broken frames and
// noise, chunks split anywhere, and the JSON Lines record.
#include "link/LineDecoder.h"
#include "support/SimTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Builds a sent frame through the shared test helper from plain int values.
QByteArray wire(int address, int command, int selector, int channel, std::initializer_list<int> payload)
{
    return simtest::wire(address, command, selector, channel, simtest::bytes(payload));
}

// Builds a 26-byte received reply: a three-byte marker, the address, two zero bytes, gate, tag and
// key, sixteen copies of the data byte and a closing zero.
QByteArray reply(int address, int gate, int tag, int key, int dataByte = 0x11)
{
    QByteArray r = QByteArray::fromHex("f5faf7");
    r += char(address);
    r += char(0x00);
    r += char(0x00);
    r += char(gate);
    r += char(tag);
    r += char(key);
    r += QByteArray(16, char(dataByte));
    r += char(0x00);
    return r;
}

// Feeds the whole stream stamped at time 5, then flushes at time 6 so that an unfinished tail also
// comes out as an item.
std::vector<LineItem> decodeAll(LineItem::Direction direction, const QByteArray& bytes)
{
    LineDecoder d(direction);
    auto items = d.feed(bytes, 5);
    for (LineItem& i : d.flush(6))
        items.push_back(i);
    return items;
}

} // namespace

TEST(LineDecoder, EveryFrameTheDesignerSendsIsDecodedIntoWords)
{
    struct Case {
        QByteArray wire;
        const char* name;
        const char* meaning;
    };
    const Case cases[] = {
        {wire(1, 21, 3, 3, {0x82, 0x26}), "input gain", "Input 3 gain -5.0dB, muted"},
        {wire(1, 22, 2, 2, {0x02, 0x58}), "output gain", "Output 2 gain 0.0dB"},
        {wire(1, 23, 4, 4, {0x80}), "polarity", "Output 4 polarity inverted"},
        {wire(1, 24, 5, 5, {0x00, 0x0B, 0x63}), "delay", "Output 5 delay 291.50ms"},
        {wire(1, 25, 6, 6, {1, 0, 0}), "high-pass", "Output 6 high-pass FLAT THRU at 10Hz"},
        {wire(1, 26, 6, 6, {1, 0x01, 0x89}), "low-pass", "Output 6 low-pass FLAT THRU at 19.8KHz"},
        // Band 2 of output 3: index 203 (+35 = 238), gain 660, Q 20, PEQ, active.
        {wire(1, 27, 3, 3, {0x00, 238, 0x02, 0x94, 20, 0x20}), "PEQ band",
         "Output 3 PEQ 2: PEQ 1.00KHz, 6dB, Q 3.0, active"},
        {wire(1, 28, 1, 1, {0x80}), "limiter switch", "Output 1 limiter switch in circuit"},
        {wire(1, 42, 7, 7, {0}), "noise-gate threshold", "Output 7 noise-gate threshold 0FF"},
        {wire(1, 32, 5, 3, {0x02, 0x4E}), "crosspoint", "Output 3 matrix input 5 -1.0dB"},
        {wire(1, 70, 2, 0, {'H', 'a', 'l', 'l', ' ', 'A', ' ', ' ', ' ', ' '}), "banner text",
         "segment 2: \"Hall A    \""},
        {wire(1, 202, 4, 0, {4}), "program recall", "recall program 4"},
        {wire(1, 203, 40, 0, {40}), "program delete", "delete every program"},
        {wire(1, 204, 4, 0, {12}), "program read chunk", "read program 4 chunk 12"},
        {wire(1, 205, 4, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), "program write chunk",
         "write program 4 chunk 12"},
        {wire(1, 206, 0, 12, {25, 4}), "program commit", "commit program 4 (25 pages)"},
        {wire(1, 230, 100, 0, {0}), "connect", "connect, settings to follow"},
        {wire(1, 230, 100, 0, {100}), "connect", "quick connect"},
        {wire(1, 230, 80, 0, {0}), "connect", "disconnect"},
        {wire(5, 231, 1, 3, {123}), "search probe", "is there a unit at this address?"},
        {wire(1, 235, 0, 129, {1, 2, 3, 4}), "lock", "lock at level 1, password ****"},
        {wire(1, 236, 0, 129, {1, 2, 3, 4}), "unlock", "unlock, password ****"},
        {wire(1, 237, 1, 3, {1, 2}), "output copy", "copy output 1 to output 2"},
    };
    // Each frame must come back as exactly one Frame item with a good checksum, its bytes
    // unchanged, and the expected name and meaning text.
    for (const Case& c : cases) {
        const auto items = decodeAll(LineItem::Direction::Sent, c.wire);
        ASSERT_EQ(items.size(), 1u) << c.name;
        const LineItem& f = items[0];
        EXPECT_EQ(f.kind, LineItem::Kind::Frame) << c.name;
        EXPECT_TRUE(f.checksumOk) << c.name;
        EXPECT_EQ(f.bytes, c.wire);
        EXPECT_EQ(f.name, QString::fromUtf8(c.name));
        EXPECT_EQ(f.meaning, QString::fromUtf8(c.meaning)) << c.name;
    }
}

TEST(LineDecoder, AFrameSplitAnywhereDecodesTheSame)
{
    // Three frames back to back; each with a two-byte payload is 3 + 5 + 2 + 1 + 3 = 14 bytes
    // long.
    const QByteArray stream =
        wire(1, 21, 3, 3, {0x02, 0x58}) + wire(2, 237, 1, 0, {4, 5}) + wire(3, 24, 1, 1, {0, 0, 9});
    LineDecoder d(LineItem::Direction::Sent);
    std::vector<LineItem> items;
    // One byte per feed, stamped with its index, makes the decoder carry its state across every
    // possible split point.
    for (int i = 0; i < stream.size(); ++i)
        for (LineItem& item : d.feed(stream.mid(i, 1), i))
            items.push_back(item);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].address, 1);
    EXPECT_EQ(items[1].meaning, "copy output 4 to output 5");
    EXPECT_EQ(items[2].address, 3);
    // Each item carries the time its last byte came.
    EXPECT_EQ(items[0].timeMs, 13.0);
    // All three frames were complete, so a flush has nothing left to report.
    EXPECT_TRUE(d.flush(99).empty());
}

TEST(LineDecoder, BrokenFramesAndNoiseShowAsSuchAndWhatFollowsIsDecodedRight)
{
    QByteArray bad = wire(1, 22, 2, 2, {0x02, 0x58});
    // The flipped byte is the checksum, just before the three-byte tail, so the frame still parses
    // but is flagged.
    bad[bad.size() - 4] = char(bad.at(bad.size() - 4) ^ 0x01); // checksum off by one bit
    // Only the first seven bytes of a frame are kept, and the decoder reports them as Broken once
    // the next frame's start follows.
    QByteArray cut = wire(1, 21, 1, 1, {0x02, 0x58}).left(7);
    const QByteArray noise = QByteArray::fromHex("00ff13");
    const QByteArray good = wire(1, 23, 4, 4, {0x00});
    const auto items = decodeAll(LineItem::Direction::Sent, noise + bad + cut + good + QByteArray::fromHex("4152"));

    // Five items in stream order: the noise, the bad-checksum frame, the cut frame, the good frame
    // and the two trailing bytes that the flush reports.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].kind, LineItem::Kind::Noise);
    EXPECT_EQ(items[0].bytes, noise);
    EXPECT_EQ(items[1].kind, LineItem::Kind::Frame);
    EXPECT_FALSE(items[1].checksumOk) << "a bad checksum is flagged, the frame still read";
    EXPECT_EQ(items[2].kind, LineItem::Kind::Broken);
    EXPECT_EQ(items[2].bytes, cut);
    EXPECT_EQ(items[3].kind, LineItem::Kind::Frame);
    EXPECT_EQ(items[3].meaning, "Output 4 polarity normal");
    EXPECT_EQ(items[4].kind, LineItem::Kind::Noise) << "an unfinished preamble at the end";

    // A length byte no frame has: the header is broken, the next frame is found.
    QByteArray longLength = QByteArray::fromHex("41526301150101ff");
    // The broken header is reported on its own and decoding resumes at the good frame right after
    // it.
    const auto after = decodeAll(LineItem::Direction::Sent, longLength + good);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].kind, LineItem::Kind::Broken);
    EXPECT_EQ(after[1].meaning, "Output 4 polarity normal");
}

TEST(LineDecoder, RepliesNoiseAndARestartedReply)
{
    const QByteArray noise = QByteArray::fromHex("0102");
    // Only the first twelve bytes of a reply, then a new reply begins: the part is reported as
    // Broken and the next reply is still read whole.
    const QByteArray restarted = reply(3, 5, 9, 9).left(12);
    const auto items =
        decodeAll(LineItem::Direction::Received, noise + reply(2, 5, 12, 12, 0x42) + restarted + reply(1, 5, 0, 210));
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind, LineItem::Kind::Noise);
    EXPECT_EQ(items[1].kind, LineItem::Kind::Reply);
    EXPECT_EQ(items[1].address, 2);
    EXPECT_EQ(items[1].key, 12);
    EXPECT_EQ(items[1].tag, 12);
    EXPECT_EQ(items[1].data, QByteArray(16, char(0x42)));
    // Key and tag are both 12 here, and the meaning names them in that order.
    EXPECT_EQ(items[1].meaning, "unit 2: key 12, tag 12");
    EXPECT_EQ(items[2].kind, LineItem::Kind::Broken);
    EXPECT_EQ(items[2].bytes, restarted);
    EXPECT_EQ(items[3].kind, LineItem::Kind::Reply);
    // A reply with key 210 is described as the unit's status rather than by key and tag.
    EXPECT_EQ(items[3].meaning, "unit 1: status");
}

TEST(LineDecoder, ItemsGoToJsonAndBack)
{
    auto items = decodeAll(LineItem::Direction::Sent, wire(7, 27, 3, 3, {0x00, 238, 0x02, 0x94, 20, 0xA0}));
    const auto replies = decodeAll(LineItem::Direction::Received, reply(7, 5, 3, 3));
    items.insert(items.end(), replies.begin(), replies.end());
    // Each item, sent frame or reply, must give the same JSON and the same raw bytes after a trip
    // to JSON and back.
    for (const LineItem& i : items) {
        LineItem back;
        ASSERT_TRUE(LineItem::fromJson(i.toJson(), back));
        EXPECT_EQ(back.toJson(), i.toJson());
        EXPECT_EQ(back.bytes, i.bytes);
    }
    LineItem ignored;
    // An unknown direction is rejected, and so is a frame record without a time.
    EXPECT_FALSE(LineItem::fromJson(QJsonObject{{"dir", "sideways"}}, ignored));
    EXPECT_FALSE(LineItem::fromJson(QJsonObject{{"dir", "sent"}, {"kind", "frame"}}, ignored)) << "no time";
}
