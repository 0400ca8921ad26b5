/*
 * Turns the host's timed byte stream into frames and replies for the virtual units on one line,
 * all under one recursive lock. feed() appends bytes to a pending buffer with one timestamp per
 * byte, and scan() cuts that buffer into frames. Valid frames go to dispatch(), which runs the
 * addressed unit and queues its reply bytes by due time, and every decided frame, valid or not,
 * goes to logFrame(). A server drains the replies with takeDue() and nextDueNs(), and calls
 * lineBroken() when the host side goes away.
 */
#include "sim/SimLine.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>

Q_LOGGING_CATEGORY(lcSimLine, "t16.sim.line", QtWarningMsg)

namespace {
constexpr std::uint8_t kPreamble[3] = {0x41, 0x52, 0x63};
constexpr std::uint8_t kTrailer[3] = {0xA8, 0xB9, 0xC3};
// The length byte at index 7 gives the payload size n; a whole frame is kHeader + n + 1 checksum
// byte + 3 trailer bytes.
constexpr int kHeader = 3 + 5; // preamble, address, command, selector, channel, length
constexpr int kMaxPayload = 30;
constexpr std::uint8_t kMarkerFirst = 0xF5;
} // namespace

SimLine::SimLine() = default;
SimLine::~SimLine() = default;

VirtualUnit& SimLine::addUnit(std::uint8_t address)
{
    std::lock_guard lock(m_mutex);
    // operator[] inserts an empty slot, so a second call for the same address returns the existing
    // unit with its faults and memory unchanged.
    auto& slot = m_units[address];
    if (!slot) {
        slot = std::make_unique<VirtualUnit>(address);
        slot->faults() = m_defaultFaults;
    }
    return *slot;
}

VirtualUnit* SimLine::unit(std::uint8_t address)
{
    std::lock_guard lock(m_mutex);
    auto it = m_units.find(address);
    return it == m_units.end() ? nullptr : it->second.get();
}

std::vector<std::uint8_t> SimLine::addresses() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::uint8_t> out;
    for (const auto& [a, u] : m_units)
        out.push_back(a);
    return out;
}

void SimLine::setFaults(const SimFaults& faults)
{
    std::lock_guard lock(m_mutex);
    m_defaultFaults = faults;
    for (auto& [a, u] : m_units)
        u->faults() = faults;
}

void SimLine::setSeed(std::uint32_t seed)
{
    std::lock_guard lock(m_mutex);
    m_rng.seed(seed);
}

void SimLine::setStrictFraming(bool strict, int forgetAfterMs)
{
    std::lock_guard lock(m_mutex);
    m_strictFraming = strict;
    // Negative values become 0, which turns forgetting off; e.g. 250 ms is kept as 250000000 ns.
    m_forgetAfterNs = std::int64_t(std::max(0, forgetAfterMs)) * 1000000;
}

void SimLine::feed(const QByteArray& bytes, std::int64_t arrivalNs)
{
    feed(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), arrivalNs);
}

void SimLine::feed(const std::uint8_t* bytes, std::size_t n, std::int64_t arrivalNs)
{
    // Empty feeds return before anything else, so they leave the previous frame's quiet time open.
    if (n == 0)
        return;
    std::lock_guard lock(m_mutex);
    // The newest logged frame's quiet time is the gap from its end to these bytes; e.g. a frame
    // ending at 1000000 ns and bytes at 1500000 ns give 500000 ns.
    if (m_quietPending && !m_log.empty()) {
        SimFrame& last = m_log.back();
        last.quietAfterNs = arrivalNs - last.endNs();
        last.gapAfterNs.back() = last.quietAfterNs;
    }
    m_quietPending = false;
    // Measured from the newest pending byte. After scan() the pending bytes are either a tail of
    // at most two bytes or begin with the preamble, so three or more bytes are a begun frame,
    // logged as "timed out"; fewer count as stray.
    if (m_strictFraming && m_forgetAfterNs > 0 && !m_pending.empty() &&
        arrivalNs - m_pendingNs.back() >= m_forgetAfterNs) {
        // The units timed out the frame begun and left.
        if (m_pending.size() >= std::size(kPreamble)) {
            SimFrame f = partialFrame(m_pending.size(), QStringLiteral("timed out"));
            f.quietAfterNs = arrivalNs - m_pendingNs.back();
            f.gapAfterNs.back() = f.quietAfterNs;
            logFrame(std::move(f));
        } else {
            m_strayBytes += m_pending.size();
        }
        m_pending.clear();
        m_pendingNs.clear();
    }
    m_pending.insert(m_pending.end(), bytes, bytes + n);
    // Every byte of one feed shares its arrival time, so gaps inside one feed come out as 0.
    m_pendingNs.insert(m_pendingNs.end(), n, arrivalNs);
    m_bytesReceived += n;
    scan();
}

