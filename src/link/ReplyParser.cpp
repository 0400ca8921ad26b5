/*
 * Feeds received bytes through a state machine that counts stream positions. parse splits any
 * chunk into passes of at most kWorkingBuffer bytes, copied into m_work. parsePass walks those
 * bytes and spots the three-byte marker. It then files each reply's header and data bytes into the
 * shared ReplyRecord, calling the listener once the key byte has landed.
 */
#include "link/ReplyParser.h"

#include <algorithm>
#include <cstring>

void ReplyParser::reset()
{
    // Zeroed marks can never match: a 247 at position 1 would need its first mark at -1.
    m_streamPosition = m_firstMarkAt = m_secondMarkAt = m_thirdMarkAt = 0;
    m_replyIndex = m_inReply = 0;
}

void ReplyParser::parse(const std::uint8_t* bytes, std::size_t length)
{
    while (length > 0) {
        // A 1200-byte chunk goes through as passes of 500, 500 and 200; positions carry on across
        // passes because parsePass advances m_streamPosition at its end.
        const int n = int(std::min<std::size_t>(length, kWorkingBuffer));
        std::memcpy(m_work, bytes, std::size_t(n));
        parsePass(m_work, n);
        bytes += n;
        length -= std::size_t(n);
    }
}

void ReplyParser::parsePass(const std::uint8_t* bytes, int length)
{
    ReplyRecord& r = m_record;
    for (int i = 1; i <= length; ++i) {
        const std::uint8_t b = bytes[i - 1];
        // Positions count from 1 over the whole stream, so marks left by an earlier chunk still
        // line up with bytes of this one.
        const std::int64_t pos = m_streamPosition + i;
        if (b == 245) {
            m_firstMarkAt = pos;
        } else if (b == 250) {
            m_secondMarkAt = pos;
        } else if (b == 247) {
            m_thirdMarkAt = pos;
            // The three marks must stand at pos-2, pos-1 and pos; a marker found inside a reply
            // restarts it.
            if (m_secondMarkAt + 1 == pos && m_secondMarkAt == m_firstMarkAt + 1 && m_firstMarkAt + 2 == pos) {
                // Starting at 10 lets the increment below give the 247 itself index 11, so the
                // address byte is index 12.
                m_replyIndex = 10;
                m_inReply = 100;
            }
        }
        if (m_inReply == 100)
            ++m_replyIndex;

        const int idx = m_replyIndex;
        // A byte outside a reply keeps the state cleared, so only a new marker starts another
        // reply.
        if (m_inReply != 100 || idx < 10 || idx > 34) {
            m_inReply = 0;
            continue;
        }
        switch (idx) {
        case 10:
        case 11: break;
        case 12:
            r.ReplyHeader[0] = b;
            r.LastReplyAddress = b;
            r.ReplySeen = ReplyRecord::kReplyArrived;
            r.AwaitingReply = 0;
            break;
        case 13: r.ReplyHeader[1] = b; break;
        case 14: r.ReplyHeader[2] = b; break;
        case 15: r.ReplyHeader[3] = b; break;
        case 16:
            r.ReplyHeader[4] = b;
            r.ReplyTag = b;
            break;
        case 17:
            r.ReplyHeader[5] = b;
            r.ReplyKey = b;
            if (m_listener)
                m_listener(r);
            break;
        case 34: m_inReply = 0; break;
        default: { // 18..33: data byte j
            const int j = idx - 17;
            // Data is filed only while header byte 3 exceeds 1; index 18 gives j=1 and index 33
            // gives j=16, and Count holds the last j filed.
            if (r.ReplyHeader[3] > 1) {
                KeyedReply& k = r.KeyedReplies[r.ReplyKey];
                k.Data[std::size_t(j)] = b;
                k.Count = j;
            }
            break;
        }
        }
    }
    m_streamPosition += length;
}
