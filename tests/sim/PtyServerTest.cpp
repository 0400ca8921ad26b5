// The pty server end to end: a plain POSIX descriptor or a QSerialPort on the host side, the
// virtual unit on the other. Real time, kept short.
#include "sim/PtyServer.h"
#include "platform/MonotonicClock.h"
#include "support/Deadline.h"
#include "support/SimTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace simtest;

namespace {

// This complete 13-byte frame is sent as is. Unit 1 answers it with a 26-byte reply whose key
// parses as 210.
const QByteArray kConnect1 = QByteArray::fromHex("41526301e6640001004ca8b9c3");

// The host side as a plain descriptor.
struct Host {
    // -1 means not open, and ok() and the destructor both test it.
    int fd = -1;
    // Opens `path`, trying again for up to `retryMs` (a line coming back after a hang-up).
    explicit Host(const QString& path, int retryMs = 0)
    {
        QElapsedTimer clock;
        clock.start();
        // The do-while tries once even with retryMs 0. It stops on a successful open, when the
        // time is up, or if usleep fails. O_NOCTTY keeps the pty from becoming the test process's
        // controlling terminal.
        do
            fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        while (fd < 0 && clock.elapsed() < retryMs && ::usleep(5000) == 0);
    }
    ~Host()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool ok() const { return fd >= 0; }
    // Every byte must go out in one write call. A failing ASSERT here returns from write only, not
    // from the test.
    void write(const QByteArray& b) const { ASSERT_EQ(::write(fd, b.constData(), std::size_t(b.size())), b.size()); }
    // Reads until `n` bytes came or `ms` passed; stops early on an error or end of file.
    QByteArray read(int n, int ms, bool* failed = nullptr) const
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        // poll waits at most for the time left, and a timeout or poll error just re-checks the
        // clock.
        while (got.size() < n && clock.elapsed() < ms) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(ms - clock.elapsed())) <= 0)
                continue;
            char buf[256];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            // A read of 0 or less, as after a hang-up, sets failed and ends the loop with what
            // came so far.
            if (r <= 0) {
                if (failed)
                    *failed = true;
                break;
            }
            got.append(buf, r);
        }
        return got;
    }
};

// Until `done` holds (polled from this thread, the server serving on its own), at most kDeadlineMs.
bool eventually(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    // This polls every 2 ms. The final call re-evaluates done, so a condition that turns true at
    // the deadline still counts.
    while (!done() && clock.elapsed() < kDeadlineMs)
        ::usleep(2000);
    return done();
}

// Until the line has received `n` bytes in all.
bool waitForBytes(PtyServer& server, std::uint64_t n)
{
    // The received byte count includes bytes of incomplete frames, so this can wait on part of a
    // frame.
    return eventually([&] { return server.line().bytesReceived() >= n; });
}

struct PtyFixture : ::testing::Test {
    QTemporaryDir dir;
    PtyServer server;
    QString link;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The symlink lives in the temporary dir, so each test has its own link path.
        link = dir.filePath(QStringLiteral("ttyT16"));
        // Unit 1 is added before the server starts, and every test here talks to it.
        server.line().addUnit(1);
        ASSERT_TRUE(server.start(link)) << server.errorString().toStdString();
    }
};

} // namespace

TEST_F(PtyFixture, FrameInReplyOutWithNoEcho)
{
    // The device path is the link, and the link points at a /dev/pts/ slave.
    EXPECT_EQ(server.devicePath(), link);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), server.slavePath());
    EXPECT_TRUE(server.slavePath().startsWith(QStringLiteral("/dev/pts/")));
    Host host(link);
    ASSERT_TRUE(host.ok());
    host.write(kConnect1);
    ASSERT_TRUE(server.line().waitForFrames(1, kDeadlineMs));
    const QByteArray reply = host.read(26, kDeadlineMs);
    EXPECT_EQ(parse(reply).key, 210);
    // One byte asked for over 100 ms returns nothing: the 13 bytes sent were not echoed and no
    // second reply followed.
    EXPECT_EQ(host.read(1, 100), QByteArray()) << "nothing echoed, nothing extra";

    const SimFrame f = server.line().frames().at(0);
    EXPECT_TRUE(f.valid);
    EXPECT_EQ(f.wire, kConnect1);
    // Each of the 13 bytes carries an arrival stamp in order, and none is later than
    // MonotonicClock's current time.
    ASSERT_EQ(f.arrivalNs.size(), 13u);
    EXPECT_TRUE(std::is_sorted(f.arrivalNs.begin(), f.arrivalNs.end()));
    EXPECT_LE(f.arrivalNs.back(), MonotonicClock::nowNs()) << "stamped on the monotonic clock";
}

