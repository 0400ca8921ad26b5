#pragma once
#include "editor/EditorSelection.h"
#include "editor/MatrixCommands.h"

#include <QObject>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class QTimer;
class Session;
struct ParameterStore;

// One mark of the deferred send: 2 after a change, counted down once per tick of its flush timer,
// the parameter is sent on each of the two ticks with the value stored at that tick.
using DirtyCounter = std::uint8_t;

// Deferred and repeated sending of the matrix editor's edits.
//
// A change handler stores the new value in MatrixParameters and marks the parameter's counter;
// the flush timer of the page on screen then sends each marked parameter on its next two ticks,
// always reading the value from MatrixParameters and addressing the channel the counter belongs
// to. The one-second system tick switches the flush timers by the page shown (all off while the
// editor is hidden) and repeats the last command while no reply to it has arrived.
//
// Counters 1..126: 1..16 input gain, 17..32 crosspoint of input i - 16 into the output shown on the
// Matrix page, 33..48 polarity, 65..80 output gain, 97..112 delay, 113..126 the dynamics bytes of
// the Comp/Limit channel (49..64 and 81..96 are unused). Three more counters belong to the PEQ band
// and crossover dialogs and are flushed by the PEQ timer.
//
// GUI thread only. A flush calls SendCommand, whose courtesy wait runs the event loop; a tick of
// the same timer arriving during that wait is skipped, so one tick never nests in another.
class DeferredSend : public QObject {
    Q_OBJECT
public:
    enum FlushTimer : int {
        FinishInTime = 0,    // 300 ms: input gain, output gain, polarity
        FinishMatrixTime,    // 300 ms: crosspoints of the shown output
        FinishDelayTime,     // 350 ms: delays
        FinishPeqTime,       // 450 ms: the crossover and PEQ band dialog counters
        FinishCompLimitTime, // 300 ms: dynamics bytes of the Comp/Limit channel
    };
    static constexpr int kFlushTimers = 5;
    static constexpr std::array<int, kFlushTimers> kIntervalMs{300, 300, 350, 450, 300};
    static constexpr int kSystemTickMs = 1000;

    static constexpr int kCounters = 126;
    static constexpr int kFirstDynamicsCounter = 113;
    static constexpr int inputGainCounter(int input) { return input; }
    static constexpr int crosspointCounter(int input) { return 16 + input; }
    static constexpr int polarityCounter(int output) { return 32 + output; }
    static constexpr int outputGainCounter(int output) { return 64 + output; }
    static constexpr int delayCounter(int output) { return 96 + output; }
    // Counter 113..126 of a DynamicsBlock field (DynamicsBlock::Field).
    static int dynamicsCounter(int field);
    // DynamicsBlock field and command code of counter 113..126.
    static int dynamicsFieldOf(int counter);
    static std::uint8_t dynamicsCodeOf(int counter);

    // Timers: real QTimers on the GUI thread; Manual keeps the same on/off state but leaves the
    // ticks to the caller (virtual-clock harnesses drive them with the tick functions below).
    enum class Clocking { Timers, Manual };

    explicit DeferredSend(Session& session, Clocking clocking = Clocking::Timers, QObject* parent = nullptr);
    ~DeferredSend() override;

    Session& session() { return m_session; }
    // The parameters the editor edits (the session's store).
    ParameterStore& store();
    // True while the editor window is on screen: the page rule runs the flush timers only then,
    // and the link arms its reply watch for edits only then.
    bool editorOnScreen() const;
    void setEditorOnScreen(bool onScreen);

    EditorSelection& selection() { return m_selection; }
    const EditorSelection& selection() const { return m_selection; }
    MatrixCommands& commands() { return m_commands; }

    // Mark: counter := 2 (again 2 if it had not run out). Indices outside 1..126 are ignored.
    void mark(int counter);
    DirtyCounter counter(int index) const;
    // Counters 1..126 := 0. The dialog counters are left alone.
    void ClearDirtyCounters();
    bool anyPending() const;

