// tolvan16d: from an accepted PATCH to the first byte of its frame on the line. The server runs
// in-process on a pseudo-terminal with two 4x4 virtual units (status reads every second, as
// configured); a client sends one output gain change at a time, every 150 ms plus a random part,
// so that changes meet the line idle, in the middle of a frame and behind a status read. The
// acceptance is the moment the server hands the change to its event stream; the first byte is
// the unit's arrival time of the frame's first preamble byte (both on the monotonic clock).
// Prints the median and the 99th percentile beside the line's pacing of one edit frame (goal:
// within one frame).
//   bench_server_latency [--changes N]
#include "link/FrameCodec.h"
#include "tests/server/ServerRig.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

using namespace servertest;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int changes = 200;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--changes")
            changes = std::max(10, QByteArray(argv[i + 1]).toInt());
    ServerRig rig(Transport::Pty, {1, 5}, 3);
    if (!rig.started || !rig.waitOnline({1, 5})) {
        std::fprintf(stderr, "bench_server_latency: the server did not start: %s\n", qPrintable(rig.startError));
        return 1;
    }
    // The acceptance of each change, by the level code it sets.
    std::map<int, std::int64_t> acceptedNs;
    QObject::connect(&rig.core(), &ServerCore::event, [&](const ServerEvent& e) {
        if (e.kind != ServerEvent::Kind::Parameters)
            return;
        const QJsonObject gain =
            e.message.value("settings").toObject().value("outputs").toArray().at(0).toObject().value("gain").toObject();
        acceptedNs[gain.value("code").toInt() & 0x7FFF] = MonotonicClock::nowNs();
    });
    std::mt19937 rng(16);
    rig.line.clearLog();
    for (int i = 0; i < changes; ++i) {
        const int code = 200 + (i % 400); // a new level each time
        const double db = (code - 600) / 10.0;
        rig.patch("/api/v1/units/5",
                  QJsonObject{{"outputs", QJsonArray{QJsonObject{{"output", 1}, {"gain", QJsonObject{{"db", db}}}}}}});
        const qint64 due = MonotonicClock::nowMs() + 150 + qint64(rng() % 80);
        waitFor([&] { return MonotonicClock::nowMs() >= due; });
    }
    waitFor([&] { return rig.unit(5).line().queuedFrames() == 0; }, 5000);
    // The first frame on the line that carries each level.
    const std::vector<double> ms = firstGainFrameDelaysMs(rig.line.frames(), 5, acceptedNs);
    if (ms.empty()) {
        std::fprintf(stderr, "bench_server_latency: no frame matched a change\n");
        return 1;
    }
    CommandRecord r;
    r.Address = 5;
    r.Command = 22;
    r.Selector = 1;
    r.Channel = 1;
    r.PayloadLength = 2;
    const QByteArray frame = FrameCodec::layout(r);
    const double frameMs = FrameCodec::wire(frame).size() * FrameCodec::kByteGapMs + FrameCodec::settlingMs(1);
    std::printf("bench_server_latency: %zu changes matched on the line (pty, 2 units, status reads every second)\n",
                ms.size());
    std::printf("  accepted PATCH -> first byte of its frame: median %.1f ms, 99th percentile %.1f ms, max %.1f ms\n",
                ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)], ms.back());
    std::printf("  one output gain frame on the line (bytes at 3 ms + settling): %.0f ms (goal: p99 within it)\n",
                frameMs);
    return 0;
}
