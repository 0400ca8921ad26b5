/*
 * Turns captured line bytes into readable items. Sent bytes become framed commands, received bytes
 * become fixed-length replies, and bytes that fit neither become noise or broken items. feed()
 * appends to m_held and decodes as many whole items as the held bytes allow, leaving an unfinished
 * tail for the next call; flush() turns whatever remains into items. CommandName() and
 * CommandMeaning() name a command code and render its payload. LineItem writes items to JSON
 * objects and reads them back.
 */
#include "link/LineDecoder.h"

#include "link/FrameCodec.h"
#include "model/DynamicsCommands.h"
#include "model/MatrixTexts.h"
#include "model/ParameterList.h"
#include "model/ValueCodes.h"

namespace {

constexpr int kHeaderBytes = 5; // address, command, selector, channel, length
constexpr int kMaxPayload = 30; // a longer length byte cannot be a frame
// Counted as 3 preamble + 5 header + 1 checksum + 3 trailer, so a frame with payload length n
// takes 12 + n bytes.
constexpr int kFrameExtra = 12; // preamble, header, checksum, trailer
const QByteArray kPreamble = QByteArray::fromHex("415263");
const QByteArray kTrailer = QByteArray::fromHex("a8b9c3");
const QByteArray kReplyMarker = QByteArray::fromHex("f5faf7");
// Counted as 3 marker + 6 header + 16 data + 1 end byte.
constexpr int kReplyBytes = 26; // marker, 6 header bytes, 16 data bytes, end byte
constexpr int kReplyData = 16;

int byteAt(const QByteArray& bytes, qsizetype i)
{
    // Reading past the end gives 0 rather than failing, so a short payload decodes as zeros.
    return i < bytes.size() ? std::uint8_t(bytes.at(i)) : 0;
}

int wordAt(const QByteArray& bytes, qsizetype i)
{
    // Big-endian: the bytes 0x01 and 0x2C give 300.
    return byteAt(bytes, i) * 256 + byteAt(bytes, i + 1);
}

QString level(int word)
{
    // The same word is passed to both the dB text and the mute test.
    return LevelDbText(LevelWord(word)) + (IsMutedWord(LevelWord(word)) ? QStringLiteral(", muted") : QString());
}

QString filter(const char* which, int output, const QByteArray& p)
{
    // Type + 1, then the frequency index.
    return QStringLiteral("Output %1 %2 %3 at %4")
        .arg(output)
        .arg(QLatin1String(which), FilterTypeText(byteAt(p, 0) - 1), CrossoverFrequencyText(wordAt(p, 1)));
}

QString text(const QByteArray& bytes)
{
    QString t;
    for (char c : bytes)
        t += (std::uint8_t(c) >= 0x20 && std::uint8_t(c) < 0x7F) ? QChar::fromLatin1(c) : QChar(u'\u00b7');
    return t;
}

} // namespace

QString CommandName(int code)
{
    // The dynamics table is consulted first, so a code found there takes precedence over the
    // switch below.
    if (const DynamicsCommand* d = DynamicsCommandByCode(code))
        return QString::fromLatin1(d->name);
    switch (code) {
    case 21: return QStringLiteral("input gain");
    case 22: return QStringLiteral("output gain");
    case 23: return QStringLiteral("polarity");
    case 24: return QStringLiteral("delay");
    case 25: return QStringLiteral("high-pass");
    case 26: return QStringLiteral("low-pass");
    case 27: return QStringLiteral("PEQ band");
    case 32: return QStringLiteral("crosspoint");
    case 70: return QStringLiteral("banner text");
    case 202: return QStringLiteral("program recall");
    case 203: return QStringLiteral("program delete");
    case 204: return QStringLiteral("program read chunk");
    case 205: return QStringLiteral("program write chunk");
    case 206: return QStringLiteral("program commit");
    case 230: return QStringLiteral("connect");
    case 231: return QStringLiteral("search probe");
    case 235: return QStringLiteral("lock");
    case 236: return QStringLiteral("unlock");
    case 237: return QStringLiteral("output copy");
    // An unknown code still gets a name that carries its number, for example "command 99".
    default: return QStringLiteral("command %1").arg(code);
    }
}

