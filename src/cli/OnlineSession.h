#pragma once
#include "cli/CliOptions.h"
#include "cli/CliTrace.h"
#include "cli/LinkReport.h"
#include "cli/ProgressBar.h"
#include "link/LinkSession.h"
#include "link/PortSettings.h"
#include "link/Session.h"
#include "platform/QtEventPump.h"
#include "platform/TerminationSignal.h"
#include "programs/ProgramMemory.h"

#include <QFile>
#include <QString>
#include <QTextStream>
#include <functional>
#include <memory>

// Everything an online command of tolvan16ctl needs, wired as the designer's main window wires
// it: the real PumpWait, a Session on the paced writer, the port settings, the link session whose
// settings upload is the program memory's ReadUnitSettings, and a progress bar on stderr.
// SIGTERM / SIGINT end the running procedure at its next wait, the progress stops where it was;
// the command still disconnects.
// Lives on the main thread of the QCoreApplication.
class LineTrace;

class OnlineSession {
public:
    // The trace of every session from now on (the file is appended to; main() creates it).
    static void setTrace(const TraceOptions& trace);

    // `modelCode`: the configuration --model named, or 0 for the unit's own (see adoptUnitModel).
    OnlineSession(QTextStream& err, int address, int modelCode);
    ~OnlineSession();

    Session& session() { return *m_session; }
    LinkSession& link() { return *m_link; }
    ProgramMemory& memory() { return *m_memory; }
    PortSettings& ports() { return m_ports; }
    ProgressBar& progress() { return m_progress; }
    // The link's facts so far, for the command's messages.
    const LinkReport& report() const { return m_report; }

    // --port: empty = the stored port (COM number, device path or network port); "COM"n = that
    // number through the COM table and overrides; tcp://HOST:PORT = a network port for this run;
    // anything else = a device path for this run. False with `error` set when "COM"n maps to no
    // device or a network port is malformed. Where it was given is named in the port's messages.
    bool selectPort(const PortChoice& port, QString& error);

    // Runs `procedure` as the designer runs one (Session::runProcedure). False when it was ended
    // by a termination signal.
    bool run(const std::function<void()>& procedure);
    bool interrupted() const { return m_interrupted; }
    // The signal that interrupted a command of this run (SIGINT, SIGTERM), 0 when none did.
    static int interruptedBy();

    // Connect's preparation (close, reopen the port, sending on). False when the port does not
    // open; `error` is then the port error box's text.
    bool openPort(QString& error);
    // The port error after a failed open, in one line: the port that could not be opened and
    // where it was chosen (--port, TOLVAN16_PORT, COM Setup), why it did not open (it does not
    // exist, is busy, is not a serial device, permission denied) and how to choose another.
    QString portErrorText();
    // Quick connect to the address; false when the unit did not answer.
    bool quickConnect();
    // Disconnect, as the designer does when it closes; also when a procedure was interrupted.
    void disconnect();
    // Once the unit answered: the configuration it says it is becomes the session's, so that
    // every image is read and written at its size. False with modelError() set when --model named
    // another one (nothing is written then). A unit that says nothing keeps --model, or 16x16.
    // Waits: run it inside run(). A connect's settings upload does this first.
    bool adoptUnitModel();
    const QString& modelError() const { return m_modelError; }

    // One command's run against the unit at `address`: the port chosen and opened, with `quick`
    // a quick connect that must be answered, then `body`, then the closing Disconnect. Returns
    // the body's status; 2 for a bad --port, 1 when the port does not open, the unit does not
    // answer or a signal interrupted the run (each said in one line on err).
    // With `quick`, the unit's configuration is taken (adoptUnitModel) before the body runs; a
    // --model that disagrees with it ends the run with 2.
    static int runOnUnit(QTextStream& err, const PortChoice& port, int address, int modelCode, bool quick,
                         const std::function<int(OnlineSession&)>& body);
    static QString noAnswerText(int address);

private:
    QTextStream& m_err;
    QtEventPump m_pump;
    std::unique_ptr<Session> m_session;
    PortSettings m_ports;
    PortChoice m_portChoice;
    std::unique_ptr<LinkSession> m_link;
    std::unique_ptr<ProgramMemory> m_memory;
    QFile m_traceFile;
    std::unique_ptr<LineTrace> m_trace;
    ProgressBar m_progress;
    LinkReport m_report;
    TerminationSignal m_termination;
    int m_modelOption = 0;
    QString m_modelError;
    bool m_portOpened = false;
    bool m_interrupted = false;
};
