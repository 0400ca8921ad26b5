// The line monitor: its rows against what the virtual unit saw, over a pty and over TCP; broken
// replies and noise; retries; its bounded history; filters and what they offer; saving traces, and
// opening them in the background, large ones too.
#include "link/LineTrace.h"
#include "link/PortSettings.h"
#include "model/MatrixImageCodec.h"
#include "programs/ProgramMemory.h"
#include "programs/ProgramName.h"
#include "shell/ConnectDialog.h"
#include "shell/LineMonitorModel.h"
#include "shell/LineMonitorWindow.h"
#include "shell/MainWindow.h"
#include "sim/PtyServer.h"
#include "sim/TcpServer.h"
#include "sim/UnitImage.h"
#include "support/Deadline.h"
#include "support/ShellTestSupport.h"
#include "support/SimTestSupport.h"
#include "support/VirtualRig.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace {

// Reads a JSON-lines trace, one object per non-blank line. A missing file gives an empty vector,
// and a line that is not a JSON object becomes an empty object.
std::vector<QJsonObject> readTrace(const QString& path)
{
    std::vector<QJsonObject> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out.push_back(QJsonDocument::fromJson(line).object());
    return out;
}

// --- Against the virtual unit, through the designer's main window --------------------------------

enum class Transport { Pty, Tcp };

// Both servers serve the same simulated line; each test starts only the one its parameter names.
struct LineMonitorOverLine : ::testing::TestWithParam<Transport> {
    SettingsSandbox settings;
    RecordingHelpViewer viewer;
    SimLine line;
    PtyServer pty{line};
    TcpServer tcp{line};
    std::unique_ptr<MainWindow> window;
    QTemporaryDir dir;

    // The window goes before the servers stop, so its port closes while the other end is still
    // there.
    void TearDown() override
    {
        cancelModalWatchers();
        window.reset();
        pty.stop();
        tcp.stop();
    }
};

