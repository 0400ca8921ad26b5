// tolvan16d's remotes: from an OSC message, and from an MQTT set message, to the first byte of
// its frame on the line. The server runs in-process on a pseudo-terminal with two 4x4 virtual
// units (status reads every second); an OSC client on loopback, and a libmosquitto client through
// a mosquitto broker started here on a loopback port, each send one output gain change at a time,
// every 150 ms plus a random part, so that changes meet the line idle, in the middle of a frame and
// behind a status read. The start is the moment the client hands the message to its socket; the
// first byte is the unit's arrival time of the frame's first preamble byte (both on the
// monotonic clock). Prints the median and the 99th percentile of each.
//   bench_server_remotes [--changes N]
#include "server/OscMessage.h"
#include "tests/server/MosquittoBroker.h"
#include "tests/server/ServerRig.h"

#include <QCoreApplication>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <map>
#include <mosquitto.h>
#include <random>

using namespace servertest;

namespace {

// Sends `changes` output 1 gains to unit 5 through `send` (level code -> start time) and returns
// the milliseconds from each start to the first byte of the frame carrying that level.
std::vector<double> measure(ServerRig& rig, int changes, int firstCode,
                            const std::function<void(int code, double db)>& send)
{
    std::map<int, std::int64_t> startNs;
    std::mt19937 rng(16);
    waitFor([&] { return rig.unit(5).line().queuedFrames() == 0; }, 5000);
    rig.line.clearLog();
    for (int i = 0; i < changes; ++i) {
        const int code = firstCode + (i % 200);
        startNs[code] = MonotonicClock::nowNs();
        send(code, (code - 600) / 10.0);
        const qint64 due = MonotonicClock::nowMs() + 150 + qint64(rng() % 80);
        waitFor([&] { return MonotonicClock::nowMs() >= due; });
    }
    waitFor([&] { return rig.unit(5).line().queuedFrames() == 0; }, 5000);
    return firstGainFrameDelaysMs(rig.line.frames(), 5, startNs);
}

void report(const char* what, const std::vector<double>& ms, int changes)
{
    if (ms.empty()) {
        std::printf("  %s: no frame matched a change\n", what);
        return;
    }
    std::printf("  %s -> first byte of its frame: %zu of %d changes matched, median %.1f ms, 99th percentile %.1f ms, "
                "max %.1f ms\n",
                what, ms.size(), changes, ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)],
                ms.back());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int changes = 120;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--changes")
            changes = std::max(10, QByteArray(argv[i + 1]).toInt());
    Broker broker;
    if (!broker.running()) {
        std::fprintf(stderr, "bench_server_remotes: mosquitto did not start (scripts/setup installs it)\n");
        return 1;
    }
    ServerRig rig(Transport::Pty, {1, 5}, 3, [&](ServerConfig& c) {
        c.osc.enabled = true;
        c.osc.address = QHostAddress(QHostAddress::LocalHost);
        c.osc.allow = {{QHostAddress(QHostAddress::LocalHost), 32}};
        c.mqtt.enabled = true;
        c.mqtt.host = QStringLiteral("127.0.0.1");
        c.mqtt.port = broker.port;
        c.mqtt.site = QStringLiteral("bench");
        c.mqtt.discoveryPrefix.clear();
    });
    if (!rig.started || !rig.waitOnline({1, 5}) || !waitFor([&] { return rig.server->mqtt()->stats().connected; })) {
        std::fprintf(stderr, "bench_server_remotes: the server did not start: %s\n", qPrintable(rig.startError));
        return 1;
    }
    std::printf("bench_server_remotes: pty, 2 units, status reads every second\n");

    QUdpSocket osc;
    osc.bind(QHostAddress::LocalHost, 0);
    const quint16 oscPort = rig.server->osc()->port();
    const std::vector<double> oscMs = measure(rig, changes, 200, [&](int, double db) {
        osc.writeDatagram(OscFloatMessage(OscAddress(OscRequest::Kind::OutputGain, 5, 1), float(db)),
                          QHostAddress::LocalHost, oscPort);
    });
    report("OSC message", oscMs, changes);

    mosquitto_lib_init();
    mosquitto* client = mosquitto_new("bench-client", true, nullptr);
    mosquitto_connect(client, "127.0.0.1", broker.port, 30);
    mosquitto_loop_start(client);
    const std::vector<double> mqttMs = measure(rig, changes, 400, [&](int, double db) {
        const QByteArray payload = QByteArray::number(db, 'f', 1);
        mosquitto_publish(client, nullptr, "tolvan16/bench/5/out/1/gain/set", int(payload.size()), payload.constData(),
                          0, false);
    });
    report("MQTT set message (through the broker)", mqttMs, changes);
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
    return 0;
}
