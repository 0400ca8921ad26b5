// A whole-unit backup of a 16x16 unit with 0, 3 and 16 programs in use, against the virtual unit
// served on a pseudo-terminal (its own thread), through the paced writer as tolvan16ctl does it.
//
// Prints per case: the backup's wall time; the line's busy time for the frames the unit saw (each
// frame's wire bytes x 3 ms plus its settling time, as bench_connect counts it); wall / busy
// (goal <= 1.15); and the number of chunk reads.
//   bench_backup [--runs N]
#include "link/FrameCodec.h"
#include "link/LinkSession.h"
#include "link/PacedWriter.h"
#include "link/PortSettings.h"
#include "link/Session.h"
#include "platform/MonotonicClock.h"
#include "platform/QtEventPump.h"
#include "programs/ProgramMemory.h"
#include "programs/ProgramName.h"
#include "programs/UnitBackupProcedures.h"
#include "sim/PtyServer.h"
#include "sim/SimLine.h"
#include "sim/UnitImage.h"
#include "sim/VirtualUnit.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {

struct Figures {
    double wallMs = 0;
    double busyMs = 0;
    int frames = 0;
    int chunkReads = 0;
    bool complete = false;
};

Figures backupOnce(int programsInUse)
{
    QTemporaryDir dir;
    PtyServer server;
    Figures out;
    if (!server.start(dir.filePath(QStringLiteral("line")))) {
        std::fprintf(stderr, "cannot serve a pty\n");
        return out;
    }
    const DeviceModel model = DeviceModel::fromCode(11);
    server.withLine([&](SimLine& l) {
        VirtualUnit& u = l.addUnit(1);
        u.setModel(model);
        for (int p = 1; p <= programsInUse; ++p) {
            // Programs spread over the slots: 3 in use are 3, 7 and 16.
            const int slot = programsInUse == 3 ? (p == 1 ? 3 : p == 2 ? 7 : 16) : p;
            MatrixImage im = UnitImage::plainDefault(model);
            ProgramName::applyTo(im, QStringLiteral("Bench %1").arg(slot));
            u.program(slot).image = im;
            u.program(slot).present = true;
        }
    });

    QtEventPump pump;
    Session session(pump, [](LinkState& l) { return std::make_unique<PacedWriter>(l); });
    session.store.model = model;
    PortSettings ports;
    ports.setOneRunPath(dir.filePath(QStringLiteral("line")));
    LinkSession link(session, ports);
    ProgramMemory memory(session);
    UnitBackupProcedures procedures(session, memory);
    bool answered = false;
    session.runProcedure([&] {
        if (link.prepareConnect())
            answered = link.quickConnect();
    });
    if (!answered) {
        std::fprintf(stderr, "the unit did not answer\n");
        return out;
    }
    server.withLine([](SimLine& l) { l.clearLog(); });

    UnitBackup backup;
    const std::int64_t t0 = MonotonicClock::nowNs();
    session.runProcedure([&] { backup = procedures.backup({}); });
    out.wallMs = double(MonotonicClock::nowNs() - t0) / 1e6;
    out.complete = backup.complete();

    server.withLine([&](SimLine& l) {
        for (const SimFrame& f : l.frames()) {
            if (!f.valid)
                continue;
            out.busyMs += f.wire.size() * FrameCodec::kByteGapMs + FrameCodec::settlingMs(std::uint8_t(f.channel));
            ++out.frames;
            if (f.command == 204)
                ++out.chunkReads;
        }
    });
    session.runProcedure([&] { link.disconnect(); });
    server.stop();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QtEventPump::preferLightDispatcher();
    QCoreApplication app(argc, argv);
    int runs = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--runs"))
            runs = args[++i].toInt();
    std::printf("backup of a 16x16 unit over a pty (goal: wall/busy <= 1.15)\n");
    for (int run = 1; run <= runs; ++run) {
        for (int inUse : {0, 3, 16}) {
            const Figures f = backupOnce(inUse);
            std::printf("run %d: %2d programs in use: %s wall %8.1f ms  busy %8.1f ms (%d frames, %d chunk reads)  "
                        "wall/busy %5.3f\n",
                        run, inUse, f.complete ? "complete  " : "INCOMPLETE", f.wallMs, f.busyMs, f.frames,
                        f.chunkReads, f.busyMs > 0 ? f.wallMs / f.busyMs : 0.0);
            std::fflush(stdout);
        }
    }
    return 0;
}
