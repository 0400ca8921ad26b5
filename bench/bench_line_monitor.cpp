// The line monitor's cost: decoding a frame, putting a batch of rows into the table, filtering a
// full table, the memory of a full history (100,000 rows), and opening saved traces whose rows
// carry ever more distinct command names (the time should grow with the rows, not faster).
// Prints figures; asserts nothing.
//   bench_line_monitor
#include "link/LineDecoder.h"
#include "platform/MonotonicClock.h"
#include "tests/support/SimTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <vector>

#ifdef T16_BENCH_GUI
#include "link/Session.h"
#include "platform/QtEventPump.h"
#include "shell/LineMonitorModel.h"
#include "shell/LineMonitorWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#endif

namespace {

long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

#ifdef T16_BENCH_GUI
// Nothing goes to a line: the monitor's window only needs a session to follow.
class NoLine : public LineTransport {
public:
    void submit(const QByteArray&) override {}
    void setPortName(const QString&) override {}
    QString portName() const override { return {}; }
    void setBaudRate(qint32) override {}
    bool open() override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
};

// Opens a saved trace of `rows` frames, each with a command name of its own, in the monitor's
// window; prints how long it took and how many command names its filter then offers.
void openTraceOfDistinctNames(int rows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("names.jsonl"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    LineDecoder d(LineItem::Direction::Sent);
    LineItem item = d.feed(simtest::wire(1, 21, 3, 3, QByteArray::fromHex("8258")), 0).at(0);
    for (int i = 0; i < rows; ++i) {
        item.timeMs = i;
        item.address = 1 + i % 250;
        item.name = QStringLiteral("command %1").arg(i, 6, 10, QLatin1Char('0'));
        f.write(QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact) + '\n');
    }
    f.close();

    QtEventPump pump;
    NoLine line;
    Session session(pump, line);
    LineMonitorWindow monitor(session);
    QString error;
    const std::int64_t t0 = MonotonicClock::nowNs();
    const bool opened = monitor.openTrace(path, &error);
    const double ms = double(MonotonicClock::nowNs() - t0) / 1e6;
    int offered = 0;
    for (auto* box : monitor.findChildren<QComboBox*>())
        if (box->accessibleName() == QLatin1String("Command filter"))
            offered = box->count() - 1;
    std::printf("open a trace of %6d rows with as many command names: %8.1f ms (%.1f us a row), %s, %d names "
                "offered\n",
                rows, ms, ms * 1000.0 / rows, opened ? "opened" : qPrintable(error), offered);
}
#endif

int main(int argc, char** argv)
{
#ifdef T16_BENCH_GUI
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    // A mix as a connect and editing make it: chunk reads, input gains, PEQ bands, and replies.
    std::vector<QByteArray> sent = {
        simtest::wire(1, 204, 0, 0, QByteArray::fromHex("17")),
        simtest::wire(1, 21, 3, 3, QByteArray::fromHex("8258")),
        simtest::wire(1, 41, 2, 5, QByteArray::fromHex("0203004001")),
    };
    const QByteArray reply = QByteArray::fromHex("f5faf70100000217170102030405060708090a0b0c0d0e0f10fe");

    const int kItems = 200000;
    LineDecoder out(LineItem::Direction::Sent);
    LineDecoder in(LineItem::Direction::Received);
    int fed = 0;
    // The next `n` items, decoded as the line would bring them.
    auto next = [&](std::size_t n) {
        std::vector<LineItem> items;
        while (items.size() < n) {
            for (LineItem& item : out.feed(sent[std::size_t(fed) % sent.size()], double(fed)))
                items.push_back(std::move(item));
            for (LineItem& item : in.feed(reply, double(fed) + 0.5))
                items.push_back(std::move(item));
            ++fed;
        }
        return items;
    };
    const std::int64_t t0 = MonotonicClock::nowNs();
    const std::size_t decoded = next(20000).size();
    const double decodeUs = double(MonotonicClock::nowNs() - t0) / 1e3 / double(decoded);
    std::printf("decode: %.2f us per frame or reply\n", decodeUs);

#ifdef T16_BENCH_GUI
    LineMonitorModel model;
    const int kBatch = 100; // about what 100 ms of a busy line brings
    const long rss0 = residentKb();
    std::int64_t worst = 0, total = 0;
    int batches = 0;
    for (int at = 0; at < kItems; at += kBatch) {
        const std::vector<LineItem> batch = next(kBatch);
        const std::int64_t b0 = MonotonicClock::nowNs();
        model.append(batch);
        const std::int64_t took = MonotonicClock::nowNs() - b0;
        worst = std::max(worst, took);
        total += took;
        ++batches;
    }
    const long rss1 = residentKb();
    std::printf("table: %d rows kept of %d (%lld let go); a batch of %d rows: mean %.3f ms, worst %.3f ms\n",
                model.rowCount(), batches * kBatch, (long long)model.dropped(), kBatch, double(total) / 1e6 / batches,
                double(worst) / 1e6);
    std::printf("memory of the full table: %.1f MB resident growth (%.0f bytes a row)\n", double(rss1 - rss0) / 1024.0,
                double(rss1 - rss0) * 1024.0 / model.rowCount());

    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setFilterRole(LineMonitorModel::NameRole);
    const std::int64_t f0 = MonotonicClock::nowNs();
    proxy.setFilterFixedString(QStringLiteral("input gain"));
    const int shown = proxy.rowCount();
    std::printf("filter of the full table by command: %.1f ms (%d rows shown)\n",
                double(MonotonicClock::nowNs() - f0) / 1e6, shown);

    for (int rows : {2000, 4000, 8000, 16000})
        openTraceOfDistinctNames(rows);
#else
    std::printf("(built without the GUI: the table is not measured)\n");
#endif
    return 0;
}
