/*
 * Parses an OSC datagram into a request and builds the datagrams sent back, using liblo for the
 * wire format. ParseOscRequest checks the size and refuses bundles, lets liblo decode the message,
 * then matches /tolvan16/subscribe, /tolvan16/unsubscribe, /tolvan16/UNIT/recall or
 * /tolvan16/UNIT/out|in/CHANNEL/gain|mute, and checks the argument. Any failure returns a problem
 * in words instead of a request. OscAddress writes the same address forms back, and the message
 * builders wrap liblo's serialisation.
 */
#include "server/OscMessage.h"

#include "server/PlainNumber.h"

#include <QList>
#include <cmath>
#include <lo/lo.h>
#include <memory>

namespace {

OscParse problem(const QString& text)
{
    OscParse p;
    p.problem = text;
    return p;
}

// Frees a decoded message when its Message owner goes out of scope, on every return of
// ParseOscRequest.
struct MessageDeleter {
    void operator()(lo_message m) const { lo_message_free(m); }
};
using Message = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageDeleter>;

// Takes ownership of `m`: the buffer liblo allocates for the wire bytes is copied and freed, and
// the message itself is freed too, so callers must not use `m` afterwards.
QByteArray serialise(lo_message m, const QByteArray& address)
{
    size_t size = 0;
    void* data = lo_message_serialise(m, address.constData(), nullptr, &size);
    QByteArray out(static_cast<const char*>(data), qsizetype(size));
    std::free(data);
    lo_message_free(m);
    return out;
}

} // namespace

OscParse ParseOscRequest(const QByteArray& datagram)
{
    if (datagram.size() > kMaxOscDatagram)
        return problem(QStringLiteral("longer than %1 bytes").arg(kMaxOscDatagram));
    // OSC bundles start with '#'; they are refused before liblo sees them.
    if (datagram.startsWith('#'))
        return problem(QStringLiteral("a bundle (send single messages)"));
    QByteArray copy = datagram; // liblo swaps the arguments' bytes in what it is given
    int result = 0;
    // An empty datagram is not handed to liblo and is reported with error 0.
    const Message m(copy.isEmpty() ? nullptr : lo_message_deserialise(copy.data(), size_t(copy.size()), &result));
    if (!m)
        return problem(QStringLiteral("not an OSC message (liblo error %1)").arg(result));
    // The path is the datagram's first string, which liblo has found complete.
    const QByteArray path(datagram.constData());
    const QByteArray types(lo_message_get_types(m.get()));
    lo_arg** argv = lo_message_get_argv(m.get());
    // The address as logged: at most 64 bytes, with every byte other than the unreserved
    // characters and '/' percent-encoded.
    const QString where = QString::fromLatin1(path.left(64).toPercentEncoding("/_-"));

    if (path == "/tolvan16/subscribe" || path == "/tolvan16/unsubscribe") {
        if (!types.isEmpty())
            return problem(QStringLiteral("%1 takes no argument").arg(where));
        OscParse p;
        p.request = OscRequest{};
        p.request->kind = path == "/tolvan16/subscribe" ? OscRequest::Kind::Subscribe : OscRequest::Kind::Unsubscribe;
        return p;
    }
    // E.g. /tolvan16/3/out/2/gain splits into "", "tolvan16", "3", "out", "2", "gain", six parts;
    // /tolvan16/3/recall gives four.
    const QList<QByteArray> parts = path.split('/');
    // "", "tolvan16", unit, ...
    if (parts.size() < 4 || !parts[0].isEmpty() || parts[1] != "tolvan16")
        return problem(QStringLiteral("no such address: %1").arg(where));
    OscRequest r;
    // A negative result means the text is not a plain number in range, e.g. "256" or "x".
    r.unit = PlainNumber(parts[2], 1, 255);
    if (r.unit < 0)
        return problem(QStringLiteral("no such address: %1 (the unit is 1..255)").arg(where));
    bool gain = false;
    if (parts.size() == 4 && parts[3] == "recall") {
        r.kind = OscRequest::Kind::Recall;
    } else if (parts.size() == 6 && (parts[3] == "out" || parts[3] == "in") &&
               (parts[5] == "gain" || parts[5] == "mute")) {
        r.channel = PlainNumber(parts[4], 1, 16);
        if (r.channel < 0)
            return problem(QStringLiteral("no such address: %1 (the channel is 1..16)").arg(where));
        const bool out = parts[3] == "out";
        gain = parts[5] == "gain";
        r.kind = gain ? (out ? OscRequest::Kind::OutputGain : OscRequest::Kind::InputGain)
                      : (out ? OscRequest::Kind::OutputMute : OscRequest::Kind::InputMute);
    } else {
        return problem(QStringLiteral("no such address: %1").arg(where));
    }

    OscParse p;
    // With no argument the request is a query for the current value.
    if (types.isEmpty()) {
        r.query = true;
        p.request = r;
        return p;
    }
    if (types.size() != 1)
        return problem(QStringLiteral("%1 takes one argument, not %2").arg(where).arg(types.size()));
    const char type = types[0];
    // A gain takes only a float and refuses NaN and infinity; its range is left to the core.
    if (gain) {
        if (type != LO_FLOAT)
            return problem(QStringLiteral("%1 takes a float (f), not %2").arg(where, QString(QLatin1Char(type))));
        if (!std::isfinite(argv[0]->f))
            return problem(QStringLiteral("%1: the gain is not a number").arg(where));
        r.db = double(argv[0]->f);
        p.request = r;
        return p;
    }
    double value = 0;
    // A mute or recall takes an int32 or a whole float, e.g. 1.0 for a mute is taken as 1, while
    // 0.5 or 2 is refused; a recall takes 1..16.
    if (type == LO_INT32)
        value = argv[0]->i;
    else if (type == LO_FLOAT)
        value = double(argv[0]->f);
    else
        return problem(QStringLiteral("%1 takes an int (i), not %2").arg(where, QString(QLatin1Char(type))));
    const bool recall = r.kind == OscRequest::Kind::Recall;
    const double low = recall ? 1 : 0, high = recall ? 16 : 1;
    if (!std::isfinite(value) || value != std::floor(value) || value < low || value > high)
        return problem(QStringLiteral("%1 takes %2, not %3")
                           .arg(where, recall ? QStringLiteral("a program 1..16") : QStringLiteral("0 or 1"))
                           .arg(value));
    // The range check above makes this conversion exact.
    r.number = int(value);
    p.request = r;
    return p;
}

