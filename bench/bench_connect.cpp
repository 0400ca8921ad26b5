// The full connect of a 16x16 unit (handshake and the settings read of 100 chunks) against the
// virtual unit running as its own process on a pseudo-terminal (or, with --tcp, on a TCP port of
// the loopback address, as a serial device server), so that this process holds only the
// designer's side: the GUI thread and the paced writer.
//
// Prints per run: the connect's wall time; the line's busy time as the unit saw it (every frame's
// wire bytes x 3 ms plus its settling time, from the unit's frame log); wall / busy (goal <= 1.15);
// and the CPU this process used during the connect (getrusage; goal < 5 % of one core).
//   bench_connect [--sim PATH-TO-tolvan16-sim] [--runs N] [--tcp]
#include "link/FrameCodec.h"
#include "link/LinkSession.h"
#include "link/PacedWriter.h"
#include "link/PortSettings.h"
#include "link/Session.h"
#include "platform/MonotonicClock.h"
#include "platform/QtEventPump.h"
#include "programs/ProgramMemory.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct LineBusy {
    int frames = 0;
    double busyMs = 0;
};

// Sums wire bytes x 3 ms + settling over every whole frame of the unit's log (JSON Lines).
LineBusy busyFromLog(const QString& path)
{
    LineBusy b;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return b;
    while (!f.atEnd()) {
        const QJsonObject r = QJsonDocument::fromJson(f.readLine()).object();
        if (r.value(QStringLiteral("dir")).toString() != QLatin1String("sent") ||
            r.value(QStringLiteral("kind")).toString() != QLatin1String("frame") ||
            r.contains(QStringLiteral("refused")))
            continue;
        const int wireBytes = int(r.value(QStringLiteral("bytes")).toString().size() / 2);
        const int channel = r.value(QStringLiteral("channel")).toInt();
        b.busyMs += wireBytes * FrameCodec::kByteGapMs + FrameCodec::settlingMs(std::uint8_t(channel));
        ++b.frames;
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    QtEventPump::preferLightDispatcher();
    QCoreApplication app(argc, argv);
    QString simPath = QCoreApplication::applicationDirPath() + QStringLiteral("/../sim/tolvan16-sim");
    int runs = 3;
    bool overTcp = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--tcp"))
            overTcp = true;
        else if (i + 1 >= args.size())
            break;
        else if (args[i] == QLatin1String("--sim"))
            simPath = args[++i];
        else if (args[i] == QLatin1String("--runs"))
            runs = args[++i].toInt();
    }
    QTemporaryDir dir;
    std::printf("full connect of a 16x16 unit over %s (goals: wall/busy <= 1.15, CPU < 5 %% of a core)\n",
                overTcp ? "TCP on the loopback address" : "a pty");

    for (int run = 1; run <= runs; ++run) {
        const QString log = dir.filePath(QStringLiteral("frames-%1.log").arg(run));
        const QString link = dir.filePath(QStringLiteral("line-%1").arg(run));
        QProcess sim;
        QStringList simArgs{QStringLiteral("--unit"), QStringLiteral("1"),     QStringLiteral("--model"),
                            QStringLiteral("16x16"),  QStringLiteral("--log"), log};
        simArgs << (overTcp ? QStringList{QStringLiteral("--tcp"), QStringLiteral("0")}
                            : QStringList{QStringLiteral("--link"), link});
        sim.start(simPath, simArgs);
        QByteArray ready;
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000) || !(ready = sim.readLine()).startsWith("ready")) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(simPath));
            return 1;
        }
        const QString port = overTcp ? QString::fromLatin1(ready.mid(6).trimmed()) : link;

        double wallMs = 0, cpuMs = 0;
        bool online = false;
        {
            QtEventPump pump;
            Session session(pump, [](LinkState& l) { return std::make_unique<PacedWriter>(l); });
            session.store.model = DeviceModel::fromCode(11);
            PortSettings ports;
            ports.setOneRunPath(port);
            LinkSession linkSession(session, ports);
            ProgramMemory memory(session);
            linkSession.setSettingsUpload([&] { return memory.readUnitSettings(); });
            session.runProcedure([&] { linkSession.prepareConnect(); });

            const double cpu0 = processCpuMs();
            const std::int64_t t0 = MonotonicClock::nowNs();
            session.runProcedure([&] { online = linkSession.connect(); });
            wallMs = double(MonotonicClock::nowNs() - t0) / 1e6;
            cpuMs = processCpuMs() - cpu0;
        }
        sim.terminate();
        sim.waitForFinished(5000);

        const LineBusy busy = busyFromLog(log);
        std::printf("run %d: %s  wall %8.1f ms  busy %8.1f ms (%d frames)  wall/busy %5.3f  cpu %6.1f ms = %5.2f %% of "
                    "a core\n",
                    run, online ? "online " : "OFFLINE", wallMs, busy.busyMs, busy.frames,
                    busy.busyMs > 0 ? wallMs / busy.busyMs : 0.0, cpuMs, 100.0 * cpuMs / wallMs);
    }
    return 0;
}
