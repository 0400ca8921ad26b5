// tolvan16-sim: one or more virtual units on a pseudo-terminal or a TCP port of the loopback
// address, served until SIGTERM or SIGINT.
#include "BuildCommit.h"
#include "link/LineDecoder.h"
#include "model/DeviceModel.h"
#include "platform/MonotonicClock.h"
#include "sim/PtyServer.h"
#include "sim/TcpServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
// The signal handler writes to the write end of this pipe and the event loop reads the other end,
// so whatever a signal triggers runs outside the handler.
int g_signalPipe[2] = {-1, -1}; // the one place a signal handler may write to

void onSignal(int sig)
{
    // SIGUSR1 becomes 'h' (hang up), and SIGTERM and SIGINT become 'q' (quit). The write result is
    // ignored: the pipe is non-blocking, so on a full pipe the write fails rather than stalling
    // the handler.
    const char c = sig == SIGUSR1 ? 'h' : 'q';
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

bool parseModel(const QString& text, DeviceModel* out)
{
    // Named sizes map to codes in table order, 4x4 being code 3 and 16x16 code 11. The text is
    // trimmed and lowercased, and '*' is read as 'x', so " 8*16 " matches index 5 and gives code
    // 8. Any other text must be a plain number 3..11.
    static const char* kNames[] = {"4x4", "4x8", "4x16", "8x4", "8x8", "8x16", "16x4", "16x8", "16x16"};
    const QString t = text.trimmed().toLower().replace(QLatin1Char('*'), QLatin1Char('x'));
    for (int i = 0; i < 9; ++i)
        if (t == QLatin1String(kNames[i])) {
            *out = DeviceModel::fromCode(3 + i);
            return true;
        }
    bool ok = false;
    const int code = t.toInt(&ok);
    if (!ok || code < 3 || code > 11)
        return false;
    *out = DeviceModel::fromCode(code);
    return true;
}

// Exit status 2 marks bad usage. A server that cannot start returns 1 instead.
int usage(const QString& message)
{
    std::fprintf(stderr, "tolvan16-sim: %s\n", qPrintable(message));
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvan16-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(T16_VERSION " (commit " T16_BUILD_COMMIT ")"));

    QCommandLineParser p;
    p.setApplicationDescription(
        QStringLiteral("Virtual TOLVAN16 units on a pseudo-terminal, or with --tcp on a TCP port of the loopback "
                       "address. Prints \"ready <device>\" (a device path, or tcp://127.0.0.1:PORT) once serving; "
                       "SIGTERM or SIGINT stops it, SIGUSR1 hangs the line up (drops the TCP client)."));
    const QCommandLineOption helpOpt = p.addHelpOption();
    const QCommandLineOption versionOpt = p.addVersionOption();
    const QCommandLineOption unitOpt(QStringLiteral("unit"),
                                     QStringLiteral("A unit at this address (repeatable; default 1)."),
                                     QStringLiteral("address"));
    // Because the default is "11", parseModel always gets text, and leaving out --model gives the
    // 16x16 model.
    const QCommandLineOption modelOpt(QStringLiteral("model"),
                                      QStringLiteral("Model code 3..11 or 4x4 .. 16x16 (default 16x16)."),
                                      QStringLiteral("model"), QStringLiteral("11"));
    const QCommandLineOption linkOpt(QStringLiteral("link"), QStringLiteral("Make this path a symlink to the device."),
                                     QStringLiteral("path"));
    const QCommandLineOption tcpOpt(
        QStringLiteral("tcp"),
        QStringLiteral("Serve on this TCP port of 127.0.0.1 instead of a pseudo-terminal (0: any free port)."),
        QStringLiteral("port"));
    const QCommandLineOption logOpt(QStringLiteral("log"),
                                    QStringLiteral("Log every frame to this file, or - for stdout."),
                                    QStringLiteral("file"));
    const QCommandLineOption silentOpt(QStringLiteral("silent"), QStringLiteral("Fault: units answer nothing."));
    const QCommandLineOption lossOpt(
        QStringLiteral("loss"), QStringLiteral("Fault: probability 0..1 that a frame is lost."), QStringLiteral("p"));
    const QCommandLineOption latencyOpt(QStringLiteral("latency"), QStringLiteral("Fault: reply latency in ms."),
                                        QStringLiteral("ms"));
    const QCommandLineOption partialOpt(QStringLiteral("partial"), QStringLiteral("Fault: replies cut short."));
    const QCommandLineOption partialBytesOpt(QStringLiteral("partial-bytes"),
                                             QStringLiteral("Bytes left of a cut reply (default 17)."),
                                             QStringLiteral("n"));
    const QCommandLineOption wrongOpt(QStringLiteral("wrong-address"),
                                      QStringLiteral("Fault: replies carry the next address."));
    const QCommandLineOption noiseOpt(QStringLiteral("noise"), QStringLiteral("Fault: random bytes between replies."));
    const QCommandLineOption chunkOpt(QStringLiteral("incomplete-chunk"),
                                      QStringLiteral("Fault: the reply to a read of this chunk is cut short."),
                                      QStringLiteral("k"));
    const QCommandLineOption refuseOpt(
        QStringLiteral("refuse-repeated-lock"),
        QStringLiteral("Behaviour: a lock while locked and an unlock while unlocked are refused."));
    const QCommandLineOption hangOpt(QStringLiteral("hang-up-after"),
                                     QStringLiteral("Fault: hang the line up once, this many ms after it is ready."),
                                     QStringLiteral("ms"));
    const QCommandLineOption downOpt(QStringLiteral("hang-up-down"),
                                     QStringLiteral("How long a hang-up keeps the line down, in ms (default 0)."),
                                     QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Seed for loss and noise."),
                                     QStringLiteral("n"));
    p.addOptions({unitOpt, modelOpt, linkOpt, tcpOpt, logOpt, silentOpt, lossOpt, latencyOpt, partialOpt,
                  partialBytesOpt, wrongOpt, noiseOpt, chunkOpt, refuseOpt, hangOpt, downOpt, seedOpt});
    // A parse error goes through usage(), so a bad option ends with status 2 and this program's
    // own message prefix.
    if (!p.parse(QCoreApplication::arguments()))
        return usage(p.errorText());
    // showHelp and showVersion end the process, so neither falls through to the checks below.
    if (p.isSet(helpOpt))
        p.showHelp(0);
    if (p.isSet(versionOpt))
        p.showVersion();
    if (!p.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument %1").arg(p.positionalArguments().first()));

    // Parses an option's value as a number within lo..hi inclusive and writes it to out only on
    // success. Unparsable or out-of-range text returns false and leaves out unchanged.
    auto number = [&](const QCommandLineOption& o, double lo, double hi, double* out) {
        bool ok = false;
        const double v = p.value(o).toDouble(&ok);
        if (!ok || v < lo || v > hi)
            return false;
        *out = v;
        return true;
    };

    DeviceModel model;
    if (!parseModel(p.value(modelOpt), &model))
        return usage(QStringLiteral("bad model %1").arg(p.value(modelOpt)));
    // Each --unit adds one address in 1..255, and without any --unit there is a single unit at
    // address 1.
    QList<int> addresses;
    for (const QString& a : p.values(unitOpt)) {
        bool ok = false;
        const int v = a.toInt(&ok);
        if (!ok || v < 1 || v > 255)
            return usage(QStringLiteral("bad unit address %1").arg(a));
        addresses.append(v);
    }
    if (addresses.isEmpty())
        addresses.append(1);

    SimFaults faults;
    double v = 0;
    faults.silent = p.isSet(silentOpt);
    faults.partialReplies = p.isSet(partialOpt);
    faults.wrongAddress = p.isSet(wrongOpt);
    faults.noiseBetweenReplies = p.isSet(noiseOpt);
    faults.refuseRepeatedLock = p.isSet(refuseOpt);
    // Numeric faults are checked only when given, so otherwise SimFaults keeps its own values.
    // Values are truncated to int, so --latency 2.7 gives 2 ms.
    if (p.isSet(lossOpt)) {
        if (!number(lossOpt, 0, 1, &v))
            return usage(QStringLiteral("--loss takes 0..1"));
        faults.lossProbability = v;
    }
    if (p.isSet(latencyOpt)) {
        if (!number(latencyOpt, 0, 60000, &v))
            return usage(QStringLiteral("--latency takes 0..60000 ms"));
        faults.replyLatencyMs = int(v);
    }
    if (p.isSet(partialBytesOpt)) {
        if (!number(partialBytesOpt, 0, 26, &v))
            return usage(QStringLiteral("--partial-bytes takes 0..26"));
        faults.partialReplyBytes = int(v);
    }
    if (p.isSet(chunkOpt)) {
        if (!number(chunkOpt, 1, 100, &v))
            return usage(QStringLiteral("--incomplete-chunk takes 1..100"));
        faults.incompleteChunk = int(v);
    }
    // A hangAfter of -1 means no hang-up is scheduled. --hang-up-down has a default of "0", so it
    // is always parsed and checked.
    double hangAfter = -1, down = 0, seed = 0;
    if (p.isSet(hangOpt) && !number(hangOpt, 0, 1e9, &hangAfter))
        return usage(QStringLiteral("--hang-up-after takes a time in ms"));
    if (!number(downOpt, 0, 1e9, &down))
        return usage(QStringLiteral("--hang-up-down takes a time in ms"));

    // A tcpPort of -1 means the pseudo-terminal is used, while 0 asks the TCP server for any free
    // port.
    double tcpPort = -1;
    if (p.isSet(tcpOpt) && !number(tcpOpt, 0, 65535, &tcpPort))
        return usage(QStringLiteral("--tcp takes a port number 0..65535"));
    if (tcpPort >= 0 && p.isSet(linkOpt))
        return usage(QStringLiteral("--link names a pseudo-terminal; it does not go with --tcp"));

    // Both servers are built over the same SimLine, but only the one chosen by overTcp is started.
    // Both are stopped at the end.
    SimLine line;
    PtyServer pty(line);
    TcpServer tcp(line);
    const bool overTcp = tcpPort >= 0;
    // Without --seed the line keeps its own seed. The accepted range covers every 32-bit value.
    if (p.isSet(seedOpt)) {
        if (!number(seedOpt, 0, 4294967295.0, &seed))
            return usage(QStringLiteral("bad --seed"));
        line.setSeed(std::uint32_t(seed));
    }
    line.setFaults(faults);
    // Every unit gets the same model.
    for (int a : addresses)
        line.addUnit(std::uint8_t(a)).setModel(model);

    std::FILE* log = nullptr;
    if (p.isSet(logOpt)) {
        const QString path = p.value(logOpt);
        // "-" sends the log to stdout, which is not closed at the end. Any other path is created
        // or truncated.
        log = path == QLatin1String("-") ? stdout : std::fopen(QFile::encodeName(path).constData(), "w");
        if (!log)
            return usage(QStringLiteral("cannot write %1").arg(path));
        const std::int64_t startNs = MonotonicClock::nowNs();
        // The designer's trace format (JSON Lines, one record per frame and per reply), with what
        // only the unit's side knows added to each frame: its number, smallest byte gap and loss.
        line.setFrameListener([log, startNs](const SimFrame& f) {
            // Times are milliseconds from when the listener was installed to the end of the frame.
            const double atMs = double(f.endNs() - startNs) / 1e6; // since start-up
            auto decode = [atMs](LineItem::Direction direction, const QByteArray& bytes) {
                // A fresh decoder for each call carries no state from one frame to the next.
                // flush() adds any items still held after feed(), so each frame's bytes are logged
                // within the same call.
                LineDecoder decoder(direction);
                std::vector<LineItem> items = decoder.feed(bytes, atMs);
                for (LineItem& i : decoder.flush(atMs))
                    items.push_back(i);
                return items;
            };
            auto write = [log](const QJsonObject& record) {
                std::fputs(QJsonDocument(record).toJson(QJsonDocument::Compact).constData(), log);
                std::fputc('\n', log);
            };
            // Only the sent side gets the unit-side fields, and a frame the line refused also
            // records its error. Reply items are written as decoded.
            for (const LineItem& item : decode(LineItem::Direction::Sent, f.wire)) {
                QJsonObject record = item.toJson();
                record.insert(QStringLiteral("sequence"), qint64(f.sequence));
                record.insert(QStringLiteral("minGapMs"), double(f.minGapNs()) / 1e6);
                record.insert(QStringLiteral("lost"), f.lost);
                if (!f.valid)
                    record.insert(QStringLiteral("refused"), f.error);
                write(record);
            }
            for (const LineItem& item : decode(LineItem::Direction::Received, f.reply))
                write(item.toJson());
            // The log is flushed after every frame so that it stays current while the server runs.
            std::fflush(log);
        });
    }

    // The pipe must exist before the handlers are installed, because onSignal writes to
    // g_signalPipe[1]. O_NONBLOCK keeps both the handler's write and the drain loop below from
    // blocking, and SA_RESTART resumes system calls that a signal interrupts.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return usage(QStringLiteral("cannot create the signal pipe"));
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGUSR1, &sa, nullptr);

    // If the server cannot start, its own error text is printed and the program returns 1.
    const bool started = overTcp ? tcp.start(quint16(tcpPort)) : pty.start(p.value(linkOpt));
    if (!started) {
        std::fprintf(stderr, "tolvan16-sim: %s\n", qPrintable(overTcp ? tcp.errorString() : pty.errorString()));
        return 1;
    }
    // Used by both the SIGUSR1 path and --hang-up-after. The down value is how long the line stays
    // down, in ms.
    auto hangUp = [&] {
        if (overTcp)
            tcp.hangUp(int(down));
        else
            pty.hangUp(int(down));
    };

    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        // Reads until the non-blocking pipe is empty, so several signals that arrived together are
        // all handled in one activation. A 'q' makes the event loop stop once this slot returns.
        while (::read(g_signalPipe[0], &c, 1) == 1) {
            if (c == 'h')
                hangUp();
            else
                app.quit();
        }
    });
    // The timer is set only after the server has started, and it fires once.
    if (hangAfter >= 0)
        QTimer::singleShot(int(hangAfter), &app, hangUp);

    // "ready" is printed only after the server has started, and stdout is flushed at once, so a
    // process reading this output learns the device path as soon as it is usable.
    std::printf("ready %s\n", qPrintable(overTcp ? tcp.devicePath() : pty.devicePath()));
    std::fflush(stdout);
    const int rc = app.exec();
    tcp.stop();
    pty.stop();
    if (log && log != stdout)
        std::fclose(log);
    return rc;
}
