/*
 * Runs the Search Devices procedure. open() reopens the port and enables sending, and
 * dialogShown() saves the address and the connection state. search() or searchAddresses() then
 * probe the addresses one by one, and close() restores the address, the receive buffer and
 * SendEnabled. The grid lives in m_cells and reaches the observer through setCell(). stop() and
 * ok() end a running probe loop by moving m_probeAddress to 255; the loop compares that member
 * against m_rangeEnd on every pass.
 */
#include "link/DeviceSearch.h"

#include "link/LinkState.h"
#include "link/PortSettings.h"
#include "link/Session.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::uint8_t kSearchCommand = 231;
constexpr std::uint8_t kSearchPayload = 123;

// Clears the running flag however the loop ends (normally or by ProcedureAborted).
struct RunningFlag {
    bool& flag;
    explicit RunningFlag(bool& f) : flag(f) { flag = true; }
    ~RunningFlag() { flag = false; }
};
} // namespace

DeviceSearch::DeviceSearch(Session& session, PortSettings& ports) : m_session(session), m_ports(ports) {}

int DeviceSearch::rangeStart(Range range)
{
    // Every range holds 64 addresses except the last, 193..255, which holds 63; address 0 is never
    // probed.
    static constexpr int kStarts[4] = {1, 65, 129, 193};
    return kStarts[int(range)];
}

int DeviceSearch::rangeEnd(Range range)
{
    static constexpr int kEnds[4] = {64, 128, 192, 255};
    return kEnds[int(range)];
}

void DeviceSearch::setCell(int row, int column, const QString& text)
{
    m_cells[std::size_t(row)][std::size_t(column)] = text;
    if (m_observer)
        m_observer->cellChanged(row, column, text);
}

bool DeviceSearch::open()
{
    m_session.refreshTexts();
    if (!m_ports.reopenPort(m_session, 50))
        return false;
    // Saved so that close() can restore the address after the probes have overwritten it.
    m_savedAddress = m_session.command.Address;
    // m_raisedSendEnabled records that this call switched sending on, so close() switches off only
    // what open() turned on.
    if (m_session.link.SendEnabled.load() == 0) {
        m_session.link.SendEnabled = 1;
        m_raisedSendEnabled = true;
    }
    return true;
}

void DeviceSearch::dialogShown()
{
    m_savedAddress = m_session.command.Address;
    m_wasConnected = m_session.link.LinkConnected == kSet;
    if (m_observer) {
        m_observer->scrolledToTop();
        m_observer->stopCaptionChanged(QStringLiteral("Stop"));
    }
    setCell(0, 0, QStringLiteral("Device Count"));
    setCell(0, 1, QStringLiteral("ID+Message"));
}

void DeviceSearch::sendProbe(int address)
{
    CommandRecord& c = m_session.command;
    c.Address = std::uint8_t(address);
    c.Command = kSearchCommand;
    c.Selector = 1;
    c.PayloadLength = 1;
    c.Payload[1] = kSearchPayload;
    m_session.sendCommand();
}

void DeviceSearch::search(Range range)
{
    // The step is fixed at 1.4 per probe: 64 probes reach lround(89.6) = 90 before the final 100.
    probe(rangeStart(range), rangeEnd(range), 1.4);
}

void DeviceSearch::searchAddresses(int first, int last)
{
    first = std::clamp(first, 1, 255);
    last = std::clamp(last, first, 255);
    // The step spreads 90 percent across the addresses; for example, 10..19 gives 10 probes of 9
    // each. last is clamped to at least first, so the divisor is never zero.
    probe(first, last, 90.0 / double(last - first + 1));
}

void DeviceSearch::probe(int first, int last, double progressStep)
{
    Session& s = m_session;
    RunningFlag running(m_running);
    if (m_observer) {
        m_observer->scrolledToTop();
        m_observer->searchButtonEnabledChanged(false);
    }
    // An aborted search gives the Search button back as a finished one does.
    struct SearchButtonBack {
        DeviceSearchObserver*& observer;
        bool finished = false;
        ~SearchButtonBack()
        {
            if (!finished && observer)
                observer->searchButtonEnabledChanged(true);
        }
    } buttonBack{m_observer};
    // row is the next grid row to fill. lastListed keeps the list increasing, so a reply address
    // not above the last one listed is not listed again.
    int row = 1;
    int lastListed = 0;
    m_found.clear();

    m_rangeEnd = last;
    for (int r = 1; r < kRows; ++r) {
        setCell(r, 0, QString());
        setCell(r, 1, QString());
    }
    s.setProgress(0);
    int probes = 0;

    // stop() and ok() set m_probeAddress to 255; the ++ then takes it past m_rangeEnd, which is at
    // most 255, so the loop ends after the current address.
    for (m_probeAddress = first; m_probeAddress <= m_rangeEnd; ++m_probeAddress) {
        const int a = m_probeAddress;
        ++probes;
        s.setProgress(int(std::lround(probes * progressStep)));
        setCell(row, 1, QStringLiteral("Search..."));

        // Cleared before each probe, so a nonzero value after the waits was written during this
        // address's waits.
        s.reply.LastReplyAddress = 0;
        sendProbe(a);
        s.pump().wait(100);
        s.pump().wait(100);
        // A second probe goes out only when nothing arrived within the first two waits.
        if (s.reply.LastReplyAddress == 0)
            sendProbe(a);
        // The last address gets 300 ms more than the others.
        if (m_probeAddress == m_rangeEnd)
            s.pump().wait(300);
        for (int w = 0; w < 4; ++w)
            s.pump().wait(30);
        if (s.reply.LastReplyAddress == 0)
            setCell(row, 1, QStringLiteral("No device..."));
        s.pump().wait(200);
        for (int w = 0; w < 3; ++w)
            s.pump().wait(40);
        if (s.reply.LastReplyAddress == 0)
            setCell(row, 1, QStringLiteral("No device..."));

        // The listed number is the address carried by the reply, which need not equal the probed
        // address a.
        const int found = s.reply.LastReplyAddress;
        if (found > 0 && found > lastListed) {
            setCell(row, 0, QString::number(row));
            setCell(row, 1, QString::number(found) + QStringLiteral("........OK"));
            if (m_observer)
                m_observer->rowSelected(row + 1);
            ++row;
            lastListed = found;
            m_found.push_back(found);
        }
    }

    s.setProgress(100);
    s.pump().wait(30);
    s.setProgress(0);
    // Marks the normal end, so buttonBack does not enable the button a second time.
    buttonBack.finished = true;
    if (m_observer)
        m_observer->searchButtonEnabledChanged(true);
}

void DeviceSearch::stop()
{
    // 255 ends the loop for every range, because the loop's ++ makes it 256.
    m_probeAddress = 255;
}

void DeviceSearch::ok()
{
    // LinkConnected is set back only if the link was connected at show; otherwise it is left as it
    // is.
    if (m_wasConnected)
        m_session.link.LinkConnected = kSet;
    m_probeAddress = 255;
}

void DeviceSearch::close()
{
    m_session.setProgress(0);
    if (m_observer)
        m_observer->rowSelected(1);
    // Puts back the address saved in open() or dialogShown(), whichever ran last.
    m_session.command.Address = m_savedAddress;
    m_session.clearReceiveBuffer();
    if (m_raisedSendEnabled) {
        m_session.link.SendEnabled = 0;
        m_raisedSendEnabled = false;
    }
}
