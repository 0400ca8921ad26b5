// The program memory protocol on a virtual clock against virtual units: request counts, passes,
// commits, waits and what ends up in the unit or in the load image.
#include "support/VirtualRig.h"

#include "model/MatrixImageCodec.h"
#include "programs/ProgramMemory.h"

#include <gtest/gtest.h>

namespace {

// Command numbers used to pick read, write, commit, recall and delete frames out of the rig's log.
constexpr int kRead = 204, kWrite = 205, kCommit = 206, kRecall = 202, kDelete = 203;

// The i >> 8 term makes bytes 256 apart differ: 7 * 256 is 0 modulo 256, so without it byte i and
// byte i + 256 would be equal, and a chunk copied to the wrong place could go unnoticed.
MatrixImage pattern(std::uint8_t seed)
{
    MatrixImage im{};
    for (std::size_t i = 0; i < im.size(); ++i)
        im[i] = std::uint8_t(seed + i * 7 + (i >> 8));
    return im;
}

// Unit 1 is created with the rig's model code, made silent if asked, and brought online before any
// test runs.
struct MemoryRig : VirtualRig {
    ProgramMemory memory{session};
    explicit MemoryRig(int modelCode = 11, bool silentUnit = false) : VirtualRig(modelCode)
    {
        unit(1, modelCode).faults().silent = silentUnit;
        online(1);
    }
    VirtualUnit& u() { return *sim.unit(1); }
    // Read requests for one program whose one-byte payload names the given chunk.
    std::vector<SimFrame> reads(int program, int chunk) const
    {
        std::vector<SimFrame> out;
        for (const auto& f : frames(kRead))
            if (f.selector == program && f.payload == QByteArray(1, char(chunk)))
                out.push_back(f);
        return out;
    }
    // Write frames whose channel field carries the given chunk number.
    std::vector<SimFrame> writesOf(int chunk) const
    {
        std::vector<SimFrame> out;
        for (const auto& f : frames(kWrite))
            if (f.channel == chunk)
                out.push_back(f);
        return out;
    }
};

// Fifteen requests are three passes of five; after them the read is abandoned, no reply is counted
// and the read stays incomplete.
TEST(ProgramMemory, SilentUnitGetsFifteenRequestsForChunkOne)
{
    MemoryRig rig(11, true);
    rig.memory.readProgram(4);
    EXPECT_EQ(rig.reads(4, 1).size(), 15u);
    EXPECT_EQ(rig.frames(kRead).size(), 15u);
    EXPECT_EQ(rig.session.reply.KeyedReplies[100].Count, 0);
    EXPECT_FALSE(rig.memory.readComplete());
}

TEST(ProgramMemory, SilentUnitGetsEighteenWritesOfChunkOneAndNoCommit)
{
    MemoryRig rig(11, true);
    // An unanswered chunk 1 stops the write after eighteen frames, without a commit, and the
    // progress gauge ends at 0.
    EXPECT_FALSE(rig.memory.writeProgram(2));
    EXPECT_EQ(rig.writesOf(1).size(), 18u);
    EXPECT_EQ(rig.frames(kWrite).size(), 18u);
    EXPECT_TRUE(rig.frames(kCommit).empty());
    EXPECT_EQ(rig.seen.lastProgress(), 0);
}

TEST(ProgramMemory, SilentUnitRecallTakesThreeAttemptsOfTwelveSeconds)
{
    MemoryRig rig(11, true);
    rig.session.store.currentProgram = 6;
    // Expected time is 200 ms plus three attempts of 12000 ms, i.e. 36200 ms, with less than 100
    // ms of slack; the current program stays 6.
    const std::int64_t t0 = rig.pump.nowMs();
    EXPECT_FALSE(rig.memory.recallProgram(3));
    const std::int64_t took = rig.pump.nowMs() - t0;
    EXPECT_GE(took, 200 + 3 * 12000);
    EXPECT_LT(took, 200 + 3 * 12000 + 100);
    EXPECT_EQ(rig.frames(kRecall).size(), 3u);
    EXPECT_EQ(rig.session.store.currentProgram, 6);
    EXPECT_EQ(rig.seen.lastProgress(), 0);
}

TEST(ProgramMemory, AnsweredRecallTakesOneAttemptAndSetsTheCurrentProgram)
{
    MemoryRig rig;
    rig.u().program(5).image = pattern(3);
    rig.u().program(5).present = true;
    const std::int64_t t0 = rig.pump.nowMs();
    // A single answered attempt still waits its 12 s plus 200 ms, and both the session and the
    // unit take program 5 as current.
    EXPECT_TRUE(rig.memory.recallProgram(5));
    EXPECT_GE(rig.pump.nowMs() - t0, 12200);
    EXPECT_LT(rig.pump.nowMs() - t0, 12300);
    const auto recalls = rig.frames(kRecall);
    ASSERT_EQ(recalls.size(), 1u);
    EXPECT_EQ(recalls[0].selector, 5);
    EXPECT_EQ(recalls[0].payload, QByteArray(1, char(5)));
    EXPECT_EQ(rig.session.store.currentProgram, 5);
    EXPECT_EQ(rig.u().currentProgram, 5);
}

TEST(ProgramMemory, ReadsAStoredProgramChunkByChunk)
{
    MemoryRig rig;
    rig.u().program(3).image = pattern(11);
    rig.u().program(3).present = true;
    rig.memory.readProgram(3);
    ASSERT_TRUE(rig.memory.readComplete());
    const auto reads = rig.frames(kRead);
    // One hundred chunks, each requested with its own number as payload, rebuild the whole image.
    ASSERT_EQ(reads.size(), 100u);
    for (int k = 1; k <= 100; ++k) {
        EXPECT_EQ(reads[std::size_t(k - 1)].selector, 3);
        EXPECT_EQ(reads[std::size_t(k - 1)].payload, QByteArray(1, char(k)));
    }
    MatrixImage got{};
    rig.memory.copyChunksInto(got);
    EXPECT_EQ(got, pattern(11));
    // Progress follows the chunk number.
    EXPECT_EQ(rig.seen.progress.front(), 1);
    EXPECT_EQ(rig.seen.progress.back(), 100);
}

TEST(ProgramMemory, AnAnswerAfterThreeRequestsResetsTheAttemptCount)
{
    // Chunk 1 is answered at its third request, chunk 2 at its fifth, the rest at once: with the
    // count reset in between, the first pass completes (without it, it would be abandoned at
    // chunk 2's second request).
    MemoryRig rig;
    rig.u().faults().silent = true;
    // Counts read frames seen so far; it decides whether the unit answers the next one.
    int seen = 0;
    VirtualUnit* unit = &rig.u();
    rig.sim.setFrameListener([&seen, unit](const SimFrame& f) {
        if (f.command != kRead)
            return;
        ++seen;
        // The listener runs after the unit acted on the frame: it decides about the next one.
        unit->faults().silent = seen < 2 || (seen >= 3 && seen < 7);
    });
    rig.memory.readProgram(0);
    // The listener is removed so it cannot affect anything after this read.
    rig.sim.setFrameListener({});
    EXPECT_TRUE(rig.memory.readComplete());
    EXPECT_EQ(rig.reads(0, 1).size(), 3u);
    EXPECT_EQ(rig.reads(0, 2).size(), 5u);
    EXPECT_EQ(rig.reads(0, 3).size(), 1u);
    EXPECT_EQ(rig.frames(kRead).size(), 3u + 5u + 98u);
}

TEST(ProgramMemory, WriteOf100ChunksCommits25PagesAfter300ms)
{
    MemoryRig rig;
    rig.session.store.stagingImage = pattern(5);
    EXPECT_TRUE(rig.memory.writeProgram(9));
    const auto writes = rig.frames(kWrite);
    // Each of the 100 writes carries 16 bytes of the staging image at offset 16 * (k - 1), with
    // the chunk number k in the channel field.
    ASSERT_EQ(writes.size(), 100u);
    for (int k = 1; k <= 100; ++k) {
        const auto& f = writes[std::size_t(k - 1)];
        EXPECT_EQ(f.selector, 9);
        EXPECT_EQ(f.channel, k);
        EXPECT_EQ(f.payload, QByteArray(reinterpret_cast<const char*>(&pattern(5)[std::size_t(16 * (k - 1))]), 16));
    }
    const auto commits = rig.frames(kCommit);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].selector, 0);
    // The payload holds 0x19, which is 25 pages, and 0x09, the program number; 100 chunks over 25
    // pages gives 4 chunks per page.
    EXPECT_EQ(commits[0].payload, QByteArray::fromHex("1909"));
    // The commit may start only 300 ms plus 50 ms after the last write has ended.
    EXPECT_GE(VirtualRig::ms(commits[0].startNs() - writes.back().endNs()), 300.0 + 50.0);
    EXPECT_TRUE(rig.u().program(9).present);
    EXPECT_EQ(rig.u().program(9).image, pattern(5));
    EXPECT_EQ(rig.seen.lastProgress(), 0);
}