TEST_P(LineMonitorOverLine, TheSavedTraceOfAConnectAProgramWriteAndARecallIsWhatTheUnitSaw)
{
    VirtualUnit& unit = line.addUnit(1);
    // The unit's model code matches the configuration the window selects below.
    unit.setModel(DeviceModel::fromCode(11));
    MatrixImage running = UnitImage::plainDefault(unit.model());
    // Two bytes of the running image differ from the plain default, so the image read on connect
    // is not the default one.
    running[std::size_t(UnitImage::crosspoint(2, 3))] = 0x01;
    running[std::size_t(UnitImage::outputBlock(16) + UnitImage::kPolarity)] = 0x80;
    // The unit's image is written through the line's lock, as the line is shared with the servers.
    line.withLock([&] { unit.running() = running; });
    const bool overTcp = GetParam() == Transport::Tcp;
    // The pty endpoint is created inside the temporary directory.
    ASSERT_TRUE(overTcp ? tcp.start() : pty.start(dir.filePath(QStringLiteral("line"))));

    StartupOptions o;
    // The window opens whichever server the parameter chose, as a command-line port path would.
    o.portPath = overTcp ? tcp.devicePath() : pty.devicePath();
    window = std::make_unique<MainWindow>(o, viewer);
    window->selectConfiguration(11);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    actionByText(window.get(), QStringLiteral("Line monitor"))->trigger();
    LineMonitorWindow* monitor = window->lineMonitor();
    ASSERT_TRUE(monitor->isVisible());

    // Tools > Connect, "Connect": the whole 16x16 image is read.
    whenModal([&](QWidget* modal) {
        // The watcher checks that the modal is the connect dialog, sets address 1 and clicks
        // Connect.
        ASSERT_EQ(modal, window->connectDialog());
        byName<QSpinBox>(modal, QStringLiteral("Address"))->setValue(1);
        byName<QAbstractButton>(modal, QStringLiteral("Connect"))->click();
        // If Connect left the dialog open, it is rejected so that the trigger returns and the
        // ONLINE check reports the failure.
        if (modal->isVisible())
            static_cast<QDialog*>(modal)->reject();
    });
    actionByText(window.get(), QStringLiteral("Connect"))->trigger();
    ASSERT_EQ(window->onlineText(), QStringLiteral("ONLINE"));

    Session& session = window->session();
    bool stored = false;
    bool recalled = false;
    // Writes the running image to program 5 under the name "Monitored". The flags are kept because
    // runProcedure only says whether the procedure ran.
    ASSERT_TRUE(session.runProcedure([&] {
        session.store.stagingImage = running;
        ProgramName::applyTo(session.store.stagingImage, QStringLiteral("Monitored"));
        stored = window->programs().writeProgram(5);
    }));
    ASSERT_TRUE(stored);
    ASSERT_TRUE(session.runProcedure([&] { recalled = window->programs().recallProgram(5); }));
    ASSERT_TRUE(recalled);
    // The last replies reach the monitor.
    ASSERT_TRUE(Eventually([&] { return session.link.PendingFrames.load() == 0; }));
    // After the link's queue drains, 300 ms more lets the last replies reach the monitor before
    // its buffer is flushed.
    QTest::qWait(300);

    // Moves rows still buffered in the monitor into its model, so the saved trace holds everything
    // seen.
    monitor->flushPending();
    const QString path = dir.filePath(QStringLiteral("trace.jsonl"));
    QString error;
    ASSERT_TRUE(monitor->saveTo(path, &error)) << error.toStdString();
    const std::vector<QJsonObject> trace = readTrace(path);

    // Frame for frame what the unit saw; every reply the unit gave, as it gave it.
    QStringList sent, seen, replies, given;
    int reads = 0, writes = 0, recalls = 0;
    for (const QJsonObject& r : trace) {
        const QString kind = r.value("kind").toString();
        // On this clean line every sent row must be a frame with a correct checksum and every
        // other row a reply, so noise or a broken row would fail here.
        if (r.value("dir").toString() == QLatin1String("sent")) {
            ASSERT_EQ(kind, QStringLiteral("frame"));
            EXPECT_EQ(r.value("checksum").toString(), QStringLiteral("ok"));
            sent << r.value("bytes").toString();
            const int command = r.value("command").toInt();
            // The commands are counted by their codes: 204 as reads, 205 as writes and 202 as
            // recalls.
            reads += command == 204;
            writes += command == 205;
            recalls += command == 202;
        } else {
            ASSERT_EQ(kind, QStringLiteral("reply")) << r.value("bytes").toString().toStdString();
            replies << r.value("bytes").toString();
        }
    }
    // The unit's own log, in hex like the trace. A frame it did not answer adds nothing to the
    // replies it gave.
    for (const SimFrame& f : line.frames()) {
        seen << QString::fromLatin1(f.wire.toHex());
        if (!f.reply.isEmpty())
            given << QString::fromLatin1(f.reply.toHex());
    }
    EXPECT_EQ(sent, seen);
    EXPECT_EQ(replies, given);
    // These are lower bounds: the connect's full image read and the program write each take many
    // frames.
    EXPECT_GE(reads, 100);
    EXPECT_GE(writes, 100);
    EXPECT_GE(recalls, 1);
}

// Names the two instances Pty and Tcp instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Transports, LineMonitorOverLine, ::testing::Values(Transport::Pty, Transport::Tcp),
                         [](const auto& p) { return p.param == Transport::Pty ? "Pty" : "Tcp"; });

// --- On the virtual clock -------------------------------------------------------------------------

struct LineMonitorOnVirtualClock : ::testing::Test {
    VirtualRig rig;
    LineMonitorWindow monitor{rig.session};

    // Fills the session's command and sends it, then runs 300 ms of virtual time so the reply, or
    // its absence, is in before the next send.
    void send(int address, int command, int selector, int channel, std::initializer_list<int> payload)
    {
        simtest::fillCommand(rig.session.command, address, command, selector, channel, simtest::bytes(payload));
        rig.session.sendCommand();
        rig.pump.wait(300);
    }
    // Keeps only the rows received from the unit, in their order.
    std::vector<LineMonitorModel::Row> received()
    {
        std::vector<LineMonitorModel::Row> out;
        for (int i = 0; i < monitor.model().rowCount(); ++i)
            if (monitor.model().row(i).item.direction == LineItem::Direction::Received)
                out.push_back(monitor.model().row(i));
        return out;
    }
};

