#pragma once
#include "link/FrameTracker.h"

#include <QString>
#include <cstdint>
#include <functional>

class Session;
class PortSettings;

// The operator-facing side of the link: prepares the port, the connect handshake (command 230) with
// the unit at the Connect dialog's address, the settings upload, quick connect, disconnect, the unit
// status reply and the 50 ms link status timer's logic. What happens is reported as facts to the
// session's observers (SessionObserver); nothing here knows a window.
//
// Plain sequential procedures over the Session; every wait is session.pump().wait() and may throw
// ProcedureAborted, so callers enter connect(), quickConnect(), disconnect() and prepareConnect()
// through Session::runProcedure. GUI thread only. Owns no port: the Session's LineTransport is the
// port, PortSettings says where it is.
class LinkSession {
public:
    // The settings upload run once the handshake was answered (ReadUnitSettings of the program
    // memory procedures). Returns whether the settings were read completely and applied. The link
    // decides success itself from KeyedReplies[N].Count (N for the configuration the session has
    // once the upload returned); the result is informational. An upload that refuses the unit
    // throws ProcedureAborted: the connect then ends as an aborted one.
    using SettingsUpload = std::function<bool()>;

    LinkSession(Session& session, PortSettings& ports);

    void setSettingsUpload(SettingsUpload upload) { m_upload = std::move(upload); }

    // The Connect dialog's address box (trackbar4), 1..255, initial 1. The dialog writes it on every
    // change; the lock, unlock and banner procedures read it as "the connect dialog's address".
    int addressBox() const { return m_addressBox; }
    void setAddressBox(int address);

    // Connect (menu/toolbar) steps 1..4: close the port, RefreshTexts, ReopenPort, SendEnabled := 1,
    // LastReplyAddress := 0, and enables the dialog's buttons. Returns false when the port could not
    // be opened: the caller then shows PortSettings::openErrorText() and not the dialog. Reports
    // connectRunning(false) once the port is open.
    bool prepareConnect();

    // The connect procedure (dialog button "Connect"): up to 10 handshake attempts, each followed by
    // the settings upload; success = the last chunk (28 or 100) arrived complete. Ends "ONLINE"
    // (dialog closed) or "OFFLINE" with two disconnect frames 400 ms apart and SendEnabled 0; sending
    // is switched off only once the second frame has left the writer (it would be dropped otherwise).
    // Aborted (ProcedureAborted), it ends as a failed connect before the abort goes on: OFFLINE,
    // LinkConnected 0, the two disconnect frames, SendEnabled 0, progress 0, buttons enabled.
    // A network port that was lost and cannot be opened again at an attempt's reopen ends the
    // attempts there as a failed connect, and observers hear lineUnavailable() after the end:
    // with a host that no longer answers, that is at most about 15 s after the loss.
    bool connect();

    // Handshake without the settings upload (command 230, payload 100, 3 x 100 ms), sent once more
    // when unanswered. Success when the last reply came from the address asked for. Aborted, it
    // ends as an unanswered one.
    bool quickConnect();

    // Disconnect: resets the indicators, menus and program list; when SendEnabled is 1 sends the
    // disconnect frame twice 300 ms apart, and animates the progress for a second if the link was
    // connected. Sending is switched off once the second frame has left the writer. Safe to call in
    // any state. Aborted, it still sends both frames and ends not connected, without the animation.
    void disconnect();

    // Copies KeyedReplies[210] into LockState (data byte 3), UnitInfo (5, 6, 7) and UnitModel (1)
    // and reports the unit's lock.
    void applyUnitStatus();

    // One tick of the 50 ms link status timer: the line's activity once a unit has answered, and
    // the lock state when it changed. Never waits.
    void statusTick();
    // The lock state the status tick last saw.
    bool lockSeen() const { return m_lockSeen; }

    // Number of the last settings chunk: 28 for DeviceModel 3, 100 for 4..11.
    int lastSettingsChunk() const;

private:
    // The end of a connect, of a quick connect and of a disconnect, also when it was aborted.
    void endConnect(bool success);
    void endQuickConnect(bool answered);
    void endDisconnect();
    void sendDisconnectFrame();
    // Waits (1 ms polls, at most 0.5 s) until the last frame sent has left the writer.
    void waitUntilSent();
    void reportConnectRunning(bool running);
    void reportConnection(bool connected);
    void reportUnitLock();

    Session& m_session;
    PortSettings& m_ports;
    SettingsUpload m_upload;
    int m_addressBox = 1;
    bool m_lockSeen = false;
    FrameTracker m_tracker;
};
