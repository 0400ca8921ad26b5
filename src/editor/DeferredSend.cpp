/*
 * Sends the matrix editor's edits to the unit on timer ticks, each marked parameter twice and
 * always with the value stored at the moment of sending. A change handler sets a counter to 2, and
 * the flush timer of the page on screen counts it down, calling MatrixCommands for the channel the
 * counter or the selection names. sendPendingNow empties every counter at once and queues each
 * remaining send as a step mark, which flushSteps drains on its own timer whatever page is shown.
 * The one-second system tick reapplies the page rule and resends the session's command while its
 * reply is still awaited.
 */
#include "editor/DeferredSend.h"

#include "editor/EditorLogging.h"
#include "link/Session.h"
#include "model/DynamicsCommands.h"

#include <QTimer>
#include <algorithm>

namespace {
// Ties a dynamics counter (113..126) to its DynamicsBlock field and to the command code derived
// from that field; the three lookups and sendCompLimit all walk the same table.
struct DynamicsRoute {
    int counter;
    int field;
    std::uint8_t code;
};
// Being constexpr, the code of each route is computed when the table is built, so the table is
// fixed at compile time.
constexpr DynamicsRoute route(int counter, int field)
{
    return DynamicsRoute{counter, field, DynamicsCommandOf(field)};
}

// In flush order: limiter switch first, then the compressor switch, then the rest by counter.
constexpr std::array<DynamicsRoute, 14> kDynamicsRoutes{{
    route(113, DynamicsBlock::LimiterSwitch),
    route(118, DynamicsBlock::CompressorSwitch),
    route(114, DynamicsBlock::LimiterAttack),
    route(115, DynamicsBlock::LimiterRelease),
    route(116, DynamicsBlock::LimiterThreshold),
    route(117, DynamicsBlock::LimiterHold),
    route(119, DynamicsBlock::CompressorAttack),
    route(120, DynamicsBlock::CompressorRelease),
    route(121, DynamicsBlock::CompressorThreshold),
    route(122, DynamicsBlock::CompressorRatio),
    route(123, DynamicsBlock::CompressorBoost),
    route(124, DynamicsBlock::GateAttack),
    route(125, DynamicsBlock::GateRelease),
    route(126, DynamicsBlock::GateThreshold),
}};

// Selection and step channels are clamped before they index the parameter arrays: 0 becomes 1, 20
// becomes 16.
int clampChannel(int channel)
{
    return std::clamp(channel, 1, 16);
}

// Re-entry guard of one flush: a tick that arrives while the same flush waits inside
// SendCommand is skipped.
class TickGuard {
public:
    // m_entered is true only if the flag was clear on entry. The flag is raised either way, but
    // only the guard that raised it lowers it, so a skipped nested tick leaves the outer flush's
    // flag up.
    explicit TickGuard(bool& flag) : m_flag(flag), m_entered(!flag) { m_flag = true; }
    ~TickGuard()
    {
        if (m_entered)
            m_flag = false;
    }
    bool entered() const { return m_entered; }

private:
    bool& m_flag;
    bool m_entered;
};
} // namespace

// Linear search over the 14 routes; a field not in the table gives 0, which sendStep takes as
// nothing to send.
int DeferredSend::dynamicsCounter(int field)
{
    for (const auto& r : kDynamicsRoutes)
        if (r.field == field)
            return r.counter;
    return 0;
}

// -1 for a counter outside 113..126.
int DeferredSend::dynamicsFieldOf(int counter)
{
    for (const auto& r : kDynamicsRoutes)
        if (r.counter == counter)
            return r.field;
    return -1;
}

// 0 for a counter outside 113..126.
std::uint8_t DeferredSend::dynamicsCodeOf(int counter)
{
    for (const auto& r : kDynamicsRoutes)
        if (r.counter == counter)
            return r.code;
    return 0;
}

