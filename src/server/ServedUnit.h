#pragma once
#include "editor/DeferredSend.h"
#include "editor/MatrixEdits.h"
#include "link/LinkSession.h"
#include "link/PortSettings.h"
#include "link/Session.h"
#include "model/MatrixImage.h"
#include "programs/ProgramMemory.h"

#include <QJsonObject>
#include <QObject>
#include <array>
#include <memory>

class UnitLine;

// One unit the server serves, with the designer's own pieces for it: a Session on the unit's
// UnitLine, the link session (connect, disconnect, status), the program memory procedures, and
// the edit path of the matrix editor (MatrixEdits and DeferredSend) so that a change from any
// client reaches the line exactly as the same change made in the designer would.
//
// The deferred send runs without its own timers: the unit flushes its step sends whenever none
// of its frames is waiting for the line, so a value that changes faster than the line can carry
// it replaces the older one before it goes out (the newest value wins) and the unit never has
// more than one frame per parameter in front of the line.
//
// Holds the running image as the unit has it: read at every connect, updated with every change
// sent. GUI thread only; the procedures wait with the session's pump.
class ServedUnit : public QObject {
    Q_OBJECT
public:
    enum class State { Connecting, Online, Offline };

    ServedUnit(EventPump& pump, UnitLine& line, int address, int modelCode, QObject* parent = nullptr);
    ~ServedUnit() override;

    int address() const { return m_address; }
    Session& session() { return m_session; }
    LinkSession& link() { return *m_link; }
    ProgramMemory& memory() { return *m_memory; }
    MatrixEdits& edits() { return *m_edits; }
    DeferredSend& deferred() { return *m_deferred; }
    UnitLine& line() { return m_line; }
    const DeviceModel& model() const { return m_session.store.model; }

    State state() const { return m_state; }
    void setState(State state) { m_state = state; }
    bool online() const { return m_state == State::Online; }
    bool locked() const { return m_session.link.LockState > 128; }

    // The running settings as the unit has them, and as JSON (tolvan16ctl show's schema).
    const MatrixImage& image() const { return m_image; }
    QJsonObject settingsJson() const;
    // The image the last connect read becomes the running image.
    void takeImageFromConnect();

    // Stores and sends `changes` (checked, codes in range) through the edit path; the running
    // image follows at once.
    void applyChanges(const ParameterChanges& changes);
    // Sends what is marked if none of the unit's frames waits for the line.
    void flush();
    bool flushing() const { return m_flushing; }
    // Drops marks not yet sent (the unit went offline; its settings are read anew).
    void dropPendingSends();

    // The unit's status with the quick connect's handshake: one frame, answered within 300 ms of
    // being written. Updates the lock state. Waits; not a procedure (edits go on meanwhile).
    bool readStatus();

    // Program names as last read: [1..16], answered / in use / name bytes.
    std::array<ProgramNameResult, 17>& programs() { return m_programs; }
    bool programsKnown() const { return m_programsKnown; }
    void setProgramsKnown(bool known) { m_programsKnown = known; }

    // Consecutive status reads without an answer, and the wait before the next connect attempt.
    int misses = 0;
    int backoffSeconds = 0;
    qint64 nextAttemptMs = 0;
    qint64 nextStatusMs = 0;
    // A program transfer (recall, store, backup, lock) is queued or running.
    int transfers = 0;
    // The program last recalled through the server; 0 until one is.
    int lastProgram = 0;

private:
    int m_address;
    UnitLine& m_line;
    Session m_session;
    PortSettings m_ports;
    std::unique_ptr<LinkSession> m_link;
    std::unique_ptr<ProgramMemory> m_memory;
    std::unique_ptr<DeferredSend> m_deferred;
    std::unique_ptr<MatrixEdits> m_edits;
    State m_state = State::Connecting;
    MatrixImage m_image{};
    std::array<ProgramNameResult, 17> m_programs{};
    bool m_programsKnown = false;
    bool m_flushing = false;
};
