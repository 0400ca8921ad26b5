// The reply router alone: each unit's replies to that unit, split anywhere, noise to nobody.
#include "server/ReplyRouter.h"

#include <gtest/gtest.h>

namespace {
// Builds one 26-byte reply for unit `address`: the three-byte marker, the address, three fixed
// bytes, `key` twice, sixteen `fill` bytes and a trailing zero (3 + 1 + 3 + 2 + 16 + 1 = 26).
QByteArray reply(int address, int key, char fill)
{
    QByteArray r("\xF5\xFA\xF7", 3);
    r.append(char(address));
    r.append(QByteArray("\x00\x00\x02", 3));
    r.append(char(key));
    r.append(char(key));
    r.append(QByteArray(16, fill));
    r.append('\0');
    return r;
}
} // namespace

TEST(ReplyRouter, HandsEveryUnitItsOwnRepliesWhereverTheStreamIsSplit)
{
    // Data bytes that look like the marker's start, and noise between replies.
    const QByteArray a = reply(1, 210, '\xF5');
    const QByteArray b = reply(5, 7, '\xFA');
    // 81 bytes in all: 26 + 3 bytes of noise + 26 + 26, with unit 1's reply both first and last.
    const QByteArray stream = a + QByteArray("\x11\xF5\x22", 3) + b + a;
    // Every chunk size from 1 byte up to the whole stream, so each reply gets cut at every
    // possible offset at least once.
    for (int chunk = 1; chunk <= stream.size(); ++chunk) {
        // A fresh router for each chunk size, so no partial reply held from the previous pass can
        // leak into this one.
        ReplyRouter router;
        QMap<int, QByteArray> got;
        for (int at = 0; at < stream.size(); at += chunk) {
            const QMap<int, QByteArray> part = router.feed(stream.mid(at, chunk));
            for (auto it = part.begin(); it != part.end(); ++it)
                got[it.key()] += it.value();
        }
        EXPECT_EQ(got.value(1), a + a) << chunk;
        EXPECT_EQ(got.value(5), b) << chunk;
        // Exactly two keys: the noise bytes must not be handed to any third unit.
        EXPECT_EQ(got.size(), 2) << chunk;
    }
}

TEST(ReplyRouter, ANewMarkerEndsACutReply)
{
    ReplyRouter router;
    // Ten bytes stop one byte into the fill, and the next marker follows at once in the same feed.
    const QByteArray cut = reply(1, 3, 'x').left(10);
    const QMap<int, QByteArray> got = router.feed(cut + reply(5, 4, 'y'));
    EXPECT_EQ(got.value(1), cut);
    EXPECT_EQ(got.value(5), reply(5, 4, 'y'));
}
