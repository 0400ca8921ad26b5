#pragma once
#include <QByteArray>
#include <QMap>
#include <cstdint>

// Splits the line's received byte stream into the replies of each unit. Every reply starts with
// the marker F5 FA F7 and the address of the unit that sent it; the router hands the marker, the
// address and the reply's remaining 22 bytes to that address, so that each unit's own reply
// parser sees only its own replies. Bytes outside a reply (noise, the rest of a cut reply after a
// newer marker) go nowhere. A reply may be split over chunks anywhere.
class ReplyRouter {
public:
    static constexpr int kReplyBytes = 26;

    // Feeds one received chunk; returns the bytes for each address, in stream order.
    QMap<int, QByteArray> feed(const QByteArray& chunk);
    // Forgets a reply in progress (the line was reopened).
    void reset();

private:
    void emitByte(std::uint8_t b, QMap<int, QByteArray>& out);

    int m_markerSeen = 0; // 0..3 bytes of the marker seen in a row
    int m_target = -1;    // the address of the reply in progress, -1: none
    int m_remaining = 0;  // its bytes still to come after the address
};