void SimLine::scan()
{
    auto drop = [this](std::size_t count) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(count));
        m_pendingNs.erase(m_pendingNs.begin(), m_pendingNs.begin() + std::ptrdiff_t(count));
    };
    for (;;) {
        // Look for the preamble; keep a tail that may be its beginning.
        auto it = std::search(m_pending.begin(), m_pending.end(), std::begin(kPreamble), std::end(kPreamble));
        if (it == m_pending.end()) {
            // Keeps a trailing 41 or 41 52 that could start a preamble split across feeds;
            // everything in front of it is stray.
            std::size_t keep = 0;
            const std::size_t sz = m_pending.size();
            if (sz >= 2 && m_pending[sz - 2] == kPreamble[0] && m_pending[sz - 1] == kPreamble[1])
                keep = 2;
            else if (sz >= 1 && m_pending[sz - 1] == kPreamble[0])
                keep = 1;
            m_strayBytes += sz - keep;
            drop(sz - keep);
            return;
        }
        const std::size_t start = std::size_t(it - m_pending.begin());
        if (start > 0) {
            m_strayBytes += start;
            drop(start);
        }
        if (m_pending.size() < std::size_t(kHeader))
            return;
        const int n = m_pending[7];
        // An impossible length is logged with the header only and skipped by one byte, in strict
        // mode too.
        if (n > kMaxPayload) {
            qCDebug(lcSimLine) << "frame with length byte" << n << "ignored";
            logFrame(partialFrame(kHeader, QStringLiteral("length")));
            drop(1); // look for another preamble inside what was taken for this frame
            continue;
        }
        const std::size_t total = std::size_t(kHeader + n + 1 + 3);
        if (m_pending.size() < total)
            return;
        // Low byte of the sum of address through payload; e.g. address 1, command 21, selector 3,
        // channel 0, length 2, payload 02 58 sum to 117, so the checksum byte must be 0x75.
        unsigned sum = 0;
        for (int i = 3; i < kHeader + n; ++i)
            sum += m_pending[std::size_t(i)];
        const bool checksumOk = std::uint8_t(sum & 0xFF) == m_pending[std::size_t(kHeader + n)];
        const bool trailerOk =
            std::equal(std::begin(kTrailer), std::end(kTrailer), m_pending.begin() + std::ptrdiff_t(kHeader + n + 1));
        if (!checksumOk || !trailerOk) {
            const QString why = !checksumOk ? QStringLiteral("checksum") : QStringLiteral("trailer");
            qCDebug(lcSimLine) << "frame ignored:" << why;
            logFrame(partialFrame(total, why));
            // Strict units drop what they took for the frame; the others look again inside it.
            drop(m_strictFraming ? total : 1);
            continue;
        }
        SimFrame f = partialFrame(total, {});
        f.valid = true;
        f.error.clear();
        // Dispatch comes before logging so the logged copy, and the listener, already carry the
        // reply bytes or the lost flag.
        dispatch(f);
        logFrame(std::move(f));
        drop(total);
    }
}

// Reads the first `bytes` pending bytes without removing them. The last byte's gap stays -1 unless
// a later byte is already pending, which then also gives the quiet time. Header fields past the
// end read as 0, and the payload is set only when all n bytes are there.
SimFrame SimLine::partialFrame(std::size_t bytes, const QString& error) const
{
    SimFrame f;
    f.error = error;
    bytes = std::min(bytes, m_pending.size());
    f.wire = QByteArray(reinterpret_cast<const char*>(m_pending.data()), qsizetype(bytes));
    f.arrivalNs.assign(m_pendingNs.begin(), m_pendingNs.begin() + std::ptrdiff_t(bytes));
    f.gapAfterNs.assign(bytes, -1);
    for (std::size_t i = 0; i + 1 < bytes; ++i)
        f.gapAfterNs[i] = m_pendingNs[i + 1] - m_pendingNs[i];
    if (bytes > 0 && bytes < m_pending.size()) {
        f.quietAfterNs = m_pendingNs[bytes] - m_pendingNs[bytes - 1];
        f.gapAfterNs.back() = f.quietAfterNs;
    }
    auto at = [&](std::size_t i) { return i < bytes ? m_pending[i] : std::uint8_t(0); };
    f.address = at(3);
    f.command = at(4);
    f.selector = at(5);
    f.channel = at(6);
    const std::size_t n = at(7);
    if (bytes >= std::size_t(kHeader) + n)
        f.payload = QByteArray(reinterpret_cast<const char*>(m_pending.data()) + kHeader, qsizetype(n));
    return f;
}