TEST_F(LineMonitorOnVirtualClock, ABrokenReplyAndNoiseShowAsSuchAndTheReplyAfterThemIsDecoded)
{
    VirtualUnit& u = rig.unit(1);
    rig.online(1);
    u.faults().partialReplies = true;
    u.faults().noiseBetweenReplies = true;
    // With both faults on, this reply is cut short after noise.
    send(1, 21, 1, 3, {0x82, 0x58}); // input 3 gain: its reply is cut short, after noise
    u.faults().partialReplies = false;
    // Partial replies are off again but noise stays on, so this reply arrives whole after stray
    // bytes.
    send(1, 21, 1, 4, {0x82, 0x58}); // noise, then a whole reply
    monitor.flushPending();

    const auto rows = received();
    ASSERT_GE(rows.size(), 3u);
    bool broken = false, noise = false;
    // The last row is left out of the search; it must be the whole reply.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        broken |= rows[i].item.kind == LineItem::Kind::Broken;
        noise |= rows[i].item.kind == LineItem::Kind::Noise;
    }
    EXPECT_TRUE(broken);
    EXPECT_TRUE(noise);
    const LineItem& last = rows.back().item;
    ASSERT_EQ(last.kind, LineItem::Kind::Reply);
    EXPECT_EQ(last.address, 1);
    EXPECT_EQ(last.data.size(), 16);
    // The whole reply is the tail of what the unit sent, after its noise.
    const auto frames = rig.sim.frames();
    // The noise came first on the wire, so the decoded reply matches only the end of what the unit
    // sent.
    EXPECT_TRUE(frames.back().reply.endsWith(last.bytes));

    // On screen: what the rows are called, and that they stand out.
    int brokenRow = 0;
    // Finds the first broken row, which the earlier check proved exists.
    while (brokenRow < monitor.model().rowCount() && monitor.model().row(brokenRow).item.kind != LineItem::Kind::Broken)
        ++brokenRow;
    const QModelIndex kindOfBroken = monitor.model().index(brokenRow, LineMonitorModel::Command);
    EXPECT_EQ(kindOfBroken.data().toString(), QStringLiteral("broken"));
    // A foreground colour is set, which is what makes the row stand out.
    EXPECT_TRUE(kindOfBroken.data(Qt::ForegroundRole).isValid());
}

TEST_F(LineMonitorOnVirtualClock, AFrameSentAgainWithoutAnAnswerIsARetryAndTheFirstHadNoAnswer)
{
    VirtualUnit& u = rig.unit(1);
    rig.online(1);
    // While the unit is silent, the first two sends get no reply.
    u.faults().silent = true;
    send(1, 21, 1, 3, {0x82, 0x58});
    send(1, 21, 1, 3, {0x82, 0x58}); // the same frame, still unanswered
    u.faults().silent = false;
    send(1, 21, 1, 3, {0x82, 0x58}); // answered this time
    send(1, 21, 1, 3, {0x82, 0x58}); // after an answer: not a retry
    monitor.flushPending();

    QStringList marks;
    for (int i = 0; i < monitor.model().rowCount(); ++i) {
        const auto& r = monitor.model().row(i);
        if (r.item.direction == LineItem::Direction::Sent)
            marks << LineMonitorModel::markText(r.mark);
    }
    // Row 2 repeats an unanswered frame but got no answer itself, and it is marked "no answer".
    // Row 3 repeats it and was answered, so it is the retry. Row 4 follows an answered frame and
    // is left unmarked.
    EXPECT_EQ(marks, (QStringList{"no answer", "no answer", "retry", ""}));
    // The gap column counts from the row before.
    const auto& second = monitor.model().row(1);
    // The gap of row 1 is its time minus that of row 0.
    EXPECT_NEAR(second.gapMs, second.item.timeMs - monitor.model().row(0).item.timeMs, 1e-9);
}

TEST_F(LineMonitorOnVirtualClock, AFrameThatNeverReachedTheLineIsNotShown)
{
    rig.unit(1);
    rig.online(1);
    // With sending disabled, nothing reaches the simulator, so the monitor shows only what was
    // written to the line, not what was handed to the writer.
    rig.session.link.SendEnabled = 0; // the writer drops what it is handed
    send(1, 230, 100, 0, {0});
    monitor.flushPending();
    EXPECT_EQ(monitor.model().rowCount(), 0);
    EXPECT_EQ(rig.sim.frameCount(), 0u);
    rig.session.link.SendEnabled = 1;
    send(1, 230, 100, 0, {0});
    monitor.flushPending();
    // After re-enabling, row 0 holds exactly the bytes the unit received.
    ASSERT_EQ(monitor.model().rowCount(), 2); // the frame and its reply
    EXPECT_EQ(monitor.model().row(0).item.bytes, rig.sim.frames().at(0).wire);
}

// --- The table itself ----------------------------------------------------------------------------

