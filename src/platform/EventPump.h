#pragma once
#include <cstdint>
#include <exception>

// Thrown by EventPump::wait() once an abort was requested (the main window closes, SIGTERM):
// a running procedure ends at its next wait. Procedures are entered through Session::runProcedure,
// which catches it; it must never cross a Qt event handler.
struct ProcedureAborted : std::exception {
    const char* what() const noexcept override { return "procedure aborted"; }
};

// PumpWait and friends. All calls are made on the GUI thread.
class EventPump {
public:
    virtual ~EventPump() = default;

    // Returns after at least `ms` milliseconds while timers, input and serial receive events run.
    // Throws ProcedureAborted when an abort has been requested (unless an AbortDeferral lives).
    void wait(int ms)
    {
        if (aborting())
            throw ProcedureAborted();
        waitFor(ms);
        if (aborting())
            throw ProcedureAborted();
    }
    // The same wait, but an abort request only shortens it; used where no procedure can unwind
    // (inside SendCommand, which timers call).
    void waitNoThrow(int ms)
    {
        if (!aborting())
            waitFor(ms);
    }

    // While one lives, waits run in full although an abort was requested: an aborted procedure
    // uses it for its own short, bounded ending (a connect ends as a failed one, telling the unit
    // that the link is closed), so that the link is left in a consistent state. The abort request
    // stays and takes effect once the last deferral ends.
    class AbortDeferral {
    public:
        explicit AbortDeferral(EventPump& pump) : m_pump(pump) { ++m_pump.m_deferrals; }
        ~AbortDeferral() { --m_pump.m_deferrals; }
        AbortDeferral(const AbortDeferral&) = delete;
        AbortDeferral& operator=(const AbortDeferral&) = delete;

    private:
        EventPump& m_pump;
    };
    // "Let pending GUI events run" once.
    virtual void processEvents() = 0;
    // Milliseconds on this pump's clock (the monotonic clock, or a test's virtual clock).
    virtual std::int64_t nowMs() const = 0;

    void requestAbort() { m_abort = true; }
    void clearAbort() { m_abort = false; }
    bool abortRequested() const { return m_abort; }

protected:
    virtual void waitFor(int ms) = 0;
    // An abort request that waits must honour now (none while an AbortDeferral lives).
    bool aborting() const { return m_abort && m_deferrals == 0; }

private:
    bool m_abort = false;
    int m_deferrals = 0;
};
