// libFuzzer target: the virtual unit's frame reader must take any byte stream from the host, split
// anywhere and arriving at any pace, find the frames in it, answer the valid ones and log the rest,
// without reading or writing outside its buffers.
#include "sim/SimLine.h"
#include "sim/VirtualUnit.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the chunk sizes and gaps; the rest is the stream.
    unsigned seed = data[0];
    ++data;
    --size;
    SimLine line;
    line.addUnit(1);
    line.addUnit(5).setModel(DeviceModel::fromCode(3));
    std::int64_t now = 0;
    std::size_t at = 0;
    std::size_t outBytes = 0;
    while (at < size) {
        seed = seed * 1103515245u + 12345u;
        std::size_t n = 1 + (seed >> 16) % 40;
        if (n > size - at)
            n = size - at;
        line.feed(data + at, n, now);
        at += n;
        now += std::int64_t((seed >> 8) % 20) * 1000000; // 0..19 ms between chunks
        for (const SimOutput& out : line.takeDue(now))
            outBytes += std::size_t(out.bytes.size());
    }
    for (const SimOutput& out : line.takeDue(now + 60000LL * 1000000))
        outBytes += std::size_t(out.bytes.size());
    if (line.bytesReceived() != size)
        std::abort();
    if (line.validFrameCount() > line.frameCount())
        std::abort();
    // A valid frame is preamble, five header bytes, the length byte's payload, checksum, trailer.
    for (const SimFrame& f : line.frames()) {
        if (f.valid && f.wire.size() != 12 + f.payload.size())
            std::abort();
    }
    (void)outBytes;
    return 0;
}