    // The dialog counters flushed by the PEQ timer.
    void markPeqBand() { m_peqBandCounter = 2; }
    void markHighPass() { m_highPassCounter = 2; }
    void markLowPass() { m_lowPassCounter = 2; }
    DirtyCounter peqBandCounter() const { return m_peqBandCounter; }
    DirtyCounter highPassCounter() const { return m_highPassCounter; }
    DirtyCounter lowPassCounter() const { return m_lowPassCounter; }
    void clearPeqBandCounter() { m_peqBandCounter = 0; }
    void clearCrossoverCounters() { m_highPassCounter = m_lowPassCounter = 0; }

    // Sends every parameter still marked now, in flush order and for the channel its counter
    // belongs to, and zeroes its counter (the dialog counters too). What the counter still owed
    // after this send (a fresh mark's second send) is handed to the step sends, which name the
    // parameter and channel themselves and run also with the editor hidden: every edit still goes
    // out twice. Called before anything that would otherwise drop pending marks or stop their timer
    // (a page load, a channel switch, closing the editor or a dialog), while sending is still
    // allowed, so that a value already stored is never left unsent nor sent only once.
    void sendPendingNow();

    // Showing the editor: AwaitingReply and ReplySeen := 0.
    void resetReplyWatch();

    bool isOn(FlushTimer timer) const { return m_on[std::size_t(timer)]; }

    // Sends of undone, redone and taken values. Each names its parameter and channel itself, so
    // it goes out whatever page and channel are shown, and even while the editor is hidden: marked
    // with 2 and sent on the next two ticks of its own 300 ms timer with the value stored at that
    // tick, as the page counters are; no tick sends while a procedure runs. The one-second tick
    // repeats an unanswered one, also with the editor hidden. Page loads neither send nor clear
    // these marks.
    struct StepSend {
        enum Kind : std::uint8_t {
            InputGain,
            OutputGain,
            Polarity,
            Delay,
            Crosspoint,
            HighPass,
            LowPass,
            PeqBand,
            Dynamics
        };
        Kind kind = InputGain;
        std::uint8_t channel = 1; // the output, or the input of InputGain
        std::uint8_t index = 0;   // input of a crosspoint, band 1..5, DynamicsBlock::Field
        bool operator==(const StepSend&) const = default;
    };
    static constexpr int kStepIntervalMs = 300;
    // Marks `send` for `sends` ticks (a mark already there keeps the larger count).
    void markStep(StepSend send, DirtyCounter sends = 2);
    DirtyCounter stepCounter(StepSend send) const;
    bool stepsPending() const { return !m_steps.empty(); }
    // Drops every step mark unsent (the parameters were replaced as a whole).
    void clearStepMarks() { m_steps.clear(); }
    // The tick of the step timer.
    void flushSteps();

    // The ticks, as the timers call them.
    void flushInputs();
    void flushMatrix();
    void flushDelay();
    void flushPeq();
    void flushCompLimit();
    // Page rule, then the resend of an unanswered command: the command record is sent again while
    // AwaitingReply is 100 and ReplySeen is still 50 once the line has finished every frame.
    void systemTick();

private:
    void setOn(FlushTimer timer, bool on);
    void applyPageRule();
    // Decrements the counter when it is not 0; true when the parameter is to be sent now. With
    // `now` (sendPendingNow) the counter is zeroed and `owed` receives the sends it still held
    // after this one.
    static bool takeTick(DirtyCounter& counter, bool now, DirtyCounter& owed);
    // Sends what takeTick allowed and hands what is still owed to the step sends.
    void sendTaken(DirtyCounter owed, StepSend step);
    void sendInputs(bool now);
    void sendMatrix(bool now);
    void sendDelays(bool now);
    void sendPeq(bool now);
    void sendCompLimit(bool now);
    void sendStep(StepSend send);

    Session& m_session;
    MatrixCommands m_commands;
    EditorSelection m_selection;
    Clocking m_clocking;
    std::array<DirtyCounter, kCounters + 1> m_counters{}; // [0] unused
    DirtyCounter m_peqBandCounter = 0;
    DirtyCounter m_highPassCounter = 0;
    DirtyCounter m_lowPassCounter = 0;
    std::array<bool, kFlushTimers> m_on{};
    std::array<bool, kFlushTimers> m_inTick{};
    std::array<QTimer*, kFlushTimers> m_timers{};
    QTimer* m_systemTimer = nullptr;
    std::vector<std::pair<StepSend, DirtyCounter>> m_steps; // in marking order
    bool m_inStepTick = false;
    QTimer* m_stepTimer = nullptr;
};