DeferredSend::DeferredSend(Session& session, Clocking clocking, QObject* parent)
    : QObject(parent), m_session(session), m_commands(session), m_clocking(clocking)
{
    // With Manual clocking no QTimer is created: m_timers stay null, setOn only records m_on, and
    // the caller drives the ticks.
    if (m_clocking == Clocking::Timers) {
        using Tick = void (DeferredSend::*)();
        // Ordered like the FlushTimer values, so timer t gets kIntervalMs[t] and its own flush,
        // e.g. index 3 is FinishPeqTime at 450 ms calling flushPeq.
        const std::array<Tick, kFlushTimers> ticks{&DeferredSend::flushInputs, &DeferredSend::flushMatrix,
                                                   &DeferredSend::flushDelay, &DeferredSend::flushPeq,
                                                   &DeferredSend::flushCompLimit};
        for (int t = 0; t < kFlushTimers; ++t) {
            auto* timer = new QTimer(this);
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(kIntervalMs[std::size_t(t)]);
            connect(timer, &QTimer::timeout, this, ticks[std::size_t(t)]);
            m_timers[std::size_t(t)] = timer;
        }
        m_systemTimer = new QTimer(this);
        m_systemTimer->setInterval(kSystemTickMs);
        connect(m_systemTimer, &QTimer::timeout, this, &DeferredSend::systemTick);
        // Only the system timer starts here; the flush timers start through setOn.
        m_systemTimer->start();
        m_stepTimer = new QTimer(this);
        m_stepTimer->setTimerType(Qt::PreciseTimer);
        m_stepTimer->setInterval(kStepIntervalMs);
        // Left stopped: markStep starts it when a step is queued and flushSteps stops it once the
        // list is empty.
        connect(m_stepTimer, &QTimer::timeout, this, &DeferredSend::flushSteps);
    }
    // As created: only the PEQ flush runs; the first system tick sets the rest by the page rule.
    setOn(FinishPeqTime, true);
}

DeferredSend::~DeferredSend() = default;

ParameterStore& DeferredSend::store()
{
    return m_session.store;
}

bool DeferredSend::editorOnScreen() const
{
    return m_session.editorOnScreen;
}

void DeferredSend::setEditorOnScreen(bool onScreen)
{
    m_session.editorOnScreen = onScreen;
}

// A mark resets the count to 2 even if 1 was left, so a value changed between its two sends is
// still sent twice after the latest change. Index 0 and anything above 126 are dropped.
void DeferredSend::mark(int counter)
{
    if (counter >= 1 && counter <= kCounters)
        m_counters[std::size_t(counter)] = 2;
}

DirtyCounter DeferredSend::counter(int index) const
{
    // An out-of-range index reads as 0, like an unmarked counter.
    if (index < 1 || index > kCounters)
        return 0;
    return m_counters[std::size_t(index)];
}

void DeferredSend::ClearDirtyCounters()
{
    m_counters.fill(0);
}

bool DeferredSend::anyPending() const
{
    // Checks only slots 0..126, slot 0 staying 0; the three dialog counters and the step marks are
    // not counted.
    return std::any_of(m_counters.begin(), m_counters.end(), [](DirtyCounter c) { return c != 0; });
}

void DeferredSend::resetReplyWatch()
{
    // These are the two fields systemTick tests before repeating a command.
    m_session.reply.AwaitingReply = 0;
    m_session.reply.ReplySeen = 0;
}

void DeferredSend::setOn(FlushTimer timer, bool on)
{
    m_on[std::size_t(timer)] = on;
    // Null under Manual clocking; m_on has been recorded already.
    QTimer* t = m_timers[std::size_t(timer)];
    if (!t)
        return;
    // An active timer keeps its phase: restarting it every second would shift its ticks.
    if (on && !t->isActive())
        t->start();
    else if (!on && t->isActive())
        t->stop();
}

