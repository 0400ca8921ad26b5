/*
 * Emulates how one unit answers each frame. apply() counts the command, dispatches on its code and
 * returns a Reply, which encode() turns into the 26 bytes sent back. Program writes take two steps
 * that share m_staged: each 205 frame stores one 16-byte chunk under its program, and a 206 frame
 * lays that program's staged chunks over the model's plain default and then drops them. Chunk
 * reads (204) serve the running settings for program 0 or a stored program, and a recall (202)
 * copies a stored program into the running settings. Lock, banner and output commands change the
 * public fields or m_running directly.
 */
#include "sim/VirtualUnit.h"

#include "sim/SimFrame.h"
#include "sim/UnitImage.h"

#include <algorithm>

namespace {
// Builds an acknowledgement: gate stays 0, the data bytes stay zero, and tag and key carry the
// same value. With no argument the key is 0, which a chunk writer reads as "send it again".
VirtualUnit::Reply ack(std::uint8_t key = 0)
{
    VirtualUnit::Reply r;
    r.tag = key;
    r.key = key;
    return r;
}
} // namespace

VirtualUnit::VirtualUnit(std::uint8_t address, DeviceModel model) : m_address(address), m_model(model)
{
    // The running settings start from the model's plain default, while every program slot stays
    // empty (present false, image all zeros). Each banner segment starts as ten spaces, so each
    // bannerLine is 20 spaces until a 70 frame replaces a segment.
    m_running = UnitImage::plainDefault(m_model);
    for (auto& s : banner)
        s = QByteArray(10, ' ');
}

void VirtualUnit::setModel(const DeviceModel& model)
{
    m_model = model;
    m_running = UnitImage::plainDefault(m_model);
}

VirtualUnit::Program& VirtualUnit::program(int p)
{
    // Out-of-range numbers clamp rather than fail: program(0) and program(-5) give slot 1 and
    // program(40) gives slot 16. A caller that must reject such numbers checks the range first, as
    // apply() and imageOf() do.
    return m_programs[std::size_t(std::clamp(p, 1, kPrograms) - 1)];
}

const VirtualUnit::Program& VirtualUnit::program(int p) const
{
    return m_programs[std::size_t(std::clamp(p, 1, kPrograms) - 1)];
}

MatrixImage VirtualUnit::imageOf(int p) const
{
    // Number 0 serves the running settings even if they were never written. A number outside
    // 1..16, or an empty slot, gives an all-zero image.
    if (p == 0)
        return m_running;
    if (p < 1 || p > kPrograms || !program(p).present)
        return MatrixImage{};
    return program(p).image;
}

QString VirtualUnit::bannerLine(int line) const
{
    const int first = line == 2 ? 2 : 0;
    return QString::fromLatin1(banner[std::size_t(first)] + banner[std::size_t(first) + 1]);
}

int VirtualUnit::handled(std::uint8_t command) const
{
    auto it = m_handled.find(command);
    return it == m_handled.end() ? 0 : it->second;
}

int VirtualUnit::stagedChunks(int p) const
{
    auto it = m_staged.find(p);
    return it == m_staged.end() ? 0 : int(it->second.size());
}

VirtualUnit::Reply VirtualUnit::apply(const SimFrame& f)
{
    // Every frame passed in is counted under its command before its payload is checked, so refused
    // and ignored frames count too.
    ++m_handled[f.command];
    const QByteArray& pl = f.payload;
    // Reads past the end of the payload give 0, so a short payload acts as if it were padded with
    // zeros.
    auto byte = [&](int i) { return i < pl.size() ? std::uint8_t(pl[i]) : std::uint8_t(0); };

    switch (f.command) {
    case 230:
        // 100 = connect (payload 0) or quick connect (payload 100); 80 = disconnect.
        if (f.selector == 100)
            return statusReply();
        return ack();
    // The selector names the program and the first payload byte names the chunk.
    case 204: return readChunk(f.selector, byte(0));
    case 205: return writeChunk(f.selector, f.channel, pl);
    case 206:
        // Byte 0 is the page count and byte 1 the program. A shorter payload commits nothing but
        // is still acknowledged.
        if (pl.size() >= 2)
            commit(byte(0), byte(1));
        return ack();
    case 202: {
        const int p = f.selector;
        // Recalling an empty or out-of-range program leaves the running settings and
        // currentProgram unchanged, yet the frame is still acknowledged.
        if (p >= 1 && p <= kPrograms && program(p).present) {
            m_running = program(p).image;
            // A recalled program starts with its outputs muted, as the designer shows it.
            UnitImage::muteAllOutputs(m_running);
            currentProgram = std::uint8_t(p);
        }
        return ack();
    }
    case 203: {
        const int p = f.selector;
        // Selector 40 clears all 16 programs, 1..16 clears one, and any other value clears
        // nothing.
        if (p == 40) {
            for (auto& prog : m_programs)
                prog = Program{};
        } else if (p >= 1 && p <= kPrograms) {
            program(p) = Program{};
        }
        return ack();
    }
    case 235: // lock: the level travels in Channel as 128 + level
        if (m_faults.refuseRepeatedLock && lockState != 0)
            return ack(kLockRefused); // "already locked": the first lock stands
        // Only a four-byte payload sets the level and the password. A payload of any other length
        // still answers kLockAck, but nothing is locked.
        if (pl.size() == 4) {
            lockState = f.channel;
            std::copy(pl.begin(), pl.end(), password.begin());
        }
        return ack(kLockAck);
    case 236: {
        // With refuseRepeatedLock, unlocking a unit that is already unlocked is refused. Without
        // it, an unlocked unit accepts any four-byte payload and answers kLockAck.
        if (pl.size() != 4 || (m_faults.refuseRepeatedLock && lockState == 0))
            return ack(kUnlockRefused);
        const bool right = std::equal(password.begin(), password.end(), pl.begin(),
                                      [](std::uint8_t a, char b) { return a == std::uint8_t(b); });
        if (lockState == 0 || right) {
            lockState = 0;
            return ack(kLockAck);
        }
        return ack(kUnlockRefused);
    }
    case 70:
        // Segments are 0..3, and the payload must be exactly ten bytes.
        if (f.selector <= 3 && pl.size() == 10)
            banner[f.selector] = pl;
        return ack();
    case 237:
        if (pl.size() == 2)
            UnitImage::copyOutput(m_running, byte(0), byte(1));
        return ack();
    default:
        // Commands 21..42 edit the running settings in place, with the selector, channel and
        // payload passed through unchanged.
        if (f.command >= 21 && f.command <= 42)
            UnitImage::applyEdit(m_running, f.command, f.selector, f.channel, pl);
        // The search probe (231) and anything else: a plain acknowledgement.
        return ack();
    }
}

