/*
 * Drives the unit's stored programs through the session's command and reply records. Each
 * operation fills s.command, clears the reply fields it will be judged by, sends, and then polls
 * with fixed pump waits. Reading goes from readProgramChunk for one chunk, to readProgram over all
 * chunks in passes, to readComplete on the last chunk, and then copyChunksInto an image. Writing
 * goes from writeProgramChunk, to writeProgram, to storeProgram for the commit. Chunk and page
 * counts follow store.model.code, and readProgram and writeProgram do nothing for a code outside
 * 3..11. Received chunks stay in reply.KeyedReplies, indexed from 1, until they are requested
 * again.
 */
#include "programs/ProgramMemory.h"

#include "link/Session.h"
#include "model/MatrixImageCodec.h"
#include "programs/ProgramsLogging.h"

#include <cmath>

namespace {
constexpr std::uint8_t kRecall = 202;
constexpr std::uint8_t kDelete = 203;
constexpr std::uint8_t kReadChunk = 204;
constexpr std::uint8_t kWriteChunk = 205;
constexpr std::uint8_t kCommit = 206;
constexpr std::uint8_t kNoTag = 234; // a tag no chunk reply carries
constexpr int kChunkBytes = 16;
constexpr int kMaxKey = 250;

// Codes 3..11 are the configurations the read and write paths accept; any other code, 0 included,
// makes them return at once.
bool isMatrix(std::uint8_t code)
{
    return code >= 3 && code <= 11;
}
bool isSmall(std::uint8_t code)
{
    return code == 3;
}
} // namespace

int ProgramMemory::chunkCount() const
{
    // Chunks times 16 gives the image bytes a program spans: 28 × 16 = 448 for code 3, and 100 ×
    // 16 = 1600 otherwise.
    return isSmall(m_session.store.model.code) ? 28 : 100;
}

int ProgramMemory::pageCount() const
{
    // At four chunks per 64-byte page, 7 × 4 = 28 and 25 × 4 = 100, matching chunkCount.
    return isSmall(m_session.store.model.code) ? 7 : 25;
}

void ProgramMemory::sendRequest()
{
    // The frame number is compared before and after the send, so a command that put no frame on
    // the line is not waited for.
    const std::int64_t before = m_tracker.lastFrame();
    m_session.sendCommand();
    if (m_tracker.lastFrame() > before)
        m_tracker.waitUntilWritten(m_tracker.lastFrame());
}

void ProgramMemory::readProgramChunk(int program, int chunk)
{
    Session& s = m_session;
    KeyedReply& entry = s.reply.KeyedReplies[std::size_t(chunk)];
    // Tag and count are reset before the request, so a reply left from an earlier chunk can
    // neither end the poll loop early nor pass as this chunk.
    s.reply.ReplyTag = kNoTag;
    entry.Count = 0;
    s.command.Command = kReadChunk;
    s.command.Selector = std::uint8_t(program);
    s.command.PayloadLength = 1;
    // Payload is indexed from 1; for a read the chunk number is its only byte.
    s.command.Payload[1] = std::uint8_t(chunk);
    sendRequest();
    // 49 polls of 1 ms without an answer; once the chunk is in, the counter runs six times as
    // fast, so the line settles for a few more polls before the next request.
    for (int c = 1; c < 50;) {
        ++c;
        s.pump().wait(1);
        // Worked example: an answer that is complete at poll 10 takes c from 11 to 16, and each
        // later poll adds 6 (22, 28 … 52), so the loop ends six polls later.
        if (entry.Count > 15 && s.reply.ReplyTag == chunk)
            c += 5;
    }
    s.pump().wait(2);
}

ProgramNameResult ProgramMemory::readProgramName(int program)
{
    Session& s = m_session;
    KeyedReply& first = s.reply.KeyedReplies[1];
    // Chunk 1's count and bytes are cleared first, so an unanswered read yields answered false and
    // a name of zeros rather than an earlier program's name.
    first.Count = 0;
    for (int j = 1; j <= kChunkBytes; ++j)
        first.Data[std::size_t(j)] = 0;
    readProgramChunk(program, 1);
    // A complete chunk costs only 1 ms per remaining turn, while an incomplete one waits 200 ms
    // and asks again, so at most three requests go out.
    for (int t = 0; t < 2; ++t) {
        if (first.Count == 16) {
            s.pump().wait(1);
        } else {
            s.pump().wait(200);
            readProgramChunk(program, 1);
        }
    }
    ProgramNameResult result;
    result.answered = first.Count == 16;
    // Data is indexed from 1, so Data[13] is image byte 12 and Data[1..12] are image bytes 0..11.
    result.inUse = result.answered && first.Data[13] != 0;
    result.name = QByteArray(reinterpret_cast<const char*>(&first.Data[1]), 12);
    return result;
}