TEST_F(PtyFixture, NoNewlineTranslationEitherWay)
{
    // Chunk 1 of a program holding CR and LF bytes: both directions must pass them untouched.
    VirtualUnit* u = server.line().unit(1);
    // The unit is changed inside withLine because the server serves on its own thread.
    server.withLine([&](SimLine&) {
        u->program(2).present = true;
        u->program(2).image.fill(0x0A);
        u->program(2).image[3] = 0x0D;
    });
    Host host(link);
    // Two frames go out back to back with CR and LF bytes in header fields and payload. A tty that
    // translated CR or LF would alter them, and the frames would no longer be valid.
    host.write(wire(1, 204, 2, 0x0D, bytes({1})) + wire(1, 21, 0x0A, 0x0A, bytes({0x0D, 0x0A})));
    // 52 bytes are two 26-byte replies, one per frame.
    const QByteArray replies = host.read(52, kDeadlineMs);
    ASSERT_EQ(replies.size(), 52);
    const ParsedReply r = parse(replies.left(26));
    EXPECT_EQ(r.key, 1);
    EXPECT_EQ(std::uint8_t(r.data[3]), 0x0D);
    EXPECT_EQ(std::uint8_t(r.data[4]), 0x0A);
    const auto frames = server.line().frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_TRUE(frames[0].valid);
    EXPECT_TRUE(frames[1].valid);
}

TEST_F(PtyFixture, TheLineSurvivesTheHostClosingAndReopening)
{
    // Each round's Host closes its descriptor when the loop body ends, so the pty is opened and
    // closed three times. Each round must still get a full reply, making three valid frames.
    for (int round = 0; round < 3; ++round) {
        Host host(link);
        ASSERT_TRUE(host.ok()) << round;
        host.write(kConnect1);
        EXPECT_EQ(host.read(26, kDeadlineMs).size(), 26) << round;
    }
    EXPECT_EQ(server.line().validFrameCount(), 3u);
}

TEST_F(PtyFixture, RepliesDueWhileTheHostIsClosedAreLost)
{
    // Long enough that the host is surely closed before the reply is due.
    server.withLine([](SimLine& l) { l.unit(1)->faults().replyLatencyMs = 1000; });
    {
        Host host(link);
        ASSERT_TRUE(host.ok());
        host.write(kConnect1);
        ASSERT_TRUE(server.line().waitForFrames(1, kDeadlineMs));
        EXPECT_TRUE(server.hostPresent()) << "the open was seen before the frame was read";
    } // closed before the reply is due
    // After the close, the server must notice that the host has gone.
    EXPECT_TRUE(eventually([&] { return !server.hostPresent(); }));
    // The reply has fallen due and gone: nothing is queued any more.
    ASSERT_TRUE(eventually([&] {
        bool queued = true;
        server.withLine([&](SimLine& l) { queued = l.nextDueNs() != SimLine::kNothingDue; });
        return !queued;
    }));
    Host again(link);
    ASSERT_TRUE(again.ok());
    // A 300 ms read on a new open finds nothing left over from the lost reply.
    EXPECT_TRUE(again.read(1, 300).isEmpty()) << "no stale reply waits in the pty";
    again.write(kConnect1);
    EXPECT_EQ(again.read(26, kDeadlineMs).size(), 26);
}

TEST_F(PtyFixture, HangUpFailsTheHostAndANewOpenWorks)
{
    const QString before = server.slavePath();
    Host host(link);
    ASSERT_TRUE(host.ok());
    // Only 6 bytes are sent, and waitForBytes makes sure the server has them, so the hang-up cuts
    // a frame partway.
    host.write(kConnect1.left(6)); // a frame in progress
    ASSERT_TRUE(waitForBytes(server, 6));
    server.hangUp();
    EXPECT_EQ(server.hangUps(), 1);
    // A hang-up brings a new slave and repoints the link to it.
    EXPECT_NE(server.slavePath(), before);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), server.slavePath());

    bool failed = false;
    host.read(1, kDeadlineMs, &failed);
    EXPECT_TRUE(failed) << "the host's read fails once the line is gone";

    Host again(link);
    ASSERT_TRUE(again.ok());
    again.write(kConnect1);
    EXPECT_EQ(parse(again.read(26, kDeadlineMs)).key, 210);
    const auto frames = server.line().frames();
    ASSERT_GE(frames.size(), 2u);
    // The cut frame is recorded with the error "cut", and the last frame is the complete one sent
    // on the new pty.
    EXPECT_EQ(frames.front().error, QStringLiteral("cut"));
    EXPECT_TRUE(frames.back().valid);
}