QString CommandMeaning(int command, int selector, int channel, const QByteArray& p)
{
    if (const DynamicsCommand* d = DynamicsCommandByCode(command)) {
        // For dynamics commands, the channel byte names the output, the command's field picks the
        // parameter, and payload byte 0 is the value.
        const ParameterId id{ParameterKind::Dynamics, std::uint8_t(channel), std::uint8_t(d->field)};
        return QStringLiteral("Output %1 %2 %3")
            .arg(channel)
            .arg(QLatin1String(d->name), ParameterValueText(id, byteAt(p, 0)));
    }
    switch (command) {
    case 21: return QStringLiteral("Input %1 gain %2").arg(selector).arg(level(wordAt(p, 0)));
    case 22: return QStringLiteral("Output %1 gain %2").arg(selector).arg(level(wordAt(p, 0)));
    case 23:
        return QStringLiteral("Output %1 polarity %2")
            .arg(selector)
            .arg(byteAt(p, 0) == kPolarityInverted ? QStringLiteral("inverted") : QStringLiteral("normal"));
    // Delay reads payload bytes 1..2; byte 0 is skipped.
    case 24: return QStringLiteral("Output %1 delay %2").arg(selector).arg(DelayMsText(wordAt(p, 1)));
    case 25: return filter("high-pass", selector, p);
    case 26: return filter("low-pass", selector, p);
    case 27: {
        // (index + 35) high, low; gain high, low; Q; type + 16 * band + bypass bit.
        const int last = byteAt(p, 5);
        // For a last byte of 0x25, (0x25 >> 4) & 7 gives band 2 and 0x25 & 0x0F gives type 5. The
        // frequency word has 35 subtracted to recover the index.
        return QStringLiteral("Output %1 PEQ %2: %3 %4Hz, %5, Q %6, %7")
            .arg(selector)
            .arg((last >> 4) & 7)
            .arg(PeqTypeText(last & 0x0F), PeqFrequencyText(wordAt(p, 0) - 35), PeqGainText(wordAt(p, 2)),
                 QLabelText(byteAt(p, 4)),
                 (last & kBandBypassed) ? QStringLiteral("bypassed") : QStringLiteral("active"));
    }
    case 32: return QStringLiteral("Output %1 matrix input %2 %3").arg(channel).arg(selector).arg(level(wordAt(p, 0)));
    case 70: return QStringLiteral("segment %1: \"%2\"").arg(selector).arg(text(p));
    case 202: return QStringLiteral("recall program %1").arg(selector);
    case 203:
        // Selector 40 is shown as every program; any other selector names a single program.
        return selector == 40 ? QStringLiteral("delete every program")
                              : QStringLiteral("delete program %1").arg(selector);
    case 204: return QStringLiteral("read program %1 chunk %2").arg(selector).arg(byteAt(p, 0));
    case 205: return QStringLiteral("write program %1 chunk %2").arg(selector).arg(channel);
    case 206: return QStringLiteral("commit program %1 (%2 pages)").arg(byteAt(p, 1)).arg(byteAt(p, 0));
    case 230:
        if (selector == 80)
            return QStringLiteral("disconnect");
        // Selector 80 is read as a disconnect. Otherwise a first payload byte of 100 marks a quick
        // connect.
        return byteAt(p, 0) == 100 ? QStringLiteral("quick connect") : QStringLiteral("connect, settings to follow");
    case 231: return QStringLiteral("is there a unit at this address?");
    // A channel of 128 or more has 128 taken off, so 130 shows level 2. Password bytes are never
    // shown.
    case 235: return QStringLiteral("lock at level %1, password ****").arg(channel >= 128 ? channel - 128 : channel);
    case 236: return QStringLiteral("unlock, password ****");
    case 237: return QStringLiteral("copy output %1 to output %2").arg(byteAt(p, 0)).arg(byteAt(p, 1));
    // Any command not listed above shows its raw payload as space-separated hex.
    default: return QStringLiteral("payload %1").arg(QString::fromLatin1(p.toHex(' ')));
    }
}