int ProgramMemory::readUnitModelCode()
{
    Session& s = m_session;
    // A status reply that already carries 3..11 answers without touching the line.
    if (s.link.UnitModel >= 3 && s.link.UnitModel <= 11)
        return s.link.UnitModel;
    // Image bytes 16..31 are chunk 2; byte 17 is its second data byte.
    KeyedReply& second = s.reply.KeyedReplies[2];
    for (int attempt = 0; attempt < 3; ++attempt) {
        second.Count = 0;
        readProgramChunk(0, 2);
        if (second.Count == 16) {
            const int code = second.Data[2];
            // A complete chunk with any other byte there returns 0 at once, without a further try.
            return code >= 3 && code <= 11 ? code : 0;
        }
        // This wait also follows the third failure, before 0 is returned.
        s.pump().wait(200);
    }
    return 0;
}

void ProgramMemory::readProgram(int program)
{
    Session& s = m_session;
    const std::uint8_t code = s.store.model.code;
    if (!isMatrix(code))
        return;
    const int n = chunkCount();
    // Progress is scaled to end near 100: for code 3, 28 × 3.56 = 99.68, floored to 99; for other
    // codes, 100 × 1.0.
    const double f = isSmall(code) ? 3.56 : 1.0;
    // Keys are cleared once, not per pass. Each request resets its own chunk's count, so a pass
    // reaches chunk n only after every earlier chunk answered in that same pass.
    s.reply.clearKeys(1, kMaxKey);

    for (int pass = 1; pass <= 3; ++pass) {
        int k = 1;
        int attempts = 0;
        while (k <= n) {
            ++attempts;
            s.setProgress(int(std::floor(k * f)));
            readProgramChunk(program, k);
            s.pump().wait(10);
            // The last chunk gets 200 ms more, so it can arrive before readComplete is asked.
            if (k == n)
                s.pump().wait(200);
            // The read moves on only with a full 16-byte chunk; attempts counts the requests for
            // the current chunk and restarts at 0 on each success.
            if (s.reply.KeyedReplies[std::size_t(k)].Count == 16) {
                ++k;
                attempts = 0;
            }
            // Five requests without the chunk end the pass, and the next pass starts again at
            // chunk 1.
            if (attempts == 5)
                break;
        }
        if (readComplete())
            return;
    }
}

bool ProgramMemory::readComplete() const
{
    // Only the last chunk is checked: readProgram requests chunk n only after chunks 1..n-1 came
    // back complete in the same pass.
    return m_session.reply.KeyedReplies[std::size_t(chunkCount())].Count == 16;
}

void ProgramMemory::copyChunksInto(MatrixImage& image) const
{
    const int n = chunkCount();
    for (int k = 1; k <= n; ++k) {
        const KeyedReply& entry = m_session.reply.KeyedReplies[std::size_t(k)];
        for (int j = 0; j < kChunkBytes; ++j)
            image[std::size_t(kChunkBytes * (k - 1) + j)] = entry.Data[std::size_t(j + 1)];
    }
}

bool ProgramMemory::recallProgram(int program)
{
    Session& s = m_session;
    s.pump().wait(200);
    bool answered = false;
    for (int attempt = 1; attempt <= 3 && !answered; ++attempt) {
        // This is cleared before each attempt. Any reply sets a nonzero address, and that is the
        // only test of success.
        s.reply.LastReplyAddress = 0;
        s.command.Command = kRecall;
        s.command.Selector = std::uint8_t(program);
        s.command.PayloadLength = 1;
        s.command.Payload[1] = std::uint8_t(program);
        s.sendCommand();
        // The attempt lasts 12 s whether or not the unit answers early: a recall takes the unit
        // that long to load the program.
        for (int i = 1; i <= 10; ++i) {
            // Progress climbs from 10 to 100 within each attempt and starts over on a retry.
            s.setProgress(10 * i);
            s.pump().wait(1200);
        }
        if (s.reply.LastReplyAddress != 0) {
            s.store.currentProgram = std::uint8_t(program);
            answered = true;
        }
    }
    s.setProgress(0);
    return answered;
}