void DeferredSend::applyPageRule()
{
    // All five stay off while the editor is hidden or another page is shown, which also undoes the
    // constructor's PEQ setting at the first system tick.
    bool in = false, matrix = false, delay = false, peq = false, comp = false;
    if (m_session.editorOnScreen) {
        switch (m_selection.pageShown) {
        case EditorSelection::InputGainPage:
        case EditorSelection::OutputGainPage: in = true; break;
        case EditorSelection::MatrixPage: matrix = true; break;
        case EditorSelection::XoverPage:
            // The XOVER page carries the shown output's gain, mute and polarity as well.
            in = true;
            peq = true;
            break;
        case EditorSelection::DelayPage: delay = true; break;
        case EditorSelection::CompLimitPage: comp = true; break;
        default: break;
        }
    }
    setOn(FinishInTime, in);
    setOn(FinishMatrixTime, matrix);
    setOn(FinishDelayTime, delay);
    setOn(FinishPeqTime, peq);
    setOn(FinishCompLimitTime, comp);
}

void DeferredSend::systemTick()
{
    applyPageRule();
    // Only a command whose frame has finished on the line (settling time included, in which a
    // unit answers) counts as unanswered; a frame still queued or being written is not repeated.
    const ReplyRecord& reply = m_session.reply;
    // For example AwaitingReply equal to kSet, ReplySeen still kReplyPending and zero frames
    // pending on the link give a resend; the check repeats each second for as long as all three
    // hold.
    if (reply.AwaitingReply == kSet && reply.ReplySeen == ReplyRecord::kReplyPending &&
        m_session.link.PendingFrames.load() <= 0) {
        qCDebug(lcEditor) << "repeating unanswered command" << m_session.command.Command << "for channel"
                          << m_session.command.Channel;
        m_session.sendCommand();
    }
}

bool DeferredSend::takeTick(DirtyCounter& counter, bool now, DirtyCounter& owed)
{
    // Cleared first, so a call that sends nothing never leaves the previous parameter's owed count
    // behind.
    owed = 0;
    if (counter == 0)
        return false;
    // With counter 2 a timer tick gives 1 and a send, the next gives 0 and a send, the third
    // nothing. With now, 2 gives owed 1 and counter 0, while 1 gives owed 0.
    if (now) {
        owed = DirtyCounter(counter - 1);
        counter = 0;
    } else {
        --counter;
    }
    return true;
}

void DeferredSend::sendTaken(DirtyCounter owed, StepSend step)
{
    // owed is nonzero only on the now path, so plain timer ticks never queue steps.
    if (owed > 0)
        markStep(step, owed);
}

void DeferredSend::sendInputs(bool now)
{
    using S = StepSend;
    const MatrixParameters& p = m_session.store.params;
    DirtyCounter owed = 0;
    // All input gains, then output gains, then polarities, so one tick may send up to 48 commands.
    for (int i = 1; i <= 16; ++i) {
        if (takeTick(m_counters[std::size_t(inputGainCounter(i))], now, owed)) {
            m_commands.SendInputGain(i, p.inputGain[std::size_t(i)]);
            sendTaken(owed, S{S::InputGain, std::uint8_t(i), 0});
        }
    }
    for (int o = 1; o <= 16; ++o) {
        if (takeTick(m_counters[std::size_t(outputGainCounter(o))], now, owed)) {
            m_commands.SendOutputGain(o, p.outputGain[std::size_t(o)]);
            sendTaken(owed, S{S::OutputGain, std::uint8_t(o), 0});
        }
    }
    for (int o = 1; o <= 16; ++o) {
        if (takeTick(m_counters[std::size_t(polarityCounter(o))], now, owed)) {
            m_commands.SendPolarity(o, p.polarity[std::size_t(o)]);
            sendTaken(owed, S{S::Polarity, std::uint8_t(o), 0});
        }
    }
}

void DeferredSend::sendMatrix(bool now)
{
    const MatrixParameters& p = m_session.store.params;
    DirtyCounter owed = 0;
    for (int i = 1; i <= 16; ++i) {
        if (takeTick(m_counters[std::size_t(crosspointCounter(i))], now, owed)) {
            // Read the shown output at every send: a tab switch during a courtesy wait is honoured.
            const int output = clampChannel(m_selection.matrixOutput);
            // The counter names only the input; the output comes from the selection at send time,
            // not from when the mark was made.
            m_commands.SendCrosspoint(output, i, p.crosspoint[std::size_t(output)][std::size_t(i)]);
            sendTaken(owed, StepSend{StepSend::Crosspoint, std::uint8_t(output), std::uint8_t(i)});
        }
    }
}

