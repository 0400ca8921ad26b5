#pragma once

// What the link reports, as facts about the link and the unit. The designer's windows map them to
// their labels, menus and pictures; the command-line tool maps them to its output; tests record
// them. Every call is made on the GUI thread; the defaults ignore it.
class SessionObserver {
public:
    // Line activity with a unit that has answered, as the 50 ms link status tick sees it.
    enum class LineActivity {
        Finished, // no more than one frame still on its way
        Sending,  // frames queued behind the one being written (an edit or a transfer)
    };

    virtual ~SessionObserver() = default;
    // Progress of the procedure running, 0..100; back to 0 when it ends or is aborted.
    virtual void progressChanged(int /*percent*/) {}
    // A frame for the unit at `address` went to the line and its reply is awaited.
    virtual void frameSent(int /*address*/) {}
    // One attempt of a connect: the handshake to `address` is out and its reply awaited.
    virtual void handshakeTried(int /*address*/) {}
    // Reported on every status tick once a unit has answered.
    virtual void lineActivity(int /*address*/, LineActivity /*activity*/) {}
    // A connect or quick connect ended: connected to the unit, or not.
    virtual void connectionChanged(bool /*connected*/) {}
    // A connect ended early because its network port was lost on the way and could not be opened
    // again; the line's openAdvice() says why (the host does not answer, refuses, ...). Told
    // after the connect's end, once nothing of it is left to run.
    virtual void lineUnavailable() {}
    // A connect is running its attempts (true), or the link is ready for one (false).
    virtual void connectRunning(bool /*running*/) {}
    // A disconnect began: the unit's programs and lock state are no longer known.
    virtual void disconnectStarted() {}
    // The disconnect from the unit at `address` ended.
    virtual void disconnected(int /*address*/) {}
    // The unit's front-panel lock as the link now knows it: from the unit's status reply, after a
    // lock or an unlock, or forgotten by a disconnect.
    virtual void unitLockChanged(bool /*locked*/) {}
    // The status tick found the lock state changed since it last looked (also when it changed
    // without a report above, as when a failed connect forgets it).
    virtual void lockStateSeen(bool /*locked*/) {}
    // The windows are to refresh their texts (a connect is prepared, a disconnect, a search);
    // `online` is whether the link counts as online.
    virtual void refreshTexts(bool /*online*/) {}
};
