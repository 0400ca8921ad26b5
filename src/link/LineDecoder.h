#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <vector>

// What passed over the line, one item at a time, as a person reads it: every frame the designer
// sent and every reply a unit gave, with the command by name and its payload in the units the
// editor's pages show. Bytes that make no frame or reply (noise, a frame cut short or with a bad
// trailer) come out as such, and decoding goes on right after them.
struct LineItem {
    enum class Direction { Sent, Received };
    enum class Kind {
        Frame,  // a whole frame: preamble, header, payload, checksum, trailer
        Reply,  // a unit's reply: marker, header, data, end byte
        Broken, // it started as a frame or a reply but did not end as one
        Noise,  // bytes outside any frame or reply
    };

    double timeMs = 0; // since the trace began, when the item's last byte was seen
    Direction direction = Direction::Sent;
    Kind kind = Kind::Noise;
    QByteArray bytes; // every byte of the item as on the line

    // Frames (and a broken frame as far as it got).
    int address = 0;
    int command = 0;
    int selector = 0;
    int channel = 0;
    QByteArray payload;
    bool checksumOk = false;
    // Replies: the replying unit is `address`.
    int tag = 0;
    int key = 0;
    int gate = 0;
    QByteArray data; // the data bytes that came (16 when whole)

    // "input gain", "program write chunk", "reply", "noise".
    QString name;
    // "Input 3 gain -5.0dB, muted", "write program 4 chunk 12", "key 12, 16 data bytes".
    QString meaning;

    // One JSON Lines record; fromJson reads it back (false for a record that is not one).
    QJsonObject toJson() const;
    static bool fromJson(const QJsonObject& json, LineItem& item);
    static QString directionText(Direction d)
    {
        return d == Direction::Sent ? QStringLiteral("sent") : QStringLiteral("received");
    }
    static QString kindText(Kind k);
};

// The name of a command code as the line monitor shows it ("input gain"); "command N" for a code
// the designer never sends.
QString CommandName(int code);
// A frame's payload in words (the password of a lock or unlock is not shown).
QString CommandMeaning(int command, int selector, int channel, const QByteArray& payload);

// Decodes one direction of the line incrementally: feed() takes bytes as they come, in chunks of
// any size, and returns the items completed by them. A frame may be split anywhere. Noise is
// returned once a frame or reply starts after it, or at flush().
class LineDecoder {
public:
    explicit LineDecoder(LineItem::Direction direction) : m_direction(direction) {}

    std::vector<LineItem> feed(const QByteArray& bytes, double timeMs);
    // Whatever is still held (noise, a frame not yet ended) as Noise or Broken.
    std::vector<LineItem> flush(double timeMs);

private:
    void decodeSent(std::vector<LineItem>& out, double timeMs);
    void decodeReceived(std::vector<LineItem>& out, double timeMs);
    void emitNoise(std::vector<LineItem>& out, qsizetype length, double timeMs);
    LineItem item(LineItem::Kind kind, qsizetype length, double timeMs) const;

    LineItem::Direction m_direction;
    QByteArray m_held; // bytes not yet part of a completed item
};