QString LineItem::kindText(Kind k)
{
    switch (k) {
    case Kind::Frame: return QStringLiteral("frame");
    case Kind::Reply: return QStringLiteral("reply");
    case Kind::Broken: return QStringLiteral("broken");
    case Kind::Noise: return QStringLiteral("noise");
    }
    // Reached only for a value outside the four enumerators.
    return QString();
}

QJsonObject LineItem::toJson() const
{
    QJsonObject o{
        {QStringLiteral("t"), timeMs},
        {QStringLiteral("dir"), directionText(direction)},
        {QStringLiteral("kind"), kindText(kind)},
        {QStringLiteral("bytes"), QString::fromLatin1(bytes.toHex())},
        {QStringLiteral("name"), name},
        {QStringLiteral("meaning"), meaning},
    };
    // Sent items, whole or broken, carry the frame fields; received replies, whole or broken,
    // carry the reply fields; noise carries neither. A broken frame has only address and command
    // filled, so its other frame fields are written as the item holds them.
    if (kind == Kind::Frame || (kind == Kind::Broken && direction == Direction::Sent)) {
        o.insert(QStringLiteral("address"), address);
        o.insert(QStringLiteral("command"), command);
        o.insert(QStringLiteral("selector"), selector);
        o.insert(QStringLiteral("channel"), channel);
        o.insert(QStringLiteral("payload"), QString::fromLatin1(payload.toHex()));
        o.insert(QStringLiteral("checksum"), checksumOk ? QStringLiteral("ok") : QStringLiteral("bad"));
    } else if (kind == Kind::Reply || kind == Kind::Broken) {
        o.insert(QStringLiteral("address"), address);
        o.insert(QStringLiteral("gate"), gate);
        o.insert(QStringLiteral("tag"), tag);
        o.insert(QStringLiteral("key"), key);
        o.insert(QStringLiteral("data"), QString::fromLatin1(data.toHex()));
    }
    return o;
}

bool LineItem::fromJson(const QJsonObject& o, LineItem& item)
{
    const QString dir = o.value(QStringLiteral("dir")).toString();
    const QString kind = o.value(QStringLiteral("kind")).toString();
    // An unknown direction or kind, or a time that is not a number, returns false and leaves
    // `item` unchanged.
    if (dir != QLatin1String("sent") && dir != QLatin1String("received"))
        return false;
    LineItem i;
    i.direction = dir == QLatin1String("sent") ? Direction::Sent : Direction::Received;
    bool known = false;
    for (Kind k : {Kind::Frame, Kind::Reply, Kind::Broken, Kind::Noise}) {
        if (kindText(k) == kind) {
            i.kind = k;
            known = true;
        }
    }
    if (!known || !o.value(QStringLiteral("t")).isDouble())
        return false;
    i.timeMs = o.value(QStringLiteral("t")).toDouble();
    // Missing fields read as empty arrays, empty strings or 0, so a field that toJson() left out
    // for this kind comes back empty or zero.
    i.bytes = QByteArray::fromHex(o.value(QStringLiteral("bytes")).toString().toLatin1());
    i.name = o.value(QStringLiteral("name")).toString();
    i.meaning = o.value(QStringLiteral("meaning")).toString();
    i.address = o.value(QStringLiteral("address")).toInt();
    i.command = o.value(QStringLiteral("command")).toInt();
    i.selector = o.value(QStringLiteral("selector")).toInt();
    i.channel = o.value(QStringLiteral("channel")).toInt();
    i.payload = QByteArray::fromHex(o.value(QStringLiteral("payload")).toString().toLatin1());
    // Anything other than "ok", including a missing field, reads as a bad checksum.
    i.checksumOk = o.value(QStringLiteral("checksum")).toString() == QLatin1String("ok");
    i.gate = o.value(QStringLiteral("gate")).toInt();
    i.tag = o.value(QStringLiteral("tag")).toInt();
    i.key = o.value(QStringLiteral("key")).toInt();
    i.data = QByteArray::fromHex(o.value(QStringLiteral("data")).toString().toLatin1());
    // `item` is written only on success.
    item = i;
    return true;
}

