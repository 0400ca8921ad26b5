#include "link/Session.h"

#include "link/FrameCodec.h"
#include "link/LinkLogging.h"

#include <algorithm>

Session::Session(EventPump& pump, const LineFactory& makeLine, QObject* parent)
    : QObject(parent), m_pump(pump), m_ownedLine(makeLine(link)), m_line(*m_ownedLine), m_parser(reply)
{
    connect(&m_line, &LineTransport::bytesReceived, this, &Session::onBytesReceived);
}

Session::Session(EventPump& pump, LineTransport& line, QObject* parent)
    : QObject(parent), m_pump(pump), m_line(line), m_parser(reply)
{
    connect(&m_line, &LineTransport::bytesReceived, this, &Session::onBytesReceived);
}

Session::~Session()
{
    // The owned line may still deliver bytes while it drains; the parser must not see them.
    if (m_ownedLine)
        disconnect(m_ownedLine.get(), nullptr, this, nullptr);
    m_ownedLine.reset();
}

void Session::sendCommand()
{
    // Snapshot first: the frame carries the command as it stood when the sender called.
    const CommandRecord snapshot = command;

    if (snapshot.Command >= 2 && snapshot.Command <= 195)
        link.SettingsModified = kSet;
    const bool allowed = (link.SendEnabled.load() == 1 && link.LinkConnected == kSet) || snapshot.Command > 201;
    if (!allowed) {
        qCDebug(lcLink) << "command" << snapshot.Command << "not sent: the link is not connected";
        return;
    }
    if (link.PendingFrames.load() > 0)
        m_pump.waitNoThrow(10);

    report([address = int(snapshot.Address)](SessionObserver& o) { o.frameSent(address); });
    const QByteArray frame = FrameCodec::layout(snapshot);
    link.PendingFrames.fetch_add(1);
    reply.LastReplyAddress = 0;
    m_line.submit(frame);
    emit frameSubmitted(frame);
    reply.ReplySeen = ReplyRecord::kReplyPending;
    if (editorOnScreen && snapshot.Command < 200)
        reply.AwaitingReply = kSet;
}

bool Session::runProcedure(const std::function<void()>& procedure)
{
    ++m_procedureDepth;
    bool completed = true;
    try {
        procedure();
    } catch (const ProcedureAborted&) {
        completed = false;
        // Whatever the procedure was showing on the gauge stopped with it.
        setProgress(0);
    }
    if (--m_procedureDepth == 0)
        m_pump.clearAbort();
    return completed;
}

void Session::setProgress(int value)
{
    report([value](SessionObserver& o) { o.progressChanged(value); });
}

void Session::report(const std::function<void(SessionObserver&)>& fact)
{
    // An observer may go away while it is told (a window closed by the fact): tell a copy.
    const std::vector<SessionObserver*> observers = m_observers;
    for (auto* o : observers)
        if (std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end())
            fact(*o);
}

void Session::refreshTexts()
{
    const bool online = link.OnlineIndicator == kSet;
    report([online](SessionObserver& o) { o.refreshTexts(online); });
}

void Session::addObserver(SessionObserver* observer)
{
    m_observers.push_back(observer);
}

void Session::removeObserver(SessionObserver* observer)
{
    std::erase(m_observers, observer);
}

void Session::onBytesReceived(const QByteArray& bytes)
{
    m_parser.parse(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
}

void Session::clearReceiveBuffer()
{
    // Chunks are parsed as they arrive; nothing waits in a buffer between reads.
}

void Session::clearAtStart()
{
    reply.ReplyHeader.fill(0);
    link.LockState = 0;
    command.Command = 0;
    command.Selector = 0;
    link.PendingFrames = 0;
    link.SettingsModified = 0;
    link.SendEnabled = 0;
}