LineItem frameItem(int address, int command, int channel, double t)
{
    // Builds one sent-frame item by decoding a wire frame at time t, always with the same payload
    // and selector 1. at(0) throws if the decoder produced no item.
    LineDecoder d(LineItem::Direction::Sent);
    auto items = d.feed(simtest::wire(address, command, 1, channel, QByteArray::fromHex("8258")), t);
    return items.at(0);
}

TEST(LineMonitorTable, KeepsTheLastHundredThousandRows)
{
    LineMonitorModel model;
    std::vector<LineItem> batch;
    // At time -1 it is the oldest row, so it is the first one dropped.
    batch.push_back(frameItem(200, 231, 1, -1)); // the only row of unit 200 and of its command
    // With the row above, the batch is kMaxRows + 500 rows; the single append after it makes
    // kMaxRows + 501.
    for (int i = 0; i < LineMonitorModel::kMaxRows + 499; ++i)
        batch.push_back(frameItem(1 + i % 3, 21, 1 + i % 16, double(i)));
    model.append(batch);
    model.append({frameItem(1, 21, 1, 1e9)});
    EXPECT_EQ(model.rowCount(), LineMonitorModel::kMaxRows);
    // 501 rows go: the one at -1 and the loop's rows 0 to 499. The oldest row kept is then the
    // loop's row 500, at time 500.
    EXPECT_EQ(model.dropped(), 501);
    EXPECT_EQ(model.row(0).item.timeMs, 500.0);
    EXPECT_EQ(model.row(model.rowCount() - 1).item.timeMs, 1e9);
    // What went with the rows let go is no longer offered by the filters.
    EXPECT_EQ(model.units(), (std::vector<int>{1, 2, 3}));
    // Only command 21 is left, since the only row of command 231 was dropped.
    EXPECT_EQ(model.commandNames(), QStringList{CommandName(21)});
}

TEST(LineMonitorTable, ABrokenFrameAndNoiseAreShownAsSuchAndTheFrameAfterThemIsDecoded)
{
    // As a trace of the unit's side shows them: a frame cut short, stray bytes, then a whole frame.
    const QByteArray good = simtest::wire(1, 21, 3, 3, QByteArray::fromHex("8258"));
    LineDecoder d(LineItem::Direction::Sent);
    // Nine bytes of a frame, two stray bytes and then the whole frame. Time 1 is the time of every
    // item from this feed.
    std::vector<LineItem> items = d.feed(good.left(9) + QByteArray::fromHex("0011") + good, 1);
    // Flushes whatever the decoder still holds, so a trailing partial frame would show as a row.
    for (LineItem& i : d.flush(2))
        items.push_back(i);
    LineMonitorModel model;
    model.append(items);
    QStringList kinds;
    for (int row = 0; row < model.rowCount(); ++row)
        kinds << model.index(row, LineMonitorModel::Command).data().toString();
    // The cut frame and the stray bytes after it make one broken row, not a broken row and a noise
    // row.
    ASSERT_EQ(kinds.size(), 2) << kinds.join(", ").toStdString();
    EXPECT_EQ(kinds[0], QStringLiteral("broken"));
    EXPECT_EQ(kinds[1], CommandName(21));
    EXPECT_EQ(model.index(1, LineMonitorModel::Checksum).data().toString(), QStringLiteral("ok"));
    EXPECT_EQ(model.row(1).item.bytes, good);
    // Only the broken row gets a foreground colour; the decoded frame keeps the default.
    EXPECT_TRUE(model.index(0, LineMonitorModel::Command).data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(model.index(1, LineMonitorModel::Command).data(Qt::ForegroundRole).isValid());

    // Bytes before any frame are noise.
    LineDecoder n(LineItem::Direction::Sent);
    // A fresh decoder sees bytes before any frame start, and they become a noise row. Both rows
    // are appended after the first two.
    std::vector<LineItem> noisy = n.feed(QByteArray::fromHex("00112233") + good, 3);
    model.append(noisy);
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.index(2, LineMonitorModel::Command).data().toString(), QStringLiteral("noise"));
    EXPECT_EQ(model.index(3, LineMonitorModel::Command).data().toString(), CommandName(21));
}