VirtualUnit::Reply VirtualUnit::statusReply() const
{
    Reply r;
    r.gate = 2;
    r.tag = kStatusKey;
    r.key = kStatusKey;
    r.data[0] = m_model.code;
    r.data[1] = m_address;
    r.data[2] = lockState; // data byte 3
    r.data[4] = info[0];   // data bytes 5..7
    r.data[5] = info[1];
    r.data[6] = info[2];
    return r;
}

VirtualUnit::Reply VirtualUnit::readChunk(int p, int k) const
{
    // Chunk k covers image bytes 16*(k-1) to 16*k-1, so chunk 3 is bytes 32..47. A chunk number
    // outside 1..100, or a program above 16, gets a plain acknowledgement instead of data.
    if (p > kPrograms || k < 1 || k > kChunks)
        return ack();
    const MatrixImage im = imageOf(p);
    Reply r;
    r.gate = 2;
    r.tag = std::uint8_t(k);
    r.key = std::uint8_t(k);
    std::copy_n(im.begin() + 16 * (k - 1), 16, r.data.begin());
    return r;
}

VirtualUnit::Reply VirtualUnit::writeChunk(int p, int k, const QByteArray& bytes)
{
    // A chunk the unit cannot take is answered with key 0, so the writer sends it again.
    if (p > kPrograms || k < 1 || k > kChunks || bytes.size() != 16)
        return ack();
    // Chunks may arrive in any order. A chunk sent again for the same program replaces its earlier
    // bytes. Program 0 stages chunks like any other program.
    m_staged[p][k] = bytes;
    return ack(std::uint8_t(k));
}

void VirtualUnit::commit(int pages, int p)
{
    // Program 0 is the running settings. Each page is 64 bytes (4 chunks); chunks of those pages
    // that were never staged keep the plain default, as does everything after the last page.
    if (p > kPrograms)
        return;
    // The page count clamps to 0..25, and 25 pages cover all 100 chunks. With pages = 2, for
    // example, staged chunks 1..8 are copied, while chunk 9 onward stays at the default even if it
    // was staged.
    pages = std::clamp(pages, 0, kChunks / 4);
    MatrixImage im = UnitImage::plainDefault(m_model);
    auto& staged = m_staged[p];
    for (auto& [k, bytes] : staged)
        if (k <= pages * 4)
            std::copy(bytes.begin(), bytes.end(), im.begin() + 16 * (k - 1));
    // The program's staged chunks are dropped whether or not they were used, so the next write of
    // this program starts empty.
    m_staged.erase(p);
    if (p == 0) {
        m_running = im;
        return;
    }
    program(p).image = im;
    program(p).present = true;
}

QByteArray VirtualUnit::encode(const Reply& r, std::uint8_t replyAddress)
{
    QByteArray b;
    b.reserve(kReplySize);
    // The three fixed lead bytes, the address, two zero bytes, gate, tag and key make nine bytes.
    // With 16 data bytes and the end byte, that gives kReplySize, 26.
    b.append(char(0xF5));
    b.append(char(0xFA));
    b.append(char(0xF7));
    b.append(char(replyAddress));
    b.append(char(0));
    b.append(char(0));
    b.append(char(r.gate));
    b.append(char(r.tag));
    b.append(char(r.key));
    for (auto d : r.data)
        b.append(char(d));
    b.append(char(0));
    return b;
}