TEST_F(PtyFixture, AHangUpWithDownTimeKeepsTheLinkAwayUntilTheLineIsBack)
{
    // With 300 ms of down time, the link is removed at once and a single open attempt fails.
    server.hangUp(300);
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_FALSE(Host(link).ok());
    // The hang-up count is polled rather than read at once, and only afterwards is the link
    // expected back.
    ASSERT_TRUE(eventually([&] { return server.hangUps() >= 1; }));
    ASSERT_EQ(server.hangUps(), 1);
    Host host(link);
    ASSERT_TRUE(host.ok());
    host.write(kConnect1);
    EXPECT_EQ(host.read(26, kDeadlineMs).size(), 26);
}

TEST_F(PtyFixture, QSerialPortTalksToTheUnitAndRecoversFromAHangUp)
{
    QSerialPort port;
    port.setPortName(link);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    // The baud rate is set after the open and has no bearing on the reply.
    port.setBaudRate(38400);
    auto exchange = [&](QSerialPort& p) {
        p.write(kConnect1);
        p.flush();
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        // Reads are polled 100 ms at a time until the 26 reply bytes arrived or the deadline
        // passed.
        while (got.size() < 26 && clock.elapsed() < kDeadlineMs)
            if (p.waitForReadyRead(100))
                got += p.readAll();
        return got;
    };
    EXPECT_EQ(parse(exchange(port)).key, 210);

    QList<QSerialPort::SerialPortError> errors;
    QObject::connect(&port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError e) {
        // NoError signals are skipped, so only a real failure counts.
        if (e != QSerialPort::NoError)
            errors << e;
    });
    server.hangUp();
    QElapsedTimer clock;
    clock.start();
    // waitForReadyRead lets the port process events, so errorOccurred can be delivered while the
    // loop waits.
    while (errors.isEmpty() && clock.elapsed() < kDeadlineMs)
        port.waitForReadyRead(50);
    ASSERT_FALSE(errors.isEmpty()) << "the port reports the hang-up";
    port.close();

    // A new QSerialPort on the same link must work after the failed one is closed.
    QSerialPort again;
    again.setPortName(link);
    ASSERT_TRUE(again.open(QIODevice::ReadWrite)) << again.errorString().toStdString();
    EXPECT_EQ(parse(exchange(again)).key, 210);
}

TEST(PtyServer, RefusesToReplaceAFileThatIsNotALink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    PtyServer server;
    // start refuses a path that holds a plain file, reports why, and leaves the file as it was.
    EXPECT_FALSE(server.start(path));
    EXPECT_FALSE(server.errorString().isEmpty());
    EXPECT_FALSE(QFileInfo(path).isSymLink());
}

TEST(PtyServer, WithoutALinkTheDeviceIsThePtyAndStopRemovesTheLink)
{
    PtyServer bare;
    bare.line().addUnit(1);
    ASSERT_TRUE(bare.start());
    // Started without a link path, the device path is the slave itself.
    EXPECT_EQ(bare.devicePath(), bare.slavePath());
    Host host(bare.devicePath());
    host.write(kConnect1);
    EXPECT_EQ(host.read(26, kDeadlineMs).size(), 26);

    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("l"));
    {
        PtyServer linked;
        ASSERT_TRUE(linked.start(link));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
    // The linked server is destroyed at the end of the block, and with it the link is gone.
    EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the destructor stops and removes the link";
}

