#include "link/LockProcedures.h"

#include "link/LinkState.h"
#include "link/Session.h"
#include "link/UnitText.h"

namespace {
constexpr std::uint8_t kLockCommand = 235;
constexpr std::uint8_t kUnlockCommand = 236;
constexpr std::uint8_t kAcceptedKey = 100;
constexpr int kRepetitions = 10;
} // namespace

QString LockProcedures::filterPasswordText(const QString& text)
{
    if (text.size() < 2)
        return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 128)
            out.append(c);
    }
    return out;
}

std::array<std::uint8_t, 4> LockProcedures::passwordBytes(const QString& text)
{
    const QByteArray latin = text.left(4).toLatin1();
    std::array<std::uint8_t, 4> bytes{' ', ' ', ' ', ' '};
    for (int i = 0; i < latin.size() && i < 4; ++i)
        bytes[std::size_t(i)] = std::uint8_t(latin[i]);
    return bytes;
}

namespace {
// Notes whether the unit at `address` acknowledged (key 100) any frame of one exchange, from the
// first frame on. A unit may acknowledge the first frame and refuse the repeat ("already
// locked"); the latest reply alone would then tell the wrong story.
class AcknowledgementWatch {
public:
    AcknowledgementWatch(ReplyParser& parser, int address) : m_parser(parser)
    {
        m_previous = m_parser.setReplyListener([this, address](const ReplyRecord& r) {
            if (r.LastReplyAddress == address && r.ReplyKey == kAcceptedKey)
                m_acknowledged = true;
        });
    }
    ~AcknowledgementWatch() { m_parser.setReplyListener(std::move(m_previous)); }
    AcknowledgementWatch(const AcknowledgementWatch&) = delete;
    AcknowledgementWatch& operator=(const AcknowledgementWatch&) = delete;
    bool acknowledged() const { return m_acknowledged; }

private:
    ReplyParser& m_parser;
    ReplyParser::ReplyListener m_previous;
    bool m_acknowledged = false;
};
} // namespace

bool LockProcedures::exchange(std::uint8_t command, const QString& password, int dialogAddress)
{
    // A character the unit cannot receive is never sent as a stand-in: nothing goes out.
    if (!UnitText::isSendable(password))
        return false;
    Session& s = m_session;
    AcknowledgementWatch watch(s.parser(), dialogAddress);
    s.reply.LastReplyAddress = 0;
    const auto pw = passwordBytes(password);
    s.command.Command = command;
    s.command.Selector = 0;
    s.command.PayloadLength = 4;
    for (int i = 0; i < 4; ++i)
        s.command.Payload[std::size_t(i + 1)] = pw[std::size_t(i)];
    s.reply.ReplyKey = 0;
    s.sendCommand();
    if (s.link.LinkConnected != kSet)
        return false;

    s.pump().wait(150);
    for (int rep = 1; rep <= kRepetitions; ++rep) {
        s.sendCommand();
        s.pump().wait(150);
        // A reply from the addressed unit ends the retries, whether it accepted or not; the
        // verdict is whether it acknowledged any frame of this exchange.
        const bool last = s.reply.LastReplyAddress == dialogAddress;
        s.pump().wait(150);
        if (watch.acknowledged())
            return true;
        if (last)
            break;
    }
    return false;
}

std::optional<LockProcedures::Level> LockProcedures::levelNamed(const QString& name)
{
    static const std::pair<const char*, Level> kNames[] = {{"change", Level::Change},
                                                           {"change+view", Level::ChangeView},
                                                           {"change+mute", Level::ChangeMute},
                                                           {"everything", Level::Everything}};
    for (const auto& [text, level] : kNames)
        if (name == QLatin1String(text))
            return level;
    return std::nullopt;
}

bool LockProcedures::lock(Level level, const QString& password, int dialogAddress)
{
    const std::uint8_t channel = std::uint8_t(128 + std::uint8_t(level));
    m_session.command.Channel = channel;
    if (!exchange(kLockCommand, password, dialogAddress))
        return false;
    m_session.link.LockState = channel;
    m_session.report([](SessionObserver& o) { o.unitLockChanged(true); });
    return true;
}

bool LockProcedures::unlock(const QString& password, int dialogAddress)
{
    if (!exchange(kUnlockCommand, password, dialogAddress))
        return false;
    m_session.link.LockState = 0;
    m_session.report([](SessionObserver& o) { o.unitLockChanged(false); });
    return true;
}