LineItem LineDecoder::item(LineItem::Kind kind, qsizetype length, double timeMs) const
{
    LineItem i;
    i.timeMs = timeMs;
    i.direction = m_direction;
    i.kind = kind;
    // The item takes the first `length` held bytes; each caller removes them from m_held
    // afterwards.
    i.bytes = m_held.left(length);
    return i;
}

void LineDecoder::emitNoise(std::vector<LineItem>& out, qsizetype length, double timeMs)
{
    // A length of zero or less emits nothing, for example when the held bytes begin with a start
    // marker.
    if (length <= 0)
        return;
    LineItem i = item(LineItem::Kind::Noise, length, timeMs);
    i.name = QStringLiteral("noise");
    i.meaning = QStringLiteral("%1 bytes that are no frame").arg(length);
    out.push_back(i);
    m_held.remove(0, length);
}

std::vector<LineItem> LineDecoder::feed(const QByteArray& bytes, double timeMs)
{
    // Bytes accumulate across calls, so an item split over two feeds is decoded once its end
    // arrives.
    m_held += bytes;
    std::vector<LineItem> out;
    if (m_direction == LineItem::Direction::Sent)
        decodeSent(out, timeMs);
    else
        decodeReceived(out, timeMs);
    return out;
}

void LineDecoder::decodeSent(std::vector<LineItem>& out, double timeMs)
{
    for (;;) {
        const qsizetype start = m_held.indexOf(kPreamble);
        if (start < 0)
            return; // noise (or the start of a preamble) waits for what follows
        // The bytes before the preamble become a single noise item, and the preamble then sits at
        // index 0 for all offsets below.
        emitNoise(out, start, timeMs);
        // Eight bytes cover the preamble and the header up to the length byte at index 7.
        if (m_held.size() < 3 + kHeaderBytes)
            return;
        // Where a frame that turns out broken ends: at the next preamble (a frame cut short is
        // followed by the next one), or at `fallback`.
        auto brokenUpTo = [&](qsizetype fallback, const QString& why) {
            // The search starts at 3 to skip this frame's own preamble.
            qsizetype end = m_held.indexOf(kPreamble, 3);
            if (end < 0 || end > fallback)
                end = fallback;
            LineItem broken = item(LineItem::Kind::Broken, end, timeMs);
            broken.name = QStringLiteral("broken frame");
            broken.meaning = why;
            // A broken frame gets only address and command, read at their fixed offsets behind the
            // preamble.
            broken.address = byteAt(m_held, 3);
            broken.command = byteAt(m_held, 4);
            out.push_back(broken);
            m_held.remove(0, end);
        };
        const int length = byteAt(m_held, 7);
        if (length > kMaxPayload) {
            // A bad length byte drops only the 8 preamble and header bytes, or fewer if another
            // preamble starts sooner, so a frame starting right after is still found.
            brokenUpTo(3 + kHeaderBytes, QStringLiteral("length byte %1 is above %2").arg(length).arg(kMaxPayload));
            continue;
        }
        // For example, length 2 gives 14 bytes: preamble 3, header 5, payload 2, checksum 1,
        // trailer 3.
        const qsizetype total = kFrameExtra + length;
        if (m_held.size() < total)
            return;
        // frame holds the header, payload and checksum, without preamble or trailer.
        const QByteArray frame = m_held.mid(3, kHeaderBytes + length + 1);
        // A trailer in the wrong place makes a broken item that runs up to the next preamble, or
        // up to total if that comes first.
        if (m_held.mid(total - 3, 3) != kTrailer) {
            brokenUpTo(total, QStringLiteral("no trailer where the length byte says the frame ends"));
            continue;
        }
        LineItem f = item(LineItem::Kind::Frame, total, timeMs);
        f.address = byteAt(frame, 0);
        f.command = byteAt(frame, 1);
        f.selector = byteAt(frame, 2);
        f.channel = byteAt(frame, 3);
        f.payload = frame.mid(kHeaderBytes, length);
        // The checksum byte is compared with the sum of header and payload. A mismatch still
        // yields a frame, marked only by checksumOk.
        f.checksumOk = FrameCodec::checksum(frame.left(kHeaderBytes + length)) == byteAt(frame, kHeaderBytes + length);
        f.name = CommandName(f.command);
        f.meaning = CommandMeaning(f.command, f.selector, f.channel, f.payload);
        out.push_back(f);
        m_held.remove(0, total);
    }
}

