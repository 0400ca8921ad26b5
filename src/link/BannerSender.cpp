/*
 * Writes two banner lines into a unit as four ten-byte segments of one command and reports
 * progress to an optional observer. segment() cuts each line to kSentLength Latin-1 bytes and pads
 * it with spaces. send() checks both lines with UnitText, turns sending on for its own duration if
 * it was off, and then fills the session's command record once per segment and sends it. After
 * each segment it waits a fixed time instead of awaiting a reply.
 */
#include "link/BannerSender.h"

#include "link/LinkState.h"
#include "link/Session.h"
#include "link/UnitText.h"

namespace {
constexpr std::uint8_t kBannerCommand = 70;
constexpr int kSegmentLength = 10;
} // namespace

QByteArray BannerSender::segment(const QString& line1, const QString& line2, int segmentIndex)
{
    QByteArray line = (segmentIndex < 2 ? line1 : line2).toLatin1().left(kSentLength);
    line.append(QByteArray(kSentLength - line.size(), ' '));
    return line.mid((segmentIndex % 2) * kSegmentLength, kSegmentLength);
}

void BannerSender::setPb(int value)
{
    m_pb = value;
    if (m_observer)
        m_observer->bannerProgressChanged(value);
}

bool BannerSender::send(const QString& line1, const QString& line2, int address)
{
    // A character the unit cannot receive is never sent as a stand-in: nothing goes out.
    if (!UnitText::isSendable(line1) || !UnitText::isSendable(line2))
        return false;
    Session& s = m_session;
    // Sending is switched on only for this procedure when it was off, and back off however it ends.
    struct Raise {
        LinkState& link;
        bool raised;
        // raised is true only when SendEnabled was 0, so a link that was already enabled is left
        // as it was.
        explicit Raise(LinkState& l) : link(l), raised(l.SendEnabled.load() == 0)
        {
            if (raised) {
                link.SendEnabled = 1;
                link.LinkConnected = kSet;
            }
        }
        // Runs both on a normal return and when a wait throws, so the flags this call set go back
        // to 0 either way.
        ~Raise()
        {
            if (raised) {
                link.SendEnabled = 0;
                link.LinkConnected = 0;
            }
        }
    } raise(s.link);

    setPb(0);
    s.command.Address = std::uint8_t(address);
    static constexpr int kProgressAfter[4] = {25, 50, 75, 100};
    setPb(10);
    for (int seg = 0; seg < 4; ++seg) {
        const QByteArray text = segment(line1, line2, seg);
        s.command.Command = kBannerCommand;
        s.command.Selector = std::uint8_t(seg);
        s.command.PayloadLength = kSegmentLength;
        for (int i = 0; i < kSegmentLength; ++i)
            s.command.Payload[std::size_t(i + 1)] = std::uint8_t(text[i]);
        s.sendCommand();
        for (int w = 0; w < 4; ++w)
            s.pump().wait(150);
        setPb(kProgressAfter[seg]);
    }
    // These two extra waits after the last segment make the closing 300 ms.
    s.pump().wait(150);
    s.pump().wait(150);
    // The bar returns to 0 once it has shown 100.
    setPb(0);
    return true;
}
