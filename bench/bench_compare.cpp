// Compare of two 16x16 presets (both images decoded, every parameter compared), and the memory an
// undo history of 10,000 edits holds.
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/ParameterList.h"
#include "model/ValueCodes.h"

#ifdef T16_BENCH_GUI
#include "editor/DeferredSend.h"
#include "editor/MatrixEdits.h"
#include "editor/widgets/EditHistory.h"
#include "link/Session.h"
#include "sim/InProcessLine.h"
#include "sim/SimLine.h"
#include "sim/VirtualClockPump.h"

#include <QCoreApplication>
#include <QFile>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

// Every parameter of every channel set to a random valid code.
MatrixParameters randomParameters(std::mt19937& random)
{
    // pick makes a new inclusive distribution on each call; only the generator carries state, so
    // with a fixed seed the same values come out on every run with the same standard library.
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    MatrixParameters p;
    // Fields the loop below does not assign keep the values ResetMatrixDefaults gave them.
    ResetMatrixDefaults(p);
    for (std::size_t c = 1; c <= 16; ++c) {
        // Level codes are drawn from 200 to 660, with MakeLevelWord's second argument 0 or 1 at
        // random.
        p.inputGain[c] = MakeLevelWord(pick(200, 660), pick(0, 1));
        p.outputGain[c] = MakeLevelWord(pick(200, 660), pick(0, 1));
        p.delay[c] = std::uint16_t(pick(0, 13650));
        p.polarity[c] = pick(0, 1) ? 0x80 : 0x00;
        for (std::size_t i = 1; i <= 16; ++i)
            p.crosspoint[c][i] = MakeLevelWord(pick(200, 660), pick(0, 1));
        // Each of the four crossover fields is drawn from its own range: 65..394, 0..383, 0..27
        // and 0..27.
        p.crossover[c] = CrossoverSettings{pick(65, 394), pick(0, 383), pick(0, 27), pick(0, 27)};
        // The fifth field of each of the five bands holds its own band number b.
        for (std::size_t b = 1; b <= 5; ++b)
            p.peq[c][b] = PeqBand{pick(0, 359),
                                  pick(480, 720),
                                  std::uint8_t(pick(0, 104)),
                                  std::uint8_t(pick(0, 3)),
                                  std::uint8_t(b),
                                  std::uint8_t(pick(0, 1) ? 0x80 : 0)};
        for (int f = 0; f < 14; ++f)
            p.dynamics[c][f] = std::uint8_t(pick(0, 100));
    }
    return p;
}

// Times decoding two images and comparing their parameters, 10 rounds of 2000 compares. The time
// printed per compare is the best round over 2000: a best round of 0.5 s prints as 250.0 us.
void benchCompare()
{
    // Seed 16 makes the two presets, and so the count of differences, the same on every run.
    std::mt19937 random(16);
    const DeviceModel model = DeviceModel::fromCode(11);
    const MatrixImage a = BuildMatrixImage(randomParameters(random), model);
    const MatrixImage b = BuildMatrixImage(randomParameters(random), model);
    // Each compare's count is written to a volatile, so the results stay in use and the work
    // cannot be left out as having no effect.
    volatile std::size_t sink = 0;
    constexpr int kRounds = 10;
    constexpr int kComparesPerRound = 2000;
    // Starting far above any real time makes the first round's time the best so far.
    double best = 1e18;
    std::size_t differences = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kComparesPerRound; ++i) {
            // Both images are decoded inside the timed loop, so decoding counts in every compare,
            // not only the comparison.
            const ImageParameters x = DecodeImageParameters(a);
            const ImageParameters y = DecodeImageParameters(b);
            const ParameterComparison c = CompareParameters(x.params, x.model, y.params, y.model);
            // The inputs never change, so every compare finds the same count; the last one is
            // printed.
            differences = c.differences.size();
            sink = sink + differences;
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::printf("compare of two 16x16 presets (decode both, compare %zu parameters, %zu differ): %.1f us each "
                "(best of %d x %d; goal under 1000 us)\n",
                ListParameters(16, 16).size(), differences, best / kComparesPerRound * 1e6, kRounds, kComparesPerRound);
}

#ifdef T16_BENCH_GUI
// Returns VmRSS in kB. For "VmRSS:   12345 kB", mid(6) drops the label, and trimming and splitting
// leave "12345" first. Returns -1 if the file cannot be opened or has no such line.
long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// An in-process line and a virtual clock stand behind the session, so the edits reach no port.
void benchHistory()
{
    SimLine line;
    line.addUnit(1);
    VirtualClockPump pump;
    Session session(pump, [&](LinkState& link) { return std::make_unique<InProcessLine>(link, line, pump); });
    ResetMatrixDefaults(session.store.params);
    // With manual clocking, nothing here flushes deferred sends on a timer.
    DeferredSend deferred(session, DeferredSend::Clocking::Manual);
    MatrixEdits edits(session, deferred);
    EditHistory history(edits);

    constexpr int kEdits = 10000;
    const long before = residentKilobytes();
    for (int k = 0; k < kEdits; ++k) {
        history.closeGesture(); // each edit a step of its own
        const int channel = 1 + k % 16;
        // k % 4 rotates four kinds of edit, and k % 16 walks the channels 1..16.
        switch (k % 4) {
        case 0: edits.delay(channel, 1 + k % 13000); break;
        case 1: edits.inputGain(channel, MakeLevelWord(200 + k % 400, false)); break;
        case 2: {
            // Band 2 is copied from the store, so only its gain and frequency change.
            PeqBand band = session.store.params.peq[std::size_t(channel)][2];
            band.gain = 480 + k % 240;
            band.frequency = k % 360;
            edits.peqBand(channel, 2, band);
            break;
        }
        default:
            edits.crosspoint(channel, 1 + k % 7, MakeLevelWord(250 + k % 400, k % 2),
                             MatrixEdits::Delivery::StoredOnly);
        }
    }
    const long after = residentKilobytes();
    // max(1, ...) keeps the bytes per step finite on an empty stack. The kB difference divided by
    // 1024 gives MB: 5120 kB prints as 5.00 MB.
    std::printf("undo history of %d edits: %d steps, %.2f MB in the steps (%.0f bytes a step), resident set grew "
                "%.2f MB (goal under 5 MB)\n",
                kEdits, history.stack().count(), double(history.approximateBytes()) / 1e6,
                double(history.approximateBytes()) / std::max(1, history.stack().count()),
                double(after - before) / 1024);
}
#endif

} // namespace

int main(int argc, char** argv)
{
#ifdef T16_BENCH_GUI
    QCoreApplication app(argc, argv);
#else
    (void)argc;
    (void)argv;
#endif
    benchCompare();
#ifdef T16_BENCH_GUI
    benchHistory();
#endif
    return 0;
}