TEST(LineMonitorTable, FiltersByUnitAndCommandAndSavesAndOpensTraces)
{
    VirtualRig rig;
    LineMonitorWindow monitor(rig.session);
    // Units 1, 2 and 2; commands 21, 21 and 231. The filter counts below follow from these.
    std::vector<LineItem> items = {frameItem(1, 21, 3, 1), frameItem(2, 21, 3, 2), frameItem(2, 231, 3, 3)};
    monitor.model().append(items);

    // Unit 2 leaves two rows, and command 231 within unit 2 leaves one. -1 and an empty name clear
    // the two filters.
    monitor.setUnitFilter(2);
    EXPECT_EQ(monitor.shown().rowCount(), 2);
    monitor.setCommandFilter(CommandName(231));
    EXPECT_EQ(monitor.shown().rowCount(), 1);
    monitor.setUnitFilter(-1);
    monitor.setCommandFilter(QString());
    EXPECT_EQ(monitor.shown().rowCount(), 3);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("saved.jsonl"));
    QString error;
    ASSERT_TRUE(monitor.saveTo(path, &error)) << error.toStdString();
    // Clearing and reopening must give back the same bytes and meanings in the same order.
    monitor.clear();
    EXPECT_EQ(monitor.model().rowCount(), 0);
    ASSERT_TRUE(monitor.openTrace(path, &error)) << error.toStdString();
    ASSERT_EQ(monitor.model().rowCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(monitor.model().row(i).item.bytes, items[std::size_t(i)].bytes);
        EXPECT_EQ(monitor.model().row(i).item.meaning, items[std::size_t(i)].meaning);
    }
    // Opening a trace pauses the live rows and puts the file's name in the title.
    EXPECT_TRUE(monitor.paused());
    EXPECT_TRUE(monitor.windowTitle().contains(QStringLiteral("saved.jsonl")));

    // A file that is not a trace: a clear error, and the rows shown stay.
    const QString bad = dir.filePath(QStringLiteral("bad.jsonl"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first line is a valid record and the second is not JSON.
    f.write("{\"t\":1,\"dir\":\"sent\",\"kind\":\"frame\",\"bytes\":\"41\"}\nnot json\n");
    f.close();
    EXPECT_FALSE(monitor.openTrace(bad, &error));
    // The error names the bad line, and the rows shown before are kept: the valid first line is
    // not added on its own.
    EXPECT_TRUE(error.contains(QStringLiteral("Line 2"))) << error.toStdString();
    EXPECT_EQ(monitor.model().rowCount(), 3);
    EXPECT_FALSE(monitor.openTrace(dir.filePath(QStringLiteral("missing.jsonl")), &error));
}

// --- Opening traces ------------------------------------------------------------------------------

// Writes a trace of `rows` frames; row i is at time `firstMs` + i, from unit `unit(i)`, and carries
// the command name `name(i)`.
void writeTrace(const QString& path, int rows, double firstMs, const std::function<int(int)>& unit,
                const std::function<QString(int)>& name)
{
    // ASSERT works here because the function returns void.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // One decoded item is reused for every row; only its time, unit and name change.
    LineItem item = frameItem(1, 21, 3, 0);
    QByteArray text;
    for (int i = 0; i < rows; ++i) {
        item.timeMs = firstMs + i;
        item.address = unit(i);
        item.name = name(i);
        text += QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact);
        text += '\n';
        // Writes out once the buffer passes 1 << 20 bytes (1,048,576), so a long trace is not held
        // in memory whole.
        if (text.size() > (1 << 20)) {
            ASSERT_EQ(f.write(text), text.size());
            text.clear();
        }
    }
    ASSERT_EQ(f.write(text), text.size());
}