void SimLine::dispatch(SimFrame& f)
{
    auto it = m_units.find(f.address);
    if (it == m_units.end())
        return;
    VirtualUnit& u = *it->second;
    const SimFaults& faults = u.faults();
    // A lost frame never reaches apply(), so the unit's state stays as it was; the draw uses the
    // line's seeded generator, so a fixed seed repeats the same losses.
    if (faults.lossProbability > 0.0) {
        std::uniform_real_distribution<double> coin(0.0, 1.0);
        if (coin(m_rng) < faults.lossProbability) {
            f.lost = true;
            return;
        }
    }
    const VirtualUnit::Reply reply = u.apply(f);
    // A silent unit still applies the frame and changes its state; only its reply is dropped.
    if (faults.silent)
        return;
    const std::uint8_t from =
        faults.wrongAddress ? std::uint8_t(u.address() == 255 ? 1 : u.address() + 1) : u.address();
    QByteArray bytes = VirtualUnit::encode(reply, from);
    const bool cutChunk = faults.incompleteChunk > 0 && f.command == 204 && !f.payload.isEmpty() &&
                          std::uint8_t(f.payload[0]) == faults.incompleteChunk;
    if (faults.partialReplies || cutChunk)
        bytes.truncate(std::clamp(faults.partialReplyBytes, 0, int(VirtualUnit::kReplySize)));
    if (faults.noiseBetweenReplies) {
        // noiseMaxBytes below 1 still gives one byte; draws equal to kMarkerFirst are repeated, so
        // the noise never holds that value.
        std::uniform_int_distribution<int> count(1, std::max(1, faults.noiseMaxBytes));
        std::uniform_int_distribution<int> value(0, 255);
        QByteArray noise;
        for (int i = count(m_rng); i > 0; --i) {
            int v;
            do
                v = value(m_rng);
            while (v == kMarkerFirst);
            noise.append(char(v));
        }
        bytes.prepend(noise);
    }
    f.reply = bytes;
    if (bytes.isEmpty())
        return;
    // E.g. a frame ending at 5000000 ns with 20 ms latency is due at 25000000 ns. The multimap
    // keeps replies in due order, equal due times in insertion order.
    const std::int64_t due = f.endNs() + std::int64_t(std::max(0, faults.replyLatencyMs)) * 1000000;
    m_due.emplace(due, bytes);
}

void SimLine::logFrame(SimFrame f)
{
    f.sequence = ++m_sequence;
    // Only a frame with bytes and no quiet time yet is completed by the next feed().
    m_quietPending = f.quietAfterNs < 0 && !f.arrivalNs.empty();
    // These counters are not reduced when the log is trimmed, so frameCount() can exceed the
    // frames kept.
    ++m_seenSinceClear;
    if (f.valid)
        ++m_validSinceClear;
    m_log.push_back(std::move(f));
    while (m_log.size() > m_logLimit)
        m_log.pop_front();
    if (m_listener)
        m_listener(m_log.back());
    m_logChanged.notify_all();
}

std::vector<SimOutput> SimLine::takeDue(std::int64_t nowNs)
{
    std::lock_guard lock(m_mutex);
    std::vector<SimOutput> out;
    while (!m_due.empty() && m_due.begin()->first <= nowNs) {
        out.push_back(SimOutput{m_due.begin()->first, m_due.begin()->second});
        m_due.erase(m_due.begin());
    }
    return out;
}

std::int64_t SimLine::nextDueNs() const
{
    std::lock_guard lock(m_mutex);
    return m_due.empty() ? kNothingDue : m_due.begin()->first;
}

void SimLine::lineBroken()
{
    std::lock_guard lock(m_mutex);
    // Pending bytes that begin with the preamble are a frame in progress, logged as "cut"; a
    // shorter tail is stray.
    if (m_pending.size() >= 3 && std::equal(std::begin(kPreamble), std::end(kPreamble), m_pending.begin()))
        logFrame(partialFrame(m_pending.size(), QStringLiteral("cut")));
    else
        m_strayBytes += m_pending.size();
    m_pending.clear();
    m_pendingNs.clear();
    m_due.clear();
}

std::vector<SimFrame> SimLine::frames() const
{
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

std::size_t SimLine::frameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_seenSinceClear;
}

std::size_t SimLine::validFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_validSinceClear;
}

bool SimLine::waitForFrames(std::size_t count, int timeoutMs) const
{
    std::unique_lock lock(m_mutex);
    // Returns false if fewer than count frames were seen before the timeout; a count of 0 returns
    // true at once.
    return m_logChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_seenSinceClear >= count; });
}

void SimLine::clearLog()
{
    std::lock_guard lock(m_mutex);
    // Only the log and its counters are reset; the sequence number, byte counters, pending bytes
    // and queued replies stay.
    m_log.clear();
    m_seenSinceClear = 0;
    m_validSinceClear = 0;
    m_quietPending = false;
}

std::uint64_t SimLine::bytesReceived() const
{
    std::lock_guard lock(m_mutex);
    return m_bytesReceived;
}

std::uint64_t SimLine::strayBytes() const
{
    std::lock_guard lock(m_mutex);
    return m_strayBytes;
}

void SimLine::setLogLimit(std::size_t frames)
{
    std::lock_guard lock(m_mutex);
    // A limit of 0 becomes 1, so logFrame() always has m_log.back() for the listener.
    m_logLimit = std::max<std::size_t>(1, frames);
    while (m_log.size() > m_logLimit)
        m_log.pop_front();
}

void SimLine::setFrameListener(std::function<void(const SimFrame&)> listener)
{
    std::lock_guard lock(m_mutex);
    m_listener = std::move(listener);
}

void SimLine::withLock(const std::function<void()>& block)
{
    std::lock_guard lock(m_mutex);
    // The lock is recursive, so the block may call other SimLine methods; feeding and takeDue()
    // wait until it returns.
    block();
}
