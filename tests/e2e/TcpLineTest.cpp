// The paced writer on a TCP connection to the virtual unit served on the loopback address, as a
// serial device server on site: the bytes, their pacing on the unit's side, a dropped connection,
// the errors of a network port that cannot be reached, and a connection that takes its time
// without holding the event loop.
#include "link/FrameCodec.h"
#include "link/LinkSession.h"
#include "link/PacedWriter.h"
#include "link/PortSettings.h"
#include "link/Session.h"
#include "platform/MonotonicClock.h"
#include "platform/QtEventPump.h"
#include "platform/TcpPortAdapter.h"
#include "programs/ProgramMemory.h"
#include "sim/TcpServer.h"
#include "sim/UnitImage.h"
#include "support/Deadline.h"
#include "support/EventLoopGaps.h"
#include "support/NetworkFaults.h"
#include "support/RecordingObserver.h"
#include "support/SimTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::int64_t kMs = 1000000;

struct TcpLine : ::testing::Test {
    TcpServer server;
    QtEventPump pump;
    std::unique_ptr<Session> session;
    PacedWriter* writer = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.errorString().toStdString();
        session = std::make_unique<Session>(pump, [this](LinkState& link) {
            auto w = std::make_unique<PacedWriter>(link);
            writer = w.get();
            return w;
        });
    }
    void TearDown() override
    {
        if (writer)
            writer->drain(2000);
        session.reset();
        server.stop();
    }
    VirtualUnit& addUnit(int address, int modelCode)
    {
        VirtualUnit* u = nullptr;
        server.withLine([&](SimLine& l) {
            u = &l.addUnit(std::uint8_t(address));
            u->setModel(DeviceModel::fromCode(modelCode));
        });
        return *u;
    }
    bool openLine()
    {
        writer->setPortName(server.devicePath());
        if (!writer->open())
            return false;
        session->link.SendEnabled = 1;
        return true;
    }
    bool waitUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > kDeadlineMs)
                return done();
            pump.wait(5);
        }
        return true;
    }
    void send(int address, int command, int selector, int channel, std::initializer_list<int> payload)
    {
        simtest::fillCommand(session->command, address, command, selector, channel, simtest::bytes(payload));
        session->sendCommand();
    }
};

TEST_F(TcpLine, FramesArriveWholeWithTheUnitsByteGapsAndAreAnswered)
{
    addUnit(1, 11);
    addUnit(5, 11);
    ASSERT_TRUE(openLine());
    send(1, 230, 100, 0, {0});
    send(5, 231, 1, 3, {123});
    for (int ch : {3, 11, 25, 26, 27, 200})
        send(9, 231, 1, ch, {123}); // nobody at 9: the line stays quiet between frames
    ASSERT_TRUE(waitUntil([&] { return server.line().frameCount() >= 8; }));
    const auto frames = server.line().frames();
    EXPECT_EQ(frames[0].wire, QByteArray::fromHex("41526301e6640001004ca8b9c3"));
    EXPECT_EQ(frames[1].wire, QByteArray::fromHex("41526305e70103017b6ca8b9c3"));
    // Both units answered over the connection, and the parser filed the replies.
    EXPECT_TRUE(waitUntil([&] { return session->reply.LastReplyAddress == 5; }));

    // The unit's own clock: each byte was its own segment, so the gaps inside the frames are the
    // writer's pauses. The loopback relays them with jitter, which the median does not feel.
    std::vector<std::int64_t> gaps;
    for (const SimFrame& f : frames) {
        EXPECT_TRUE(f.valid) << f.error.toStdString();
        for (std::size_t i = 0; i + 1 < f.gapAfterNs.size(); ++i)
            gaps.push_back(f.gapAfterNs[i]);
    }
    ASSERT_GT(gaps.size(), 60u);
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    EXPECT_GE(gaps[gaps.size() / 2], 3 * kMs);
}

TEST_F(TcpLine, ADroppedConnectionMidReadIsSurvivedAndTheNextReadWorks)
{
    VirtualUnit& u = addUnit(1, 3);
    MatrixImage running = UnitImage::plainDefault(u.model());
    running[std::size_t(UnitImage::crosspoint(2, 3))] = 0x01;
    running[std::size_t(UnitImage::outputBlock(4) + UnitImage::kDelay + 1)] = 0x44;
    server.withLine([&](SimLine&) { u.running() = running; });
    session->store.model = DeviceModel::fromCode(3);
    PortSettings ports;
    ports.setOneRunPath(server.devicePath());
    LinkSession link(*session, ports);
    ProgramMemory memory(*session);
    link.setAddressBox(1);
    bool online = false;
    ASSERT_TRUE(session->runProcedure([&] {
        ASSERT_TRUE(link.prepareConnect());
        online = link.quickConnect();
    }));
    ASSERT_TRUE(online);

    // The far end drops the connection once the read is under way.
    bool dropped = false;
    QTimer::singleShot(600, [&] {
        server.hangUp(0);
        dropped = true;
    });
    ASSERT_TRUE(session->runProcedure([&] { memory.readProgram(0); }));
    ASSERT_TRUE(waitUntil([&] { return dropped; }));
    EXPECT_EQ(server.hangUps(), 1);

    // The writer connects again by itself; the next read is whole.
    bool complete = false;
    ASSERT_TRUE(session->runProcedure([&] {
        memory.readProgram(0);
        complete = memory.readComplete();
    }));
    EXPECT_TRUE(complete);
    EXPECT_GE(server.accepted(), 2);
    MatrixImage got{};
    memory.copyChunksInto(got);
    EXPECT_TRUE(std::equal(running.begin(), running.begin() + 448, got.begin()));
}