TEST(ProgramMemory, WriteOnA4x4UnitCommitsSevenPagesAndSendsOnly448Bytes)
{
    MemoryRig rig(3);
    rig.session.store.stagingImage = pattern(9);
    EXPECT_TRUE(rig.memory.writeProgram(2));
    const auto writes = rig.frames(kWrite);
    // 28 chunks of 16 bytes are 448 bytes; at 4 chunks per page that is 7 pages, matching 0x07
    // with program 0x02 in the commit payload.
    ASSERT_EQ(writes.size(), 28u);
    int bytes = 0;
    for (const auto& f : writes)
        bytes += int(f.payload.size());
    EXPECT_EQ(bytes, 448);
    EXPECT_EQ(writes.back().channel, 28);
    const auto commits = rig.frames(kCommit);
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].payload, QByteArray::fromHex("0702"));
    const MatrixImage stored = rig.u().program(2).image;
    // Only the first 448 bytes are sent, so only they are compared with the pattern.
    EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + 448, pattern(9).begin()));
    // Progress floor(3.5 k): 3, 7, 10, ... 98.
    EXPECT_EQ(rig.seen.progress.front(), 3);
    EXPECT_EQ(*std::max_element(rig.seen.progress.begin(), rig.seen.progress.end()), 98);
}

