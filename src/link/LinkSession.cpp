#include "link/LinkSession.h"

#include "link/LinkLogging.h"
#include "link/PortSettings.h"
#include "link/Session.h"
#include "platform/BytePort.h"

namespace {
constexpr int kAttempts = 10;
constexpr std::uint8_t kLinkCommand = 230;
constexpr std::uint8_t kHandshakeSelector = 100;
constexpr std::uint8_t kDisconnectSelector = 80;
constexpr std::uint8_t kQuickConnectPayload = 100;
constexpr int kQuickConnectSends = 2;
constexpr int kStatusKey = 210;
} // namespace

LinkSession::LinkSession(Session& session, PortSettings& ports) : m_session(session), m_ports(ports), m_tracker(session)
{
}

void LinkSession::setAddressBox(int address)
{
    m_addressBox = address < 1 ? 1 : (address > 255 ? 255 : address);
}

int LinkSession::lastSettingsChunk() const
{
    return m_session.store.model.chunkCount();
}

void LinkSession::reportConnectRunning(bool running)
{
    m_session.report([running](SessionObserver& o) { o.connectRunning(running); });
}

void LinkSession::reportConnection(bool connected)
{
    m_session.report([connected](SessionObserver& o) { o.connectionChanged(connected); });
}

void LinkSession::reportUnitLock()
{
    const bool locked = m_session.link.LockState > 128;
    qCDebug(lcLink) << "lock state" << m_session.link.LockState;
    m_session.report([locked](SessionObserver& o) { o.unitLockChanged(locked); });
}

bool LinkSession::prepareConnect()
{
    m_session.line().close();
    m_session.refreshTexts();
    if (!m_ports.reopenPort(m_session))
        return false;
    m_session.link.SendEnabled = 1;
    m_session.reply.LastReplyAddress = 0;
    reportConnectRunning(false);
    return true;
}

bool LinkSession::connect()
{
    Session& s = m_session;
    s.link.PendingFrames = 0;
    s.reply.ClearKeyedReplies();
    if (s.link.LinkConnected == kSet)
        disconnect();
    s.clearReceiveBuffer();
    reportConnectRunning(true);

    const int address = m_addressBox;
    bool success = false;
    bool lineUnavailable = false;
    try {
        for (int i = 1; i <= kAttempts; ++i) {
            // A serial port's failure shows up as unanswered sends. A network port that cannot be
            // opened again ends the connect here: its host is gone, and every further attempt
            // would only wait for another connection attempt of its own.
            if (i >= 3 && !m_ports.reopenPort(s) && BytePort::isNetworkName(s.line().portName())) {
                lineUnavailable = true;
                break;
            }
            s.setProgress(10 * i);
            s.pump().processEvents();
            s.link.SendEnabled = 1;
            s.reply.LastReplyAddress = 0;
            s.command.Address = std::uint8_t(address);
            s.command.Command = kLinkCommand;
            s.command.Selector = kHandshakeSelector;
            s.command.PayloadLength = 1;
            s.command.Payload[1] = 0;
            s.link.LinkConnected = kSet;
            s.sendCommand();
            s.pump().wait(300);
            s.report([address](SessionObserver& o) { o.handshakeTried(address); });
            for (int w = 0; w < 50; ++w)
                s.pump().wait(1);

            if (s.reply.LastReplyAddress == address && s.reply.KeyedReplies[kStatusKey].Count == 16) {
                applyUnitStatus();
                s.link.LinkConnected = kSet;
                if (m_upload)
                    m_upload();
            }
            // The upload may have taken the unit's own configuration, and with it another size.
            if (s.reply.KeyedReplies[std::size_t(lastSettingsChunk())].Count == 16) {
                s.link.LinkConnected = kSet;
                success = true;
                break;
            }
            s.link.LinkConnected = 0;
        }
    } catch (const ProcedureAborted&) {
        // An aborted connect ends as a failed one: left half way, LinkConnected and SendEnabled
        // would stay on and the next edit would go to the line while the status bar says
        // "OFFLINE". The ending is short and bounded; the abort takes effect right after it.
        EventPump::AbortDeferral ending(s.pump());
        s.link.LinkConnected = 0;
        endConnect(false);
        throw;
    }
    endConnect(success);
    if (lineUnavailable) {
        qCInfo(lcLink) << "connect ended: the line" << s.line().portName() << "cannot be opened again";
        s.report([](SessionObserver& o) { o.lineUnavailable(); });
    }
    return success;
}

void LinkSession::endConnect(bool success)
{
    Session& s = m_session;
    qCInfo(lcLink) << "connect to unit" << m_addressBox << (success ? "succeeded" : "failed");
    s.setProgress(100);
    s.link.OnlineIndicator = 0;
    if (success) {
        s.link.SendEnabled = 1;
        s.link.OnlineIndicator = kSet;
        reportConnection(true);
    } else {
        s.link.OnlineIndicator = 0;
        s.link.LockState = 0;
        reportConnection(false);
        sendDisconnectFrame();
        s.pump().wait(400);
        sendDisconnectFrame();
        // The writer drops frames whose turn comes while SendEnabled is 0: let the second
        // disconnect frame reach the line before sending is switched off.
        waitUntilSent();
        s.link.SendEnabled = 0;
    }
    s.setProgress(0);
    reportConnectRunning(false);
}