QStringList choices(LineMonitorWindow& monitor, const char* filter)
{
    QStringList out;
    auto* box = byName<QComboBox>(&monitor, QString::fromLatin1(filter));
    // A combo box that is not found gives an empty list, so the comparison fails instead of
    // crashing.
    for (int i = 0; box && i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// The unit filter's expected items: "All units" first, then "Unit n" for each unit in the order
// given.
QStringList unitChoices(const std::vector<int>& units)
{
    QStringList out{QStringLiteral("All units")};
    for (int u : units)
        out << QStringLiteral("Unit %1").arg(u);
    return out;
}

TEST(LineMonitorTrace, TheFiltersOfferExactlyWhatTheRowsHoldAndShrinkOnClearAndWithAnotherTrace)
{
    VirtualRig rig;
    LineMonitorWindow monitor(rig.session);
    QTemporaryDir dir;
    // Many distinct command names (each row searched the lists entry by entry, which made opening
    // such a trace take quadratic time; bench_line_monitor prints the figures).
    const QString many = dir.filePath(QStringLiteral("many.jsonl"));
    // 3000 rows cycle through units 1 to 40. Row i is named with 2999 - i, padded to four digits,
    // so row 0 is "command 2999" and row 2999 is "command 0000".
    writeTrace(
        many, 3000, 0, [](int i) { return 1 + i % 40; },
        [](int i) { return QStringLiteral("command %1").arg(2999 - i, 4, 10, QLatin1Char('0')); });
    QString error;
    ASSERT_TRUE(monitor.openTrace(many, &error)) << error.toStdString();
    ASSERT_EQ(monitor.model().rowCount(), 3000);
    std::vector<int> units(40);
    std::iota(units.begin(), units.end(), 1);
    EXPECT_EQ(choices(monitor, "Unit filter"), unitChoices(units));
    // The expected list is in ascending order although the rows came in descending order, so the
    // box sorts the names.
    QStringList names{QStringLiteral("All commands")};
    for (int i = 0; i < 3000; ++i)
        names << QStringLiteral("command %1").arg(i, 4, 10, QLatin1Char('0'));
    EXPECT_EQ(choices(monitor, "Command filter"), names);

    // A choice filters as before.
    monitor.setCommandFilter(QStringLiteral("command 0007"));
    // Every name occurs in one row only, so choosing one leaves a single row.
    EXPECT_EQ(monitor.shown().rowCount(), 1);
    monitor.setCommandFilter(QString());

    // Clearing also empties the filters down to their "All" items.
    monitor.clear();
    EXPECT_EQ(choices(monitor, "Unit filter"), unitChoices({}));
    EXPECT_EQ(choices(monitor, "Command filter"), QStringList{QStringLiteral("All commands")});

    // Another trace: only what it holds.
    const QString few = dir.filePath(QStringLiteral("few.jsonl"));
    // The small trace has four rows from units 7 and 8, all with command 21.
    writeTrace(
        few, 4, 0, [](int i) { return 7 + i % 2; }, [](int) { return CommandName(21); });
    // Opening the large trace first and then the small one checks that the second replaces what
    // the first offered instead of adding to it.
    ASSERT_TRUE(monitor.openTrace(many, &error)) << error.toStdString();
    ASSERT_TRUE(monitor.openTrace(few, &error)) << error.toStdString();
    EXPECT_EQ(choices(monitor, "Unit filter"), unitChoices({7, 8}));
    EXPECT_EQ(choices(monitor, "Command filter"), (QStringList{QStringLiteral("All commands"), CommandName(21)}));
}

TEST(LineMonitorTrace, ATraceOverTheBoundIsReadInTheBackgroundAndKeepsItsLast100000Rows)
{
    VirtualRig rig;
    LineMonitorWindow monitor(rig.session);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.jsonl"));
    // The first 250 rows come from unit 99, and the rest from unit 1.
    const int rows = LineMonitorModel::kMaxRows + 250;
    writeTrace(
        path, rows, 0, [](int i) { return i < 250 ? 99 : 1; }, [](int) { return CommandName(21); });

    std::vector<std::pair<bool, QString>> ended;
    // Records each end of a read, so the test can check it came once and with what error.
    QObject::connect(&monitor, &LineMonitorWindow::traceOpened,
                     [&](bool opened, const QString& error) { ended.emplace_back(opened, error); });
    // Returns at once while the file is read on its own thread.
    monitor.beginOpenTrace(path);
    // Back at once: the file is read on a thread of its own, with the progress and Cancel shown.
    EXPECT_TRUE(monitor.traceLoading());
    // The Cancel button and the progress bar are shown while the read runs.
    auto* cancel = byName<QPushButton>(&monitor, QStringLiteral("Cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisibleTo(&monitor));
    EXPECT_TRUE(byName<QProgressBar>(&monitor, QStringLiteral("Trace reading progress"))->isVisibleTo(&monitor));
    // 100,250 records take a few seconds; under the sanitizers on a loaded machine, a minute.
    constexpr int kReadingDeadlineMs = 4 * kDeadlineMs;
    QElapsedTimer reading;
    reading.start();
    // Waits in 10 ms steps that process events, so the end-of-read signal can be delivered.
    while (ended.empty() && reading.elapsed() < kReadingDeadlineMs)
        QTest::qWait(10);
    // The reading time goes into the test's recorded properties, for example the XML report.
    RecordProperty("reading_ms", int(reading.elapsed()));
    ASSERT_FALSE(ended.empty()) << "still reading after " << kReadingDeadlineMs << " ms";
    EXPECT_TRUE(ended.front().first) << ended.front().second.toStdString();
    EXPECT_FALSE(monitor.traceLoading());
    EXPECT_FALSE(cancel->isVisibleTo(&monitor));

    ASSERT_EQ(monitor.model().rowCount(), LineMonitorModel::kMaxRows);
    // The 250 oldest rows are left out, so the first row kept is at time 250 and the last at rows
    // - 1.
    EXPECT_EQ(monitor.model().row(0).item.timeMs, 250.0);
    EXPECT_EQ(monitor.model().row(LineMonitorModel::kMaxRows - 1).item.timeMs, double(rows - 1));
    EXPECT_EQ(monitor.model().dropped(), 250);
    EXPECT_TRUE(monitor.statusText().contains(QStringLiteral("the first 250 rows of the trace were left out")))
        << monitor.statusText().toStdString();
    // Unit 99 was only in the rows left out.
    EXPECT_EQ(choices(monitor, "Unit filter"), unitChoices({1}));
}

TEST(LineMonitorTrace, CancelLeavesTheRowsAsTheyWere)
{
    VirtualRig rig;
    LineMonitorWindow monitor(rig.session);
    // Live rows from units 1 and 2; after the cancelled read they must be all that is shown.
    const std::vector<LineItem> live = {frameItem(1, 21, 3, 1), frameItem(2, 231, 3, 2)};
    monitor.model().append(live);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.jsonl"));
    // The file is long enough that the check below finds the read still running when Cancel is
    // clicked.
    writeTrace(
        path, 20000, 0, [](int) { return 5; }, [](int) { return CommandName(41); });

    std::vector<std::pair<bool, QString>> ended;
    QObject::connect(&monitor, &LineMonitorWindow::traceOpened,
                     [&](bool opened, const QString& error) { ended.emplace_back(opened, error); });
    monitor.beginOpenTrace(path);
    ASSERT_TRUE(monitor.traceLoading());
    byName<QPushButton>(&monitor, QStringLiteral("Cancel"))->click();
    // Cancel ends the read at once and emits a single end signal, with false and an empty error,
    // which tells a cancel apart from a failure.
    EXPECT_FALSE(monitor.traceLoading());
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].first);
    EXPECT_TRUE(ended[0].second.isEmpty());
    // Nothing of it arrives later either.
    QTest::qWait(200);
    // Even 200 ms later the cancelled read has sent nothing more.
    EXPECT_EQ(ended.size(), 1u);

    // The live rows, their filter choices, the unpaused state, the title and the Open button are
    // all as before the read.
    ASSERT_EQ(monitor.model().rowCount(), 2);
    EXPECT_EQ(monitor.model().row(0).item.bytes, live[0].bytes);
    EXPECT_EQ(monitor.model().row(1).item.bytes, live[1].bytes);
    EXPECT_EQ(choices(monitor, "Unit filter"), unitChoices({1, 2}));
    EXPECT_FALSE(monitor.paused());
    EXPECT_EQ(monitor.windowTitle(), QStringLiteral("Line monitor"));
    EXPECT_TRUE(byName<QPushButton>(&monitor, QStringLiteral("Open..."))->isEnabled());
}

TEST(LineMonitorTable, PauseHoldsRowsBackWithoutLosingThem)
{
    VirtualRig rig;
    LineMonitorWindow monitor(rig.session);
    rig.unit(1);
    rig.online(1);
    // Paused before anything is sent, so both rows go to the held-back rows instead of the model.
    monitor.setPaused(true);
    simtest::fillCommand(rig.session.command, 1, 230, 100, 0, QByteArray(1, '\0'));
    rig.session.sendCommand();
    rig.pump.wait(300);
    monitor.flushPending();
    EXPECT_EQ(monitor.model().rowCount(), 0);
    EXPECT_EQ(monitor.heldRows(), 2); // the frame and its reply
    EXPECT_TRUE(monitor.statusText().contains(QStringLiteral("2 new rows held back")));
    // Unpausing appends the held rows and empties the hold.
    monitor.setPaused(false);
    EXPECT_EQ(monitor.model().rowCount(), 2);
    EXPECT_EQ(monitor.heldRows(), 0);
}

} // namespace