TEST_F(TcpLine, APortThatCannotBeReachedSaysWhatToCheck)
{
    // A port that was just free: nothing listens there any more.
    TcpServer gone;
    ASSERT_TRUE(gone.start());
    const QString refused = gone.devicePath();
    gone.stop();

    const struct {
        QString name;
        const char* advice;
    } cases[] = {
        {refused, "Nothing answers on port"},
        {QStringLiteral("tcp://127.0.0.1"), "tcp://HOST:PORT"},
        {QStringLiteral("tcp://127.0.0.1:70000"), "tcp://HOST:PORT"},
    };
    for (const auto& c : cases) {
        writer->setPortName(c.name);
        EXPECT_FALSE(writer->open()) << c.name.toStdString();
        EXPECT_TRUE(writer->openAdvice().contains(QLatin1String(c.advice)))
            << c.name.toStdString() << ": " << writer->openAdvice().toStdString();
    }
    // A serial device after a network port: the writer changes its kind of port back.
    writer->setPortName(QStringLiteral("/nonexistent/tty"));
    EXPECT_FALSE(writer->open());
    EXPECT_FALSE(writer->openAdvice().contains(QLatin1String("tcp://")));
}

TEST_F(TcpLine, OpeningAPortWhoseHostNeverAnswersNeverHoldsTheEventLoop)
{
    netfault::SilentHost host;
    ASSERT_TRUE(host.valid());
    PortSettings ports;
    ports.setOneRunPath(host.devicePath());

    // The open goes to the writer's thread: the call returns at once, and the open is under way.
    writer->setPortName(host.devicePath());
    QElapsedTimer call;
    call.start();
    writer->beginOpen();
    EXPECT_LT(call.elapsed(), 500);
    EXPECT_TRUE(writer->opening());

    // A procedure waits for the result as for a reply: the event loop runs all along, and the
    // open gives up after the connection attempt's time, naming the host.
    EventLoopGaps gaps;
    QElapsedTimer clock;
    clock.start();
    bool opened = true;
    ASSERT_TRUE(session->runProcedure([&] { opened = ports.reopenPort(*session, 0); }));
    const qint64 took = clock.elapsed();
    const qint64 longestGap = gaps.stop();
    EXPECT_FALSE(opened);
    EXPECT_FALSE(writer->opening());
    EXPECT_GE(took, TcpPortAdapter::kConnectTimeoutMs - 100);
    EXPECT_LE(took, LineTransport::kOpenDecidedMs + kDeadlineMs);
    // A blocking open would hold the loop for the whole attempt (3 s); anything else the loop
    // does stays far below the bound, also on a loaded machine.
    EXPECT_LT(longestGap, 2000) << "the event loop stood still for " << longestGap << " ms";
    EXPECT_TRUE(writer->openAdvice().contains(QLatin1String("127.0.0.1 did not answer within 3 seconds")))
        << writer->openAdvice().toStdString();
}

TEST_F(TcpLine, FramesHandedOverWhileThePortConnectsWaitForItAndGoOutAfterTheQuietTime)
{
    addUnit(1, 11);
    writer->setPortName(server.devicePath());
    writer->setWriteLogEnabled(true);
    const std::int64_t beforeOpen = MonotonicClock::nowNs();
    writer->beginOpen();
    session->link.SendEnabled = 1;
    send(1, 230, 100, 0, {0}); // handed over before the connection is made
    ASSERT_TRUE(waitUntil([&] { return session->reply.LastReplyAddress == 1; }));
    EXPECT_FALSE(writer->opening());
    EXPECT_TRUE(writer->isOpen());
    ASSERT_EQ(server.line().frameCount(), 1u);
    EXPECT_TRUE(server.line().frames()[0].valid);
    const std::vector<std::int64_t> writes = writer->takeWriteLog();
    ASSERT_FALSE(writes.empty());
    EXPECT_GE(writes.front() - beforeOpen, FrameCodec::kOpenQuietMs * kMs);
}

TEST_F(TcpLine, WhileAHostIsGoneItsFramesAreLostAtOnceAndTheWriterConnectsAgainWhenItIsBack)
{
    addUnit(1, 11);
    netfault::DroppingRelay relay(server.port());
    ASSERT_TRUE(relay.valid());
    writer->setPortName(relay.devicePath());
    ASSERT_TRUE(writer->open());
    session->link.SendEnabled = 1;
    send(1, 230, 100, 0, {0});
    ASSERT_TRUE(waitUntil([&] { return session->reply.LastReplyAddress == 1; }));

    // The host goes away and answers no connection. The writer's first attempt to connect again
    // takes its time (3 s); the frames behind it wait for it, then are lost.
    relay.dropNow();
    ASSERT_TRUE(waitUntil([&] { return relay.droppedAtNs() > 0 && !writer->isOpen(); }));
    send(1, 230, 100, 0, {0});
    ASSERT_TRUE(waitUntil([&] { return session->link.PendingFrames.load() == 0; }));
    EXPECT_FALSE(writer->isOpen());

    // From then on a frame never waits for a connection attempt of its own (3 s each; two of
    // them for every frame before).
    qint64 slowest = 0;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer frame;
        frame.start();
        send(1, 230, 100, 0, {0});
        ASSERT_TRUE(waitUntil([&] { return session->link.PendingFrames.load() == 0; }));
        slowest = std::max(slowest, frame.elapsed());
        pump.wait(100);
    }
    EXPECT_LT(slowest, 2000);

    // Back again: the writer has connected by itself, and frames are answered.
    relay.resume();
    session->reply.LastReplyAddress = 0;
    EXPECT_TRUE(waitUntil([&] {
        if (session->link.PendingFrames.load() == 0)
            send(1, 230, 100, 0, {0});
        return session->reply.LastReplyAddress == 1;
    }));
}

} // namespace