TEST(ProgramMemory, WriteIsNotCommittedWhenTheLastAcknowledgementCameFromAnotherAddress)
{
    MemoryRig rig(3);
    rig.u().faults().wrongAddress = true;
    EXPECT_FALSE(rig.memory.writeProgram(2));
    EXPECT_TRUE(rig.frames(kCommit).empty());
    // Every pass is acknowledged, but from the wrong address, so all four passes of 28 writes run
    // and none is committed.
    EXPECT_EQ(rig.frames(kWrite).size(), 4u * 28u); // every pass acknowledged, none committed
    EXPECT_FALSE(rig.u().program(2).present);
}

TEST(ProgramMemory, AnAbortedTransferLeavesTheGaugeAtZero)
{
    MemoryRig rig;
    rig.session.store.stagingImage = pattern(3);
    // Abort is requested in the one tick whose time falls on that millisecond, 1.5 s into the
    // write.
    const std::int64_t at = rig.pump.nowMs() + 1500;
    const int id = rig.pump.addTickHandler([&rig, at](std::int64_t nowNs) {
        if (nowNs / 1000000 == at)
            rig.pump.requestAbort();
    });
    // runProcedure returns false when the procedure was aborted.
    EXPECT_FALSE(rig.session.runProcedure([&] { rig.memory.writeProgram(5); }));
    rig.pump.removeTickHandler(id);
    EXPECT_GT(rig.seen.progress.size(), 2u); // it had got some way
    EXPECT_EQ(rig.seen.lastProgress(), 0);
    EXPECT_TRUE(rig.frames(kCommit).empty());
}

TEST(ProgramMemory, ProgramNames)
{
    MemoryRig rig;
    MatrixImage im = pattern(1);
    // The name occupies the first 12 bytes; 128 in byte 12 marks the program as in use.
    std::memcpy(im.data(), "Preset 7    ", 12);
    im[12] = 128;
    rig.u().program(7).image = im;
    rig.u().program(7).present = true;

    const ProgramNameResult used = rig.memory.readProgramName(7);
    EXPECT_TRUE(used.answered);
    EXPECT_TRUE(used.inUse);
    EXPECT_EQ(used.name, QByteArray("Preset 7    "));
    // An answered name read needs only one request for chunk 1.
    EXPECT_EQ(rig.reads(7, 1).size(), 1u);

    const ProgramNameResult empty = rig.memory.readProgramName(8);
    EXPECT_TRUE(empty.answered);
    EXPECT_FALSE(empty.inUse);

    rig.u().faults().silent = true;
    // The log is cleared so the counts below cover only the silent read.
    rig.sim.clearLog();
    const ProgramNameResult silent = rig.memory.readProgramName(7);
    EXPECT_FALSE(silent.answered);
    EXPECT_FALSE(silent.inUse);
    EXPECT_EQ(silent.name, QByteArray(12, '\0'));
    // A silent unit gets three requests, and the name comes back as 12 zero bytes.
    EXPECT_EQ(rig.reads(7, 1).size(), 3u);
}