void DeferredSend::sendDelays(bool now)
{
    const MatrixParameters& p = m_session.store.params;
    DirtyCounter owed = 0;
    for (int o = 1; o <= 16; ++o) {
        if (takeTick(m_counters[std::size_t(delayCounter(o))], now, owed)) {
            m_commands.SendDelay(o, p.delay[std::size_t(o)]);
            sendTaken(owed, StepSend{StepSend::Delay, std::uint8_t(o), 0});
        }
    }
}

void DeferredSend::sendPeq(bool now)
{
    const MatrixParameters& p = m_session.store.params;
    // Crossover and PEQ sends always address the PEQ page's selected output.
    const int output = clampChannel(m_selection.peqOutput);
    const auto channel = std::uint8_t(output);
    const CrossoverSettings& x = p.crossover[std::size_t(output)];
    DirtyCounter owed = 0;
    if (takeTick(m_highPassCounter, now, owed)) {
        m_commands.SendHighPass(output, x.highPassFrequency, x.highPassType);
        sendTaken(owed, StepSend{StepSend::HighPass, channel, 0});
    }
    if (takeTick(m_lowPassCounter, now, owed)) {
        m_commands.SendLowPass(output, x.lowPassFrequency, x.lowPassType);
        sendTaken(owed, StepSend{StepSend::LowPass, channel, 0});
    }
    // The send above comes first, so with the dialog closed a fresh mark of 2 gets one timer send
    // and is then zeroed.
    if (!m_selection.crossoverDialogOnScreen)
        clearCrossoverCounters();
    if (takeTick(m_peqBandCounter, now, owed)) {
        // The band comes from the selection at send time, clamped to 1..5.
        const int band = std::clamp(m_selection.currentBand, 1, 5);
        m_commands.SendPeqBand(output, p.peq[std::size_t(output)][std::size_t(band)]);
        sendTaken(owed, StepSend{StepSend::PeqBand, channel, std::uint8_t(band)});
    }
    // Same as the crossover counters: one timer send, then cleared, while the band dialog is
    // hidden.
    if (!m_selection.peqBandDialogOnScreen)
        clearPeqBandCounter();
}

void DeferredSend::sendCompLimit(bool now)
{
    const MatrixParameters& p = m_session.store.params;
    const int channel = clampChannel(m_selection.dynamicsChannel);
    DirtyCounter owed = 0;
    // Table order: the limiter switch, the compressor switch, then the remaining counters in
    // ascending order.
    for (const auto& r : kDynamicsRoutes) {
        if (takeTick(m_counters[std::size_t(r.counter)], now, owed)) {
            m_commands.SendDynamicsByte(channel, r.code, p.dynamics[std::size_t(channel)][r.field]);
            sendTaken(owed, StepSend{StepSend::Dynamics, std::uint8_t(channel), std::uint8_t(r.field)});
        }
    }
}

void DeferredSend::flushInputs()
{
    // Each flush has its own flag, so a tick of another timer can still run while this one's send
    // is in progress.
    TickGuard guard(m_inTick[FinishInTime]);
    if (guard.entered())
        sendInputs(false);
}

void DeferredSend::flushMatrix()
{
    TickGuard guard(m_inTick[FinishMatrixTime]);
    if (guard.entered())
        sendMatrix(false);
}

void DeferredSend::flushDelay()
{
    TickGuard guard(m_inTick[FinishDelayTime]);
    if (guard.entered())
        sendDelays(false);
}

void DeferredSend::flushPeq()
{
    TickGuard guard(m_inTick[FinishPeqTime]);
    if (guard.entered())
        sendPeq(false);
}

void DeferredSend::flushCompLimit()
{
    TickGuard guard(m_inTick[FinishCompLimitTime]);
    if (guard.entered())
        sendCompLimit(false);
}

// Inputs, matrix, delays, PEQ, then dynamics; runs whatever m_on and the guard flags say, sends
// each mark once and queues its leftover send as a step.
void DeferredSend::sendPendingNow()
{
    sendInputs(true);
    sendMatrix(true);
    sendDelays(true);
    sendPeq(true);
    sendCompLimit(true);
}

