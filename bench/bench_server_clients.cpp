// tolvan16d as its own process with 50 WebSocket clients: while 20 changes a second arrive (output
// gains of two 4x4 virtual units on a TCP device server), the server's CPU (share of one core),
// its memory (resident, and the peak), and the delivery of each change to every client, from the
// moment the PATCH is sent to the moment a client has the message (99th percentile); then the
// server's CPU while the 50 clients sit idle. Goals: < 10 % of a core, < 60 MB, p99 < 100 ms;
// idle < 0.5 %.
//   bench_server_clients [--clients N] [--seconds S]
#include "platform/MonotonicClock.h"
#include "sim/TcpServer.h"
#include "tests/server/ServerRig.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QWebSocket>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using servertest::waitFor;

// The condition never holds, so waitFor lasts the whole ms.
void runFor(int ms)
{
    waitFor([] { return false; }, ms);
}

// CPU seconds (user + system) of a process.
double cpuSeconds(qint64 pid)
{
    // Returns 0 if the stat file cannot be opened.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // A process name can hold spaces or parentheses, so fields are split after the last ')'; the +
    // 2 skips ") ". A missing field becomes an empty QByteArray and counts 0. The tick count is
    // divided by the ticks per second to give seconds.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // Fields after the name: state is [0], utime [11], stime [12].
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// VmRSS and VmHWM in MB.
std::pair<double, double> memoryMb(qint64 pid)
{
    // Both values stay 0 if the status file cannot be read.
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    double rss = 0, peak = 0;
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            // simplified folds tabs and runs of spaces into single spaces, so "VmRSS:\t  51200 kB"
            // splits into "VmRSS:", "51200", "kB" and gives 50.0 MB.
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() >= 2 && parts[0] == "VmRSS:")
                rss = parts[1].toDouble() / 1024;
            if (parts.size() >= 2 && parts[0] == "VmHWM:")
                peak = parts[1].toDouble() / 1024;
        }
    }
    return {rss, peak};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each flag is read from the argument after it; --clients is held to at least 1 and --seconds
    // to at least 2.
    int clients = 50, seconds = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--clients")
            clients = std::max(1, QByteArray(argv[i + 1]).toInt());
        if (QByteArray(argv[i]) == "--seconds")
            seconds = std::max(2, QByteArray(argv[i + 1]).toInt());
    }
    SimLine line;
    // The daemon is started with the same addresses, 1 and 5.
    for (int a : {1, 5})
        line.addUnit(std::uint8_t(a)).setModel(DeviceModel::fromCode(3));
    TcpServer device(line);
    if (!device.start(0))
        return 1;
    quint16 port = 0;
    {
        // The system picks a free port for this listener. The listener closes when the block ends,
        // before the daemon starts, so the daemon can listen on that port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    QProcess daemon;
    daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon.start(QStringLiteral(T16_DAEMON_PATH), {"--port", device.devicePath(), "--address", "1,5", "--model", "4x4",
                                                   "--listen", QStringLiteral("127.0.0.1:%1").arg(port)});
    if (!daemon.waitForStarted(10000))
        return 1;
    const qint64 pid = daemon.processId();
    QNetworkAccessManager net;
    const QString base = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port);
    // Issues a GET, waits up to 10 s, and returns the HTTP status. The status is 0 when the reply
    // carries none.
    auto status = [&](const QString& path) {
        QNetworkReply* r = net.get(QNetworkRequest(QUrl(base + path)));
        waitFor([&] { return r->isFinished(); }, 10000);
        const int s = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        r->deleteLater();
        return s;
    };
    // Polls for up to 120 s until both units answer 200.
    if (!waitFor([&] { return status("/units/1") == 200 && status("/units/5") == 200; }, 120000)) {
        std::fprintf(stderr, "bench_server_clients: the units did not come online\n");
        return 1;
    }

    // Sent time of each change, by unit, output and level code.
    std::map<std::tuple<int, int, int>, std::int64_t> sentNs;
    // Gets one sample for each client that receives a change matching a recorded send.
    std::vector<double> deliveryMs;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    int snapshots = 0;
    for (int c = 0; c < clients; ++c) {
        auto s = std::make_unique<QWebSocket>();
        QObject::connect(s.get(), &QWebSocket::textMessageReceived, [&](const QString& text) {
            // The time is taken before the JSON is parsed, so parsing does not count in the
            // delivery time.
            const std::int64_t now = MonotonicClock::nowNs();
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString type = m.value("type").toString();
            if (type == "snapshot") {
                ++snapshots;
                return;
            }
            if (type != "change")
                return;
            for (const QJsonValue v : m.value("settings").toObject().value("outputs").toArray()) {
                const QJsonObject o = v.toObject();
                const auto key = std::make_tuple(m.value("unit").toInt(), o.value("output").toInt(),
                                                 o.value("gain").toObject().value("code").toInt() & 0x7FFF);
                const auto it = sentNs.find(key);
                // Changes with no recorded send are not counted.
                if (it != sentNs.end())
                    deliveryMs.push_back(double(now - it->second) / 1e6);
            }
        });
        s->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(port)));
        sockets.push_back(std::move(s));
    }
    // All sockets were opened before this wait, so they connect together; every client must have
    // its snapshot within 30 s.
    if (!waitFor([&] { return snapshots == clients; }, 30000)) {
        std::fprintf(stderr, "bench_server_clients: only %d of %d clients got their snapshot\n", snapshots, clients);
        return 1;
    }
    // Two quiet seconds pass before the load and its CPU count begin.
    runFor(2000);

    // Load: 20 changes a second, each a new level of one output of one unit.
    const double cpuStart = cpuSeconds(pid);
    const qint64 start = MonotonicClock::nowMs();
    int sent = 0;
    for (int i = 0; i < seconds * 20; ++i) {
        // Even i goes to unit 1 and odd i to unit 5. The output advances every second change: i =
        // 0 and 1 hit output 1, i = 2 and 3 output 2. For i = 3 the code is 200 + 21 = 221.
        const int unit = i % 2 ? 5 : 1;
        const int output = 1 + (i / 2) % 4;
        const int code = 200 + (i * 7) % 461;
        // The time is taken before the request is built, so building and sending count in the
        // delivery time.
        sentNs[{unit, output, code}] = MonotonicClock::nowNs();
        QNetworkRequest r(QUrl(base + QStringLiteral("/units/%1").arg(unit)));
        r.setRawHeader("Content-Type", "application/json");
        QNetworkReply* reply = net.sendCustomRequest(
            r, "PATCH",
            QJsonDocument(QJsonObject{{"outputs", QJsonArray{QJsonObject{{"output", output},
                                                                         {"gain", QJsonObject{{"code", code}}}}}}})
                .toJson(QJsonDocument::Compact));
        // Each reply deletes itself once finished; its status is not checked.
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        ++sent;
        // Due times are measured from start, not from the previous send, so a late step does not
        // push back later ones: change i = 0 is due at start + 50 ms.
        const qint64 due = start + (i + 1) * 50;
        waitFor([&] { return MonotonicClock::nowMs() >= due; }, 1000);
    }
    // The extra second lets the last changes reach the clients; it counts in both the load CPU and
    // loadSeconds.
    runFor(1000);
    const double loadSeconds = (MonotonicClock::nowMs() - start) / 1000.0;
    const double loadCpu = cpuSeconds(pid) - cpuStart;
    const auto [rss, peak] = memoryMb(pid);

    // Idle: the clients stay connected, nothing changes (the units' status reads go on).
    const double idleStart = cpuSeconds(pid);
    runFor(seconds * 1000);
    const double idleCpu = cpuSeconds(pid) - idleStart;

    std::sort(deliveryMs.begin(), deliveryMs.end());
    // Every client should receive every change, so the expected count is sends times clients.
    const std::size_t expected = std::size_t(sent) * std::size_t(clients);
    std::printf("bench_server_clients: %d clients, %d changes in %.1f s (tcp://, 2 units)\n", clients, sent,
                loadSeconds);
    // CPU seconds over wall seconds: 1.5 s of CPU over 21 s prints 7.14 %.
    std::printf("  server CPU under load: %.2f %% of a core (goal < 10 %%)\n", 100.0 * loadCpu / loadSeconds);
    std::printf("  server memory: %.1f MB resident, %.1f MB peak (goal < 60 MB)\n", rss, peak);
    // The 99th percentile index is size * 99 / 100, clamped to the last sample: 20000 samples use
    // index 19800.
    if (!deliveryMs.empty())
        std::printf("  delivery PATCH sent -> client has it: %zu of %zu, median %.1f ms, 99th percentile %.1f ms, max "
                    "%.1f ms (goal p99 < 100 ms)\n",
                    deliveryMs.size(), expected, deliveryMs[deliveryMs.size() / 2],
                    deliveryMs[std::min(deliveryMs.size() - 1, deliveryMs.size() * 99 / 100)], deliveryMs.back());
    // The idle figure divides by the requested seconds, which is the length runFor waited.
    std::printf("  server CPU idle with %d clients: %.2f %% of a core (goal < 0.5 %%)\n", clients,
                100.0 * idleCpu / seconds);
    // The client sockets are closed before the daemon is told to stop.
    sockets.clear();
    ::kill(pid_t(pid), SIGTERM);
    daemon.waitForFinished(10000);
    return 0;
}
