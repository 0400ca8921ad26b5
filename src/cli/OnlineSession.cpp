/*
 * Builds the objects one online command uses and runs that command against a unit. The constructor
 * wires the event pump into a Session with a paced writer, an optional line trace, the device
 * model and prefilled image buffers, a LinkSession over the port settings, and a ProgramMemory
 * whose unit-settings read serves as the link's settings upload. runOnUnit is the usual path:
 * selectPort, openPort, an optional quickConnect plus adoptUnitModel, then the body, then
 * disconnect. Every waiting step except disconnect goes through run(), which will not start after
 * an interruption. The trace options and the interrupting signal are file-level globals shared by
 * every session in the process.
 */
#include "cli/OnlineSession.h"

#include "cli/CliExit.h"
#include "cli/CliLogging.h"
#include "link/LineTrace.h"
#include "link/PacedWriter.h"
#include "model/MatrixImageCodec.h"
#include "model/MatrixOperations.h"
#include "model/PresetJson.h"
#include "platform/BytePort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <unistd.h>

namespace {
// Set by setTrace and read by each constructor after that call; a session built before setTrace
// gets no trace.
TraceOptions g_trace;
// Zero until a termination signal reaches a session; only the signal handler writes it, so
// interruptedBy reports the latest signal of the process.
int g_interruptedBy = 0;
} // namespace

int OnlineSession::interruptedBy()
{
    return g_interruptedBy;
}

void OnlineSession::setTrace(const TraceOptions& trace)
{
    g_trace = trace;
}

OnlineSession::OnlineSession(QTextStream& err, int address, int modelCode)
    : m_err(err), m_progress(err), m_modelOption(modelCode)
{
    // The writer factory receives the Session's LinkState and returns a PacedWriter over it.
    m_session = std::make_unique<Session>(m_pump, [](LinkState& l) { return std::make_unique<PacedWriter>(l); });
    // A trace is made only when some trace option is set; if its output fails to open, out stays
    // null and the LineTrace is still built with it.
    if (g_trace.any()) {
        QIODevice* out = nullptr;
        if (g_trace.toStdout()) {
            // The command prints nothing else on standard output (main() made sure).
            if (m_traceFile.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                 QFileDevice::DontCloseHandle))
                out = &m_traceFile;
        } else if (!g_trace.path.isEmpty()) {
            m_traceFile.setFileName(g_trace.path);
            // Unbuffered: a write that the disk refuses fails at once, not unseen at the close.
            if (m_traceFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
                out = &m_traceFile;
        }
        // The echo stays empty unless verbose is set; when set, each line item goes to err and is
        // flushed at once.
        LineTrace::Echo echo;
        if (g_trace.verbose) {
            echo = [this](const LineItem& item) {
                m_err << LineItemText(item) << '\n';
                m_err.flush();
            };
        }
        m_trace = std::make_unique<LineTrace>(*m_session, out, echo);
    }
    // Without --model the store starts at model code 11; adoptUnitModel may switch it later to the
    // code the unit reports.
    SelectDeviceModel(m_session->store, modelCode != 0 ? modelCode : 11);
    // A 4*4 read fills only bytes 0..447: the rest of the load image is defined beforehand.
    PrefillImageBuffers(m_session->store);
    m_link = std::make_unique<LinkSession>(*m_session, m_ports);
    m_link->setAddressBox(address);
    m_memory = std::make_unique<ProgramMemory>(*m_session);
    // Throwing ProcedureAborted ends the running procedure without reading the settings;
    // m_modelError then holds the message for the caller.
    m_link->setSettingsUpload([this] {
        // Read at the unit's own size; a unit that is not what --model says is not read at all.
        if (!adoptUnitModel())
            throw ProcedureAborted();
        return m_memory->readUnitSettings();
    });
    // Both observers are removed again in the destructor, while m_session still exists.
    m_session->addObserver(&m_progress);
    m_session->addObserver(&m_report);
    // The handler only sets flags and requests an abort; the procedure unwinds at its next wait,
    // and run() then returns false.
    QObject::connect(&m_termination, &TerminationSignal::received, [this](int signal) {
        qCInfo(lcCli) << "signal" << signal << "received: ending the running procedure";
        m_interrupted = true;
        g_interruptedBy = signal;
        // What the procedure shows on its way out (an ended connect's full gauge) is no progress.
        m_progress.stop();
        m_pump.requestAbort();
    });
}

