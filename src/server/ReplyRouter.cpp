#include "server/ReplyRouter.h"

namespace {
constexpr std::uint8_t kMarker[3] = {0xF5, 0xFA, 0xF7};
}

void ReplyRouter::reset()
{
    m_markerSeen = 0;
    m_target = -1;
    m_remaining = 0;
}

void ReplyRouter::emitByte(std::uint8_t b, QMap<int, QByteArray>& out)
{
    if (m_target < 0 || m_remaining <= 0)
        return;
    out[m_target].append(char(b));
    if (--m_remaining == 0)
        m_target = -1;
}

QMap<int, QByteArray> ReplyRouter::feed(const QByteArray& chunk)
{
    QMap<int, QByteArray> out;
    for (char c : chunk) {
        const auto b = std::uint8_t(c);
        if (m_markerSeen == 3) {
            // The address byte: a new reply begins, whatever was in progress.
            m_markerSeen = 0;
            m_target = b;
            m_remaining = kReplyBytes - 4;
            QByteArray& to = out[m_target];
            to.append(reinterpret_cast<const char*>(kMarker), 3);
            to.append(char(b));
            continue;
        }
        if (b == kMarker[m_markerSeen]) {
            ++m_markerSeen;
            continue;
        }
        // The bytes held as a possible marker were data of the reply in progress.
        for (int i = 0; i < m_markerSeen; ++i)
            emitByte(kMarker[i], out);
        m_markerSeen = 0;
        if (b == kMarker[0]) {
            m_markerSeen = 1;
            continue;
        }
        emitByte(b, out);
    }
    return out;
}