void LineDecoder::decodeReceived(std::vector<LineItem>& out, double timeMs)
{
    for (;;) {
        const qsizetype start = m_held.indexOf(kReplyMarker);
        // With no marker, every held byte waits, noise included; only flush() turns it into an
        // item.
        if (start < 0)
            return;
        emitNoise(out, start, timeMs);
        // A marker inside a reply starts the reply again, as the designer's own parser does.
        const qsizetype next = m_held.indexOf(kReplyMarker, 3);
        // For example, a second marker at index 10 makes bytes 0..9 a broken reply, and decoding
        // resumes at that marker.
        if (next >= 0 && next < kReplyBytes) {
            LineItem broken = item(LineItem::Kind::Broken, next, timeMs);
            broken.name = QStringLiteral("broken reply");
            broken.meaning = QStringLiteral("a new reply began after %1 bytes").arg(next);
            broken.address = byteAt(m_held, 3);
            out.push_back(broken);
            m_held.remove(0, next);
            continue;
        }
        // A reply is decoded only when all 26 bytes are held.
        if (m_held.size() < kReplyBytes)
            return;
        LineItem r = item(LineItem::Kind::Reply, kReplyBytes, timeMs);
        // Fields sit at fixed offsets: address 3, gate 6, tag 7, key 8, data 9..24. Byte 25 is not
        // read.
        r.address = byteAt(m_held, 3);
        r.gate = byteAt(m_held, 6);
        r.tag = byteAt(m_held, 7);
        r.key = byteAt(m_held, 8);
        r.data = m_held.mid(9, kReplyData);
        r.name = QStringLiteral("reply");
        // A key of 210 is labelled as a status reply; any other key is shown with its number and
        // tag.
        r.meaning = r.key == 210 ? QStringLiteral("unit %1: status").arg(r.address)
                                 : QStringLiteral("unit %1: key %2, tag %3").arg(r.address).arg(r.key).arg(r.tag);
        out.push_back(r);
        m_held.remove(0, kReplyBytes);
    }
}

std::vector<LineItem> LineDecoder::flush(double timeMs)
{
    std::vector<LineItem> out;
    // With no start marker, every held byte becomes noise. Otherwise the bytes before the marker
    // are noise and the rest, which feed() could not finish, becomes one broken item.
    const QByteArray& start = m_direction == LineItem::Direction::Sent ? kPreamble : kReplyMarker;
    const qsizetype at = m_held.indexOf(start);
    if (at < 0) {
        emitNoise(out, m_held.size(), timeMs);
        return out;
    }
    emitNoise(out, at, timeMs);
    if (!m_held.isEmpty()) {
        LineItem broken = item(LineItem::Kind::Broken, m_held.size(), timeMs);
        broken.name =
            m_direction == LineItem::Direction::Sent ? QStringLiteral("broken frame") : QStringLiteral("broken reply");
        broken.meaning = QStringLiteral("cut short after %1 bytes").arg(m_held.size());
        broken.address = byteAt(m_held, 3);
        out.push_back(broken);
        // Leaves the decoder empty for the next stream; the direction stays as it was.
        m_held.clear();
    }
    return out;
}
