// The line monitor's cost: decoding a frame, putting a batch of rows into the table, filtering a
// full table, and the memory of a full history (100,000 rows). Prints figures; asserts nothing.
//   bench_line_monitor
#include "link/LineDecoder.h"
#include "platform/MonotonicClock.h"
#include "tests/support/SimTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <vector>

#ifdef T16_BENCH_GUI
#include "shell/LineMonitorModel.h"

#include <QSortFilterProxyModel>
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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
#else
    std::printf("(built without the GUI: the table is not measured)\n");
#endif
    return 0;
}