QByteArray OscAddress(OscRequest::Kind kind, int unit, int channel)
{
    using K = OscRequest::Kind;
    // The inverse of the parser's address forms, e.g. OutputMute with unit 3 and channel 2 gives
    // /tolvan16/3/out/2/mute; the channel is ignored for a recall and both subscription kinds.
    const QByteArray head = "/tolvan16/" + QByteArray::number(unit);
    switch (kind) {
    case K::OutputGain: return head + "/out/" + QByteArray::number(channel) + "/gain";
    case K::OutputMute: return head + "/out/" + QByteArray::number(channel) + "/mute";
    case K::InputGain: return head + "/in/" + QByteArray::number(channel) + "/gain";
    case K::InputMute: return head + "/in/" + QByteArray::number(channel) + "/mute";
    case K::Recall: return head + "/recall";
    case K::Subscribe: return "/tolvan16/subscribe";
    case K::Unsubscribe: return "/tolvan16/unsubscribe";
    }
    // Reached only with a value outside the enum.
    return {};
}

QByteArray OscFloatMessage(const QByteArray& address, float value)
{
    lo_message m = lo_message_new();
    lo_message_add_float(m, value);
    return serialise(m, address);
}

QByteArray OscIntMessage(const QByteArray& address, int value)
{
    lo_message m = lo_message_new();
    lo_message_add_int32(m, value);
    return serialise(m, address);
}

// A message without arguments, the form the parser reads as a query.
QByteArray OscEmptyMessage(const QByteArray& address)
{
    return serialise(lo_message_new(), address);
}