#ifdef T16_SIM_EXE
TEST(SimExecutable, ServesSeveralUnitsLogsFramesAndStopsOnSigterm)
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("sim"));
    const QString log = dir.filePath(QStringLiteral("frames.log"));
    QProcess sim;
    // The executable serves units 1 and 5 with the given model, places its link in the temporary
    // dir and logs frames to a file.
    sim.start(QStringLiteral(T16_SIM_EXE), {QStringLiteral("--unit"), QStringLiteral("1"), QStringLiteral("--unit"),
                                            QStringLiteral("5"), QStringLiteral("--model"), QStringLiteral("4x4"),
                                            QStringLiteral("--link"), link, QStringLiteral("--log"), log});
    ASSERT_TRUE(sim.waitForStarted(kDeadlineMs));
    QByteArray ready;
    // The link is used only after the process prints a line "ready" followed by the link path.
    while (!ready.contains('\n') && sim.waitForReadyRead(kDeadlineMs))
        ready += sim.readAllStandardOutput();
    EXPECT_EQ(ready.trimmed(), "ready " + link.toLocal8Bit());

    {
        Host host(link);
        ASSERT_TRUE(host.ok());
        host.write(QByteArray::fromHex("41526305e70103017b6ca8b9c3")); // search probe to 5
        EXPECT_EQ(parse(host.read(26, kDeadlineMs)).address, 5);
        // No unit answers at address 3, so 200 ms pass with nothing to read.
        host.write(wire(3, 231, 1, 3, bytes({123}))); // nobody at 3
        EXPECT_TRUE(host.read(1, 200).isEmpty());
        host.write(wire(1, 204, 0, 0, bytes({2})));
        const ParsedReply r = parse(host.read(26, kDeadlineMs));
        EXPECT_EQ(r.address, 1);
        EXPECT_EQ(std::uint8_t(r.data[1]), 3) << "the model given on the command line";
    }

    // SIGUSR1 hangs the line up: an open host fails, a new open works.
    {
        Host held(link);
        ASSERT_TRUE(held.ok());
        ::kill(pid_t(sim.processId()), SIGUSR1);
        bool failed = false;
        held.read(1, kDeadlineMs, &failed);
        EXPECT_TRUE(failed);
    }
    {
        // This retries up to the deadline, since the link may be briefly gone after the hang-up.
        Host host(link, kDeadlineMs);
        ASSERT_TRUE(host.ok());
        host.write(wire(1, 231, 1, 0, bytes({123})));
        EXPECT_EQ(parse(host.read(26, kDeadlineMs)).address, 1);
    }

    ::kill(pid_t(sim.processId()), SIGTERM);
    ASSERT_TRUE(sim.waitForFinished(kDeadlineMs));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
    // After SIGTERM the process exits normally with code 0 and removes its link.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The designer's trace format: a record per frame, then one per reply.
    const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
    // There are 7 records: the probe and its reply, the frame to 3 with no reply, then two frames
    // to unit 1, each followed by its reply.
    ASSERT_EQ(lines.size(), 7);
    const QJsonObject probe = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(probe.value("dir").toString(), "sent");
    EXPECT_EQ(probe.value("name").toString(), "search probe");
    EXPECT_EQ(probe.value("address").toInt(), 5);
    EXPECT_EQ(probe.value("channel").toInt(), 3);
    EXPECT_EQ(probe.value("payload").toString(), "7b");
    EXPECT_EQ(probe.value("sequence").toInt(), 1);
    EXPECT_GE(probe.value("minGapMs").toDouble(), 0.0);
    const QJsonObject answer = QJsonDocument::fromJson(lines[1]).object();
    EXPECT_EQ(answer.value("dir").toString(), "received");
    EXPECT_EQ(answer.value("kind").toString(), "reply");
    EXPECT_EQ(answer.value("address").toInt(), 5);
    // The third record is the frame to 3, which no reply follows.
    EXPECT_EQ(QJsonDocument::fromJson(lines[2]).object().value("address").toInt(), 3) << "nobody answered 3";
}

TEST(SimExecutable, RejectsBadUsage)
{
    QProcess sim;
    // One QProcess is reused, started again after each run finishes, and every bad argument list
    // must end with exit code 2.
    for (const QStringList& args : {QStringList{QStringLiteral("--unit"), QStringLiteral("300")},
                                    QStringList{QStringLiteral("--model"), QStringLiteral("5x5")},
                                    QStringList{QStringLiteral("--loss"), QStringLiteral("2")},
                                    QStringList{QStringLiteral("--no-such-option")}}) {
        sim.start(QStringLiteral(T16_SIM_EXE), args);
        ASSERT_TRUE(sim.waitForFinished(kDeadlineMs));
        EXPECT_EQ(sim.exitCode(), 2) << args.join(' ').toStdString();
    }
}
#endif
