// The web remote's fader, dragged for 10 s: Debian's chromium, headless, shows the page of
// tolvan16d (in-process, one 4x4 virtual unit on a pseudo-terminal) and is sent mouse moves over
// output 1's fader, back and forth, as fast as the DevTools protocol takes them. Prints the moves,
// the changes the page sent (each a PATCH, throttled), the frames that reached the line for that
// output, and whether the unit ends at the fader's last position.
//   bench_server_remote_fader [--seconds N]
#include "sim/UnitImage.h"
#include "tests/server/HeadlessBrowser.h"
#include "tests/server/ServerRig.h"

#include <QCoreApplication>
#include <cmath>
#include <cstdio>

using namespace servertest;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--seconds")
            seconds = std::max(1, QByteArray(argv[i + 1]).toInt());
    ServerRig rig(Transport::Pty, {1}, 3);
    if (!rig.started || !rig.waitOnline({1})) {
        std::fprintf(stderr, "bench_server_remote_fader: the server did not start: %s\n", qPrintable(rig.startError));
        return 1;
    }
    HeadlessBrowser b;
    if (!b.ready || !b.open(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(rig.server->port())))) {
        std::fprintf(stderr, "bench_server_remote_fader: %s\n", qPrintable(b.error));
        return 1;
    }
    b.emulate(390, 844, 2, true);
    // Open access (no users): any name logs in.
    b.eval("document.getElementById('user').value = 'bench'; "
           "document.getElementById('login').requestSubmit()");
    if (!waitFor([&] { return !b.find("Output 1 volume", "slider").isEmpty(); })) {
        std::fprintf(stderr, "bench_server_remote_fader: the page did not show the unit\n");
        return 1;
    }
    const int fader = b.find("Output 1 volume", "slider").first().backendId;
    const QRectF track = b.box(fader);
    int changes = 0;
    QObject::connect(&rig.core(), &ServerCore::event, [&](const ServerEvent& e) {
        if (e.kind == ServerEvent::Kind::Parameters && e.key.endsWith("outputs.1.gain"))
            ++changes;
    });
    rig.line.clearLog();
    int moves = 0;
    QPointF at(track.left() + 2, track.center().y());
    b.mouse("mouseMoved", at, 0);
    b.mouse("mousePressed", at, 1);
    const qint64 end = MonotonicClock::nowMs() + seconds * 1000LL;
    while (MonotonicClock::nowMs() < end) {
        // A sweep over the whole track and back every two seconds.
        const double phase = std::fmod(double(MonotonicClock::nowMs()) / 2000.0, 1.0);
        const double x = phase < 0.5 ? phase * 2 : 2 - phase * 2;
        at.setX(track.left() + 2 + (track.width() - 4) * x);
        b.mouse("mouseMoved", at, 1);
        ++moves;
        QCoreApplication::processEvents();
    }
    b.mouse("mouseReleased", at, 0);
    const double last = b.eval("document.querySelector('[aria-label=\"Output 1 volume\"]').valueAsNumber").toDouble();
    const int wanted = int(std::lround(600 + last * 10));
    const int at1 = UnitImage::outputBlock(1) + UnitImage::kOutputGain;
    auto unitCode = [&] {
        int w = 0;
        rig.lineServer().withLine([&](SimLine& l) { w = UnitImage::word(l.unit(1)->running(), at1) & 0x7FFF; });
        return w;
    };
    const qint64 released = MonotonicClock::nowMs();
    const bool arrived = waitFor([&] { return unitCode() == wanted; }, 10000);
    const qint64 settledMs = MonotonicClock::nowMs() - released;
    waitFor([&] { return rig.unit(1).line().queuedFrames() == 0; }, 5000);
    int frames = 0;
    for (const SimFrame& f : rig.line.frames())
        frames += f.valid && f.command == 22 && f.address == 1 && f.channel == 1 ? 1 : 0;
    std::printf(
        "bench_server_remote_fader: output 1's fader dragged for %d s in headless chromium (pty, one 4x4 unit)\n",
        seconds);
    std::printf("  mouse moves: %d; changes the page sent: %d (%.1f a second); frames on the line for output 1: %d\n",
                moves, changes, changes / double(seconds), frames);
    std::printf("  last position %.1f dB, the unit holds %.1f dB: %s (%lld ms after the release)\n", last,
                (unitCode() - 600) / 10.0, arrived ? "equal" : "NOT EQUAL", static_cast<long long>(settledMs));
    return arrived ? 0 : 1;
}