void ProgramMemory::writeProgramChunk(int program, int chunk)
{
    Session& s = m_session;
    s.reply.LastReplyAddress = 0;
    s.reply.ReplyKey = 0;
    s.command.Command = kWriteChunk;
    s.command.Selector = std::uint8_t(program);
    // For a write the chunk number travels in Channel, not in the payload; the 16 payload bytes
    // are StagingImage bytes 16(k-1)..16k-1.
    s.command.Channel = std::uint8_t(chunk);
    s.command.PayloadLength = kChunkBytes;
    const int base = kChunkBytes * (chunk - 1);
    for (int j = 0; j < kChunkBytes; ++j)
        s.command.Payload[std::size_t(j + 1)] = s.store.stagingImage[std::size_t(base + j)];
    sendRequest();
    // Worked example: an unacknowledged chunk costs 5 + 49 × 2 = 103 ms of polling, on top of the
    // line time spent in sendRequest.
    s.pump().wait(5);
    // 49 polls of 2 ms without an acknowledgement.
    for (int c = 1; c < 50;) {
        ++c;
        s.pump().wait(2);
        // As in readProgramChunk, once the acknowledgement names this chunk, each later poll
        // counts six.
        if (s.reply.ReplyKey == chunk)
            c += 5;
    }
}

bool ProgramMemory::writeProgram(int program)
{
    Session& s = m_session;
    const std::uint8_t code = s.store.model.code;
    if (!isMatrix(code))
        return false;
    const bool small = isSmall(code);
    const int n = chunkCount();
    const int passes = small ? 4 : 3;
    const int waitAfterChunk = small ? 10 : 50;
    const int waitBeforeCommit = small ? 0 : 300;
    const int pages = pageCount();

    bool stored = false;
    for (int i = 1; i <= passes;) {
        int k = 1;
        int attempts = 0;
        while (k <= n) {
            // For code 3, progress is 3.5k, so chunk 28 shows 98; for other codes it is k, 1..100.
            s.setProgress(small ? int(std::floor(3.5 * k)) : k);
            ++attempts;
            // The check below needs an acknowledgement that names this very chunk, so any earlier
            // key is cleared.
            s.reply.ReplyKey = 0;
            writeProgramChunk(program, k);
            s.pump().wait(waitAfterChunk);
            if (s.reply.ReplyKey == k) {
                ++k;
                attempts = 0;
            }
            // The break comes when attempts reaches 6, so one chunk may be sent six times in a
            // pass, one more than a read allows.
            if (attempts > 5)
                break;
        }
        // Commit only a program every chunk of which was acknowledged in this pass, the last
        // acknowledgement coming from the addressed unit.
        if (k > n && s.reply.LastReplyAddress == s.command.Address) {
            // Code 3 commits straight away; other codes wait 300 ms first.
            if (waitBeforeCommit > 0)
                s.pump().wait(waitBeforeCommit);
            storeProgram(pages, program);
            stored = true;
            break;
        }
        // This is info level, shown only when info messages of t16.programs are turned on.
        qCInfo(lcPrograms) << "program" << program << "pass" << i << "ended at chunk" << k << "of" << n;
        ++i;
        // i now names the next pass, so progress shows 50 after pass 1 fails.
        s.setProgress(25 * i);
    }
    s.setProgress(0);
    // True means only that the commit was sent; nothing here confirms that the unit stored the
    // program.
    return stored;
}

void ProgramMemory::storeProgram(int pages, int program)
{
    Session& s = m_session;
    s.reply.LastReplyAddress = 0;
    s.reply.ReplyKey = 0;
    s.command.Command = kCommit;
    // The commit carries the program in the payload after the page count, while Selector stays 0,
    // unlike the other commands.
    s.command.Selector = 0;
    s.command.PayloadLength = 2;
    s.command.Payload[1] = std::uint8_t(pages);
    s.command.Payload[2] = std::uint8_t(program);
    s.sendCommand();
    // The cleared reply fields are not examined here; they stay as the 500 ms wait leaves them.
    s.pump().wait(500);
}

void ProgramMemory::deleteProgram(int program)
{
    Session& s = m_session;
    // No reply field is cleared here; deleteWithRetry does that before it calls.
    s.command.Command = kDelete;
    s.command.Selector = std::uint8_t(program);
    s.command.PayloadLength = 1;
    s.command.Payload[1] = std::uint8_t(program);
    s.sendCommand();
}

bool ProgramMemory::deleteWithRetry(int program)
{
    Session& s = m_session;
    s.reply.LastReplyAddress = 0;
    // At most two sends, with 300 ms after each; any nonzero reply address counts as done.
    deleteProgram(program);
    s.pump().wait(300);
    if (s.reply.LastReplyAddress != 0)
        return true;
    deleteProgram(program);
    s.pump().wait(300);
    return s.reply.LastReplyAddress != 0;
}

bool ProgramMemory::readUnitSettings()
{
    readProgram(0);
    if (!readComplete())
        return false;
    // For a 4*4 unit only bytes 0..447 arrive; the rest of the load image keeps what it held.
    copyChunksInto(m_session.store.loadImage);
    // The image is applied only after the last chunk arrived; a failed read leaves the load image
    // untouched.
    ApplyMatrixImage(m_session.store);
    return true;
}