TEST(ProgramMemory, DeleteAllSendsFortyInSelectorAndPayload)
{
    MemoryRig rig;
    for (int p = 1; p <= 16; ++p)
        rig.u().program(p).present = true;
    // Deleting every program sends 40 both as the selector and as the payload byte.
    EXPECT_TRUE(rig.memory.deleteWithRetry(ProgramMemory::kAllPrograms));
    const auto deletes = rig.frames(kDelete);
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(deletes[0].selector, 40);
    EXPECT_EQ(deletes[0].payload, QByteArray(1, char(40)));
    for (int p = 1; p <= 16; ++p)
        EXPECT_FALSE(rig.u().program(p).present);

    rig.u().faults().silent = true;
    rig.sim.clearLog();
    EXPECT_FALSE(rig.memory.deleteWithRetry(4));
    // A silent unit gets two delete requests before the delete fails.
    EXPECT_EQ(rig.frames(kDelete).size(), 2u);
}

TEST(ProgramMemory, UnitSettingsOfA16x16UnitAreReadAsProgramZeroAndApplied)
{
    MemoryRig rig;
    MatrixImage running = rig.u().running();
    // Output 3, input 2 crosspoint and output 3's delay.
    const int block = ImageBlockOffset(3);
    // Values are stored high byte first: 0x01 then 0xF4 is read as 0x01F4, and 0x02 then 0x10 as
    // 0x0210.
    running[std::size_t(block + kBlockCrosspoints + 2)] = 0x01;
    running[std::size_t(block + kBlockCrosspoints + 3)] = 0xF4;
    running[std::size_t(block + kBlockDelay)] = 0x02;
    running[std::size_t(block + kBlockDelay + 1)] = 0x10;
    rig.u().running() = running;

    // All 100 chunks are read with selector 0, then the image is copied to the load image and
    // decoded into the parameters.
    EXPECT_TRUE(rig.memory.readUnitSettings());
    const auto reads = rig.frames(kRead);
    ASSERT_EQ(reads.size(), 100u);
    for (const auto& f : reads)
        EXPECT_EQ(f.selector, 0);
    EXPECT_EQ(rig.session.store.loadImage, running);
    EXPECT_EQ(rig.session.store.params.crosspoint[3][2], 0x01F4);
    EXPECT_EQ(rig.session.store.params.delay[3], 0x0210);
}

TEST(ProgramMemory, UnitSettingsWithAnIncompleteLastChunkApplyNothing)
{
    MemoryRig rig;
    // Chunk 100 is always answered incompletely, so it is retried fifteen times while chunk 99 is
    // read once per pass.
    rig.u().faults().incompleteChunk = 100;
    rig.u().running()[std::size_t(ImageBlockOffset(1) + kBlockDelay + 1)] = 0x33;
    rig.session.store.loadImage.fill(0xAB);
    rig.session.store.params.delay[1] = 7;

    EXPECT_FALSE(rig.memory.readUnitSettings());
    EXPECT_EQ(rig.reads(0, 100).size(), 15u); // three passes of five requests
    EXPECT_EQ(rig.reads(0, 99).size(), 3u);
    // A failed read must not apply anything: the load image keeps its fill and the parameters
    // their values.
    EXPECT_EQ(rig.session.store.loadImage[0], 0xAB);
    EXPECT_EQ(rig.session.store.params.delay[1], 7);
}

TEST(ProgramMemory, UnitSettingsOfA4x4UnitReadTwentyEightChunksAndKeepTheRestOfTheBuffer)
{
    MemoryRig rig(3);
    rig.session.store.loadImage.fill(0xAB);
    EXPECT_TRUE(rig.memory.readUnitSettings());
    EXPECT_EQ(rig.frames(kRead).size(), 28u);
    const MatrixImage& load = rig.session.store.loadImage;
    const MatrixImage unit = rig.u().running();
    EXPECT_TRUE(std::equal(load.begin(), load.begin() + 448, unit.begin()));
    // The bytes after the 448 read stay as they were in the buffer.
    EXPECT_TRUE(std::all_of(load.begin() + 448, load.end(), [](std::uint8_t b) { return b == 0xAB; }));
    // Progress floor(3.56 k): the last is 99.
    EXPECT_EQ(rig.seen.progress.back(), 99);
}

TEST(ProgramMemory, OtherModelsTransferNothing)
{
    MemoryRig rig;
    // With another model code nothing is read or written, and the write reports failure.
    rig.session.store.model.code = 2;
    rig.memory.readProgram(1);
    EXPECT_FALSE(rig.memory.writeProgram(1));
    EXPECT_EQ(rig.sim.frameCount(), 0u);
}

} // namespace