bool LinkSession::quickConnect()
{
    Session& s = m_session;
    const std::uint8_t address = std::uint8_t(m_addressBox);
    s.link.LinkConnected = kSet;
    s.link.SendEnabled = 1;
    s.reply.ReplyHeader[0] = 0;
    s.reply.ReplyKey = 0;

    // Sent once more when it is not answered: the first frame after a port opened can be lost to
    // a unit that still held the head of a frame broken off by an earlier program, and read the
    // two as one broken frame.
    bool answered = false;
    try {
        for (int send = 1; send <= kQuickConnectSends && !answered; ++send) {
            s.command.Address = address;
            s.command.Command = kLinkCommand;
            s.command.Selector = kHandshakeSelector;
            s.command.PayloadLength = 1;
            s.command.Payload[1] = kQuickConnectPayload;
            s.sendCommand();
            for (int w = 0; w < 3; ++w)
                s.pump().wait(100);
            answered = s.reply.LastReplyAddress == address;
        }
    } catch (const ProcedureAborted&) {
        // Ended as an unanswered quick connect: not connected, sending off.
        endQuickConnect(false);
        throw;
    }
    qCInfo(lcLink) << "quick connect to unit" << m_addressBox << (answered ? "answered" : "unanswered");
    endQuickConnect(answered);
    return answered;
}

void LinkSession::endQuickConnect(bool answered)
{
    Session& s = m_session;
    if (answered) {
        applyUnitStatus();
        s.link.LinkConnected = kSet;
        s.link.SendEnabled = 1;
        s.link.OnlineIndicator = kSet;
        reportConnection(true);
        return;
    }
    s.link.LinkConnected = 0;
    s.link.OnlineIndicator = 0;
    s.link.SendEnabled = 0;
    reportConnection(false);
}

void LinkSession::disconnect()
{
    Session& s = m_session;
    s.link.LockState = 0;
    s.link.OnlineIndicator = 0;
    s.report([](SessionObserver& o) { o.disconnectStarted(); });
    reportUnitLock();
    s.refreshTexts();
    if (s.link.SendEnabled.load() != 1)
        return;

    int framesSent = 0;
    try {
        sendDisconnectFrame();
        ++framesSent;
        s.pump().wait(300);
        sendDisconnectFrame();
        ++framesSent;
        s.reply.LastReplyAddress = 0;
        s.pump().processEvents();

        if (s.link.LinkConnected == kSet) {
            for (int p = 10; p <= 100; p += 10) {
                s.setProgress(p);
                s.pump().wait(100);
            }
        }
    } catch (const ProcedureAborted&) {
        // The unit still hears the frame twice; only the progress animation is left out.
        EventPump::AbortDeferral ending(s.pump());
        if (framesSent < 2) {
            s.pump().wait(300);
            sendDisconnectFrame();
        }
        endDisconnect();
        throw;
    }
    endDisconnect();
}

void LinkSession::endDisconnect()
{
    Session& s = m_session;
    s.link.LinkConnected = 0;
    s.setProgress(0);
    waitUntilSent();
    s.link.SendEnabled = 0;
    s.report([address = m_addressBox](SessionObserver& o) { o.disconnected(address); });
}

void LinkSession::sendDisconnectFrame()
{
    Session& s = m_session;
    s.command.Command = kLinkCommand;
    s.command.Selector = kDisconnectSelector;
    s.command.PayloadLength = 1;
    s.command.Payload[1] = 0;
    s.sendCommand();
}

void LinkSession::waitUntilSent()
{
    m_tracker.waitUntilFinished(m_tracker.lastFrame(), 500);
}

void LinkSession::applyUnitStatus()
{
    Session& s = m_session;
    const KeyedReply& status = s.reply.KeyedReplies[kStatusKey];
    s.link.LockState = status.Data[3];
    s.link.UnitInfo[0] = status.Data[5];
    s.link.UnitInfo[1] = status.Data[6];
    s.link.UnitInfo[2] = status.Data[7];
    const int model = status.Count == 16 ? status.Data[1] : 0;
    s.link.UnitModel = std::uint8_t(model >= 3 && model <= 11 ? model : 0);
    reportUnitLock();
}

void LinkSession::statusTick()
{
    Session& s = m_session;
    if (s.reply.LastReplyAddress > 0) {
        using Activity = SessionObserver::LineActivity;
        const int address = s.command.Address;
        if (s.link.PendingFrames.load() < 2)
            s.report([address](SessionObserver& o) { o.lineActivity(address, Activity::Finished); });
        else if (s.command.Selector < 200)
            s.report([address](SessionObserver& o) { o.lineActivity(address, Activity::Sending); });
    }
    const bool locked = s.link.LockState > 128;
    if (locked != m_lockSeen) {
        m_lockSeen = locked;
        s.report([locked](SessionObserver& o) { o.lockStateSeen(locked); });
    }
}