void DeferredSend::markStep(StepSend send, DirtyCounter sends)
{
    // A zero count adds nothing and does not start the timer.
    if (sends == 0)
        return;
    // Duplicates merge: an existing 1 marked with 2 becomes 2, while an existing 2 marked with 1
    // stays 2.
    const auto it = std::find_if(m_steps.begin(), m_steps.end(), [&](const auto& s) { return s.first == send; });
    if (it != m_steps.end())
        it->second = std::max(it->second, sends);
    else
        m_steps.emplace_back(send, sends);
    if (m_stepTimer && !m_stepTimer->isActive())
        m_stepTimer->start();
}

DirtyCounter DeferredSend::stepCounter(StepSend send) const
{
    const auto it = std::find_if(m_steps.begin(), m_steps.end(), [&](const auto& s) { return s.first == send; });
    // 0 for a step that is not marked.
    return it == m_steps.end() ? 0 : it->second;
}

void DeferredSend::flushSteps()
{
    TickGuard guard(m_inStepTick);
    if (!guard.entered())
        return;
    // A procedure (a transfer, a search, a connect) owns the line while it runs: its polls would
    // take an edit's answer for their own. The marks wait for its end.
    if (m_session.procedureRunning())
        return;
    // By index: a send's courtesy wait may let another undo mark more steps meanwhile.
    for (std::size_t k = 0; k < m_steps.size(); ++k) {
        if (m_steps[k].second == 0)
            continue;
        // The count drops before the send, so a step marked again during its own send keeps the
        // larger of the two counts.
        --m_steps[k].second;
        sendStep(m_steps[k].first);
    }
    // Emptied entries are erased after the pass, not inside it, so indices stay valid while sends
    // run; steps appended during the pass are reached in it because the size is re-read.
    std::erase_if(m_steps, [](const auto& s) { return s.second == 0; });
    if (m_steps.empty() && m_stepTimer)
        m_stepTimer->stop();
}

void DeferredSend::sendStep(StepSend send)
{
    const MatrixParameters& p = m_session.store.params;
    // Every kind reads the value stored at this tick, not the one stored at marking.
    const int c = clampChannel(send.channel);
    const std::size_t ch = std::size_t(c);
    switch (send.kind) {
    case StepSend::InputGain: m_commands.SendInputGain(c, p.inputGain[ch]); break;
    case StepSend::OutputGain: m_commands.SendOutputGain(c, p.outputGain[ch]); break;
    case StepSend::Polarity: m_commands.SendPolarity(c, p.polarity[ch]); break;
    case StepSend::Delay: m_commands.SendDelay(c, p.delay[ch]); break;
    case StepSend::Crosspoint: {
        const int input = clampChannel(send.index);
        m_commands.SendCrosspoint(c, input, p.crosspoint[ch][std::size_t(input)]);
        break;
    }
    case StepSend::HighPass:
        m_commands.SendHighPass(c, p.crossover[ch].highPassFrequency, p.crossover[ch].highPassType);
        break;
    case StepSend::LowPass:
        m_commands.SendLowPass(c, p.crossover[ch].lowPassFrequency, p.crossover[ch].lowPassType);
        break;
    case StepSend::PeqBand: {
        const int band = std::clamp(int(send.index), 1, 5);
        PeqBand value = p.peq[ch][std::size_t(band)];
        value.band = std::uint8_t(band); // the band number inside the frame picks the band
        m_commands.SendPeqBand(c, value);
        break;
    }
    case StepSend::Dynamics: {
        // index holds the DynamicsBlock field; it is mapped back to its counter to find the
        // command code, and a field outside the table sends nothing.
        const int counter = dynamicsCounter(send.index);
        if (counter != 0)
            m_commands.SendDynamicsByte(c, dynamicsCodeOf(counter), p.dynamics[ch][send.index]);
        break;
    }
    }
    // An undo or a take from the main window goes out with the editor hidden: its answer is
    // awaited (and the command repeated) all the same.
    m_session.reply.AwaitingReply = kSet;
}