OnlineSession::~OnlineSession()
{
    if (m_trace) {
        // The last frames reach the trace through the event loop, once they are out on the line.
        QElapsedTimer waited;
        waited.start();
        // Waits at most 2000 ms for frames still pending on the line, pumping events in 5 ms
        // slices with a 2 ms sleep between them; after the limit it stops waiting, whatever
        // remains.
        while (m_session->link.PendingFrames.load() > 0 && waited.elapsed() < 2000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(2);
        }
        // One final pass delivers any events posted by the last frames.
        QCoreApplication::processEvents();
    }
    // A failed finish() means trace writes were lost; the message names standard output or the
    // trace path, plus the file's error string.
    if (m_trace && !m_trace->finish()) {
        m_err << "tolvan16ctl: the trace " << (g_trace.toStdout() ? QStringLiteral("on standard output") : g_trace.path)
              << " could not be written completely (" << m_traceFile.errorString() << ")\n";
        m_err.flush();
    }
    m_progress.finish();
    m_session->removeObserver(&m_report);
    m_session->removeObserver(&m_progress);
}

// A bad port choice is a usage error and an unopened port a plain failure; both return early,
// before any disconnect.
int OnlineSession::runOnUnit(QTextStream& err, const PortChoice& port, int address, int modelCode, bool quick,
                             const std::function<int(OnlineSession&)>& body)
{
    OnlineSession s(err, address, modelCode);
    QString error;
    if (!s.selectPort(port, error))
        return CliFail(err, kExitUsage, error);
    if (!s.openPort(error))
        return CliFail(err, kExitFailure, error);
    int status = kExitOk;
    bool adopted = true;
    // One branch is taken: a failed quick connect reports no answer unless a signal caused it; a
    // completed adopt that rejects the model reports modelError; otherwise the body runs unless
    // interrupted, including when the adopt procedure did not complete.
    if (quick && !s.quickConnect())
        status = s.interrupted() ? kExitFailure : CliFail(err, kExitFailure, noAnswerText(address));
    else if (quick && s.run([&] { adopted = s.adoptUnitModel(); }) && !adopted)
        status = CliFail(err, kExitUsage, s.modelError());
    else if (!s.interrupted())
        status = body(s);
    // An interruption replaces any status, including the body's own, with failure and one
    // "interrupted" line.
    if (s.interrupted())
        status = CliFail(err, kExitFailure, QStringLiteral("interrupted"));
    s.disconnect();
    return status;
}

QString OnlineSession::noAnswerText(int address)
{
    return QStringLiteral("no answer from the unit at address %1").arg(address);
}

// Loads the stored settings first, so an empty choice keeps them. "com7" matches without case and
// gives 7, which must lie in kFirstPort..kLastPort and map to a device. A network name is only
// validated and is then stored as a one-run path, like any other text, which is taken as a device
// path unchecked.
bool OnlineSession::selectPort(const PortChoice& choice, QString& error)
{
    m_ports.load();
    m_portChoice = choice;
    const QString& portOption = choice.name;
    if (portOption.isEmpty())
        return true;
    if (portOption.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int n = portOption.mid(3).toInt(&ok);
        if (!ok || n < PortSettings::kFirstPort || n > PortSettings::kLastPort) {
            error = QStringLiteral("bad port %1 (%2: COM1..COM120, a device path or tcp://HOST:PORT)")
                        .arg(portOption, choice.from);
            return false;
        }
        if (m_ports.devicePath(n).isEmpty()) {
            error = QStringLiteral("%1 (%2) stands for no device on this machine; tolvan16ctl ports lists the ports")
                        .arg(PortSettings::portName(n), choice.from);
            return false;
        }
        m_ports.setPortNumber(n);
        return true;
    }
    if (BytePort::isNetworkName(portOption)) {
        QString host;
        quint16 port = 0;
        if (!BytePort::parseNetworkName(portOption, &host, &port)) {
            error =
                QStringLiteral("bad network port %1 (%2: tcp://HOST:PORT, PORT 1..65535)").arg(portOption, choice.from);
            return false;
        }
    }
    m_ports.setOneRunPath(portOption);
    return true;
}

// Nothing starts once interrupted; the progress bar is finished after every procedure, whether or
// not it completed.
bool OnlineSession::run(const std::function<void()>& procedure)
{
    if (m_interrupted)
        return false;
    const bool completed = m_session->runProcedure(procedure);
    m_progress.finish();
    return completed && !m_interrupted;
}

bool OnlineSession::openPort(QString& error)
{
    bool opened = false;
    // The outcome is kept in m_portOpened even on failure, so disconnect knows whether it has
    // anything to do.
    run([&] { opened = m_link->prepareConnect(); });
    m_portOpened = opened;
    if (!opened)
        error = portErrorText();
    return opened;
}

// The link's own advice comes first; only when it is empty is the port's open error used, with
// each double carriage return flattened to a space so the message stays on one line.
QString OnlineSession::portErrorText()
{
    const QString name = m_ports.currentName();
    const QString where = m_portChoice.name.isEmpty() ? QStringLiteral("the port chosen in the designer's COM Setup")
                                                      : QStringLiteral("given with %1").arg(m_portChoice.from);
    // Why, naming the device behind a COM number; the box's own words where the port says nothing.
    QString reason = m_session->line().openAdvice().trimmed();
    if (reason.isEmpty())
        reason = m_ports.currentOpenErrorText().replace(QStringLiteral("\r\r"), QStringLiteral(" "));
    return QStringLiteral("cannot open %1 (%2): %3 Name the unit's port with --port (tolvan16ctl ports lists "
                          "them).")
        .arg(name, where, reason);
}

bool OnlineSession::quickConnect()
{
    // online stays false when the procedure is aborted before quickConnect returns.
    bool online = false;
    run([&] { online = m_link->quickConnect(); });
    return online;
}

// A zero code keeps the current model. A nonzero code that differs from a nonzero --model is
// refused. Otherwise the store switches to the unit's code and its buffers are prefilled again,
// but only when the code actually changed.
bool OnlineSession::adoptUnitModel()
{
    const int code = m_memory->readUnitModelCode();
    if (code == 0) {
        qCInfo(lcCli) << "the unit did not say its configuration; using" << m_session->store.model.code;
        return true;
    }
    if (m_modelOption != 0 && m_modelOption != code) {
        m_modelError = QStringLiteral("the unit at address %1 is a %2 unit, not %3 (--model); nothing was written")
                           .arg(m_session->command.Address)
                           .arg(ConfigurationCodeText(code), ConfigurationCodeText(m_modelOption));
        return false;
    }
    if (m_session->store.model.code != code) {
        SelectDeviceModel(m_session->store, code);
        PrefillImageBuffers(m_session->store);
    }
    return true;
}

void OnlineSession::disconnect()
{
    // Nothing to disconnect when openPort failed or was never called.
    if (!m_portOpened)
        return;
    // Runs even after an interruption: the abort request was cleared when the procedure ended.
    m_progress.finish();
    // Muted so the closing procedure draws no progress; calling runProcedure directly, not run(),
    // lets an interrupted session still disconnect.
    m_progress.setMuted(true);
    m_session->runProcedure([this] { m_link->disconnect(); });
    m_progress.setMuted(false);
}
