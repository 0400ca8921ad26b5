// tolvan16d's units, their job queue and upkeep (connect, status, offline and backoff), the
// events and the shutdown. The commands the adapters call are in ServerCommands.cpp.
#include "server/ServerCore.h"

#include "link/DeviceSearch.h"
#include "link/PortSettings.h"
#include "link/Session.h"
#include "platform/EventPump.h"
#include "platform/MonotonicClock.h"
#include "server/ServedUnit.h"
#include "server/ServerLogging.h"
#include "server/UnitLine.h"

#include <QTimer>

namespace {
// Every 250 ms, housekeeping checks whether each unit is due for a status read or a reconnect, so
// these times hold to about a quarter second.
constexpr int kHousekeepingMs = 250;
// The reconnect backoff doubles up to this cap: 1, 2, 4, 8, 16, then 30 s.
constexpr int kMaxBackoffSeconds = 30;
// The number of unanswered status reads in a row that make a unit offline.
constexpr int kMissesForOffline = 2;
} // namespace

ServerCore::ServerCore(EventPump& pump, const LineScheduler::LineFactory& makeLine, const Options& options,
                       QObject* parent)
    : QObject(parent), m_pump(pump), m_options(options), m_scheduler(makeLine)
{
    m_scheduler.setPortName(options.port);
    m_housekeeping.setInterval(kHousekeepingMs);
    connect(&m_housekeeping, &QTimer::timeout, this, &ServerCore::housekeeping);
}

ServerCore::~ServerCore()
{
    m_housekeeping.stop();
    // The units' sessions go before the scheduler, whose writer drains what they handed over.
    for (auto& [address, unit] : m_units)
        delete unit;
    m_units.clear();
}

bool ServerCore::start(QString* error)
{
    // When the port cannot be opened, the error carries the line's own advice if it has any.
    if (!m_scheduler.openLine()) {
        if (error) {
            *error = QStringLiteral("the port %1 could not be opened").arg(m_options.port);
            const QString advice = m_scheduler.line().openAdvice();
            if (!advice.isEmpty())
                *error += QStringLiteral(" (%1)").arg(advice);
        }
        return false;
    }
    // With no addresses, the search runs as a job, so it owns the line like any other procedure;
    // unitsReady follows once it ends.
    if (m_options.addresses.isEmpty()) {
        enqueue(0, [this] { searchUnits(); });
    } else {
        for (int a : m_options.addresses)
            addUnit(a);
        emit unitsReady();
    }
    m_housekeeping.start();
    return true;
}

void ServerCore::addUnit(int address)
{
    // A duplicate address is ignored.
    if (m_units.count(address))
        return;
    auto* unit = new ServedUnit(m_pump, m_scheduler.unitLine(address), address, m_options.modelCode, this);
    m_units.emplace(address, unit);
    // Marked as queued so that housekeeping does not add a second connect before this one runs.
    m_connectQueued[address] = true;
    enqueue(address, [this, unit] { connectUnit(*unit); });
}

void ServerCore::searchUnits()
{
    // The search borrows the line of address 0, with a session attached only for its length.
    UnitLine& line = m_scheduler.unitLine(0);
    Session session(m_pump, line);
    line.attach(session.link);
    PortSettings ports;
    ports.setOneRunPath(m_options.port);
    DeviceSearch search(session, ports);
    std::vector<int> found;
    qCInfo(lcServer) << "searching the line for units";
    session.runProcedure([&] {
        if (!search.open())
            return;
        search.dialogShown();
        // The four ranges together cover addresses 1 to 255, and the results from each are
        // gathered into found.
        for (auto range : {DeviceSearch::Range::From1To64, DeviceSearch::Range::From65To128,
                           DeviceSearch::Range::From129To192, DeviceSearch::Range::From193To255}) {
            search.search(range);
            const std::vector<int> more = search.found();
            found.insert(found.end(), more.begin(), more.end());
        }
    });
    search.close();
    // Frames of the search still waiting are left out once its session is gone.
    line.detach();
    qCInfo(lcServer) << "units found:" << found.size();
    for (int a : found)
        addUnit(a);
    // Emitted even when no unit was found.
    emit unitsReady();
}

ServedUnit* ServerCore::unit(int address) const
{
    const auto it = m_units.find(address);
    return it == m_units.end() ? nullptr : it->second;
}

QList<int> ServerCore::addresses() const
{
    QList<int> list;
    for (const auto& [a, u] : m_units)
        list << a;
    return list;
}

void ServerCore::enqueue(int address, std::function<void()> run)
{
    m_jobs.push_back(Job{address, std::move(run)});
    scheduleJobs();
}

void ServerCore::scheduleJobs()
{
    // At most one runJobs is pending, and none while a job runs, because runJobs schedules itself
    // again when the job ends.
    if (m_jobsScheduled || m_jobRunning)
        return;
    m_jobsScheduled = true;
    QTimer::singleShot(0, this, &ServerCore::runJobs);
}

void ServerCore::runJobs()
{
    m_jobsScheduled = false;
    // A running job's procedure turns the event loop, and a runJobs fired there must not start a
    // second job.
    if (m_jobRunning)
        return;
    // Once the server is stopping, the queue is not run; finishShutdown answers the jobs left in
    // it.
    if (m_stopping) {
        finishShutdown();
        return;
    }
    if (m_jobs.empty())
        return;
    // A procedure must not start inside a unit's flush (whose courtesy wait runs the event loop):
    // the flush could not go on before the procedure ended.
    for (const auto& [a, u] : m_units) {
        if (u->flushing()) {
            m_jobsScheduled = true;
            // Tried again 5 ms later; m_jobsScheduled stays true, so no other call schedules a
            // second run.
            QTimer::singleShot(5, this, &ServerCore::runJobs);
            return;
        }
    }
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_jobRunning = true;
    // While the job waits on the line, an enqueue only appends to the queue.
    job.run();
    m_jobRunning = false;
    // A shutdown asked for during the job aborted it and returned early, so it is finished here.
    if (m_stopping)
        finishShutdown();
    else
        scheduleJobs();
}

void ServerCore::housekeeping()
{
    const qint64 now = MonotonicClock::nowMs();
    for (auto& [address, unit] : m_units) {
        ServedUnit* u = unit;
        const int a = address;
        // A status read comes before a reconnect. The flags allow one job of each kind per unit,
        // and each job clears its flag when it starts.
        if (u->online() && now >= u->nextStatusMs && !m_statusQueued[a]) {
            m_statusQueued[a] = true;
            enqueue(a, [this, u] { readStatus(*u); });
        } else if (u->state() == ServedUnit::State::Offline && now >= u->nextAttemptMs && !m_connectQueued[a]) {
            m_connectQueued[a] = true;
            enqueue(a, [this, u] { connectUnit(*u); });
        }
    }
}

void ServerCore::connectUnit(ServedUnit& unit)
{
    // Cleared first, so housekeeping can queue the next attempt once this one has run.
    m_connectQueued[unit.address()] = false;
    if (m_stopping)
        return;
    // Sends still pending from before are dropped, not passed to the unit after it reconnects.
    unit.dropPendingSends();
    bool connected = false;
    unit.session().runProcedure([&] { connected = unit.link().connect(); });
    if (m_stopping)
        return; // ended by the stop, not by the unit
    const qint64 now = MonotonicClock::nowMs();
    if (!connected) {
        // Worked numbers: starting from 0 after a success, clamp(0, 1, 30) gives 1. Starting from
        // goOffline's 1, the attempts go 2, 4, 8, 16, and then 32 is clamped to 30.
        unit.backoffSeconds = std::clamp(unit.backoffSeconds * 2, 1, kMaxBackoffSeconds);
        unit.nextAttemptMs = now + unit.backoffSeconds * 1000;
        qCInfo(lcServer) << "unit" << unit.address() << "did not connect; next attempt in" << unit.backoffSeconds
                         << "s";
        unit.setState(ServedUnit::State::Offline);
        publishState(unit);
        return;
    }
    qCInfo(lcServer) << "unit" << unit.address() << "online; settings read";
    // The connect procedure has read the unit's settings; the unit takes them from there.
    unit.takeImageFromConnect();
    unit.misses = 0;
    unit.backoffSeconds = 0;
    unit.nextStatusMs = now + m_options.statusIntervalMs;
    unit.setState(ServedUnit::State::Online);
    publishSettings(unit);
    publishState(unit);
    // Program names are read as a separate job, so other queued procedures can run between the
    // connect and this read.
    enqueue(unit.address(), [this, u = &unit] { readNames(*u); });
}

void ServerCore::readNames(ServedUnit& unit)
{
    if (!unit.online() || m_stopping)
        return;
    bool complete = true;
    // Stops at the first procedure that fails, and programsKnown then becomes false.
    for (int p = 1; p <= 16 && complete; ++p) {
        ProgramNameResult r;
        complete = unit.session().runProcedure([&] { r = unit.memory().readProgramName(p); });
        unit.programs()[std::size_t(p)] = r;
    }
    unit.setProgramsKnown(complete);
    publishState(unit);
}

void ServerCore::readStatus(ServedUnit& unit)
{
    m_statusQueued[unit.address()] = false;
    if (!unit.online() || m_stopping)
        return;
    bool answered = false;
    try {
        answered = unit.readStatus();
    } catch (const ProcedureAborted&) {
        return;
    }
    // The next read is timed from the end of this one, whether or not it was answered.
    unit.nextStatusMs = MonotonicClock::nowMs() + m_options.statusIntervalMs;
    if (answered) {
        unit.misses = 0;
        publishState(unit);
        return;
    }
    // Example: a miss makes 1, a second miss makes 2, and the unit goes offline; an answer in
    // between resets the count to 0.
    if (++unit.misses >= kMissesForOffline)
        goOffline(unit);
}

void ServerCore::goOffline(ServedUnit& unit)
{
    qCWarning(lcServer) << "unit" << unit.address() << "stopped answering: offline";
    LinkState& link = unit.session().link;
    // With SendEnabled at 0, finishShutdown skips the disconnect for this unit.
    link.LinkConnected = 0;
    link.OnlineIndicator = 0;
    link.SendEnabled = 0;
    unit.dropPendingSends();
    unit.misses = 0;
    // The first attempt comes 1 s later; if it fails, the backoff doubles to 2 s.
    unit.backoffSeconds = 1;
    unit.nextAttemptMs = MonotonicClock::nowMs() + 1000;
    unit.setState(ServedUnit::State::Offline);
    publishState(unit);
}

QJsonObject ServerCore::snapshot() const
{
    QJsonArray units;
    for (const auto& [a, u] : m_units) {
        QJsonObject o = unitJson(a);
        // Only online units carry their settings in the snapshot.
        if (u->online())
            o.insert(QStringLiteral("settings"), u->settingsJson());
        units.append(o);
    }
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("snapshot")}, {QStringLiteral("units"), units}};
}

void ServerCore::publishState(ServedUnit& unit)
{
    const QJsonObject state = unitJson(unit.address());
    QJsonObject& last = m_lastState[unit.address()];
    // An unchanged state is not sent again; a unit's first publish compares against an empty
    // object.
    if (state == last)
        return;
    last = state;
    ServerEvent e;
    e.kind = ServerEvent::Kind::UnitState;
    e.unit = unit.address();
    // Keyed per unit, so a slow client is sent only the newest state of each unit.
    e.key = QStringLiteral("u%1/state").arg(unit.address());
    QJsonObject message = state;
    message.insert(QStringLiteral("type"), QStringLiteral("unit"));
    message.insert(QStringLiteral("unit"), unit.address());
    e.message = message;
    emit event(e);
}

void ServerCore::publishSettings(ServedUnit& unit)
{
    ServerEvent e;
    e.kind = ServerEvent::Kind::Settings;
    e.unit = unit.address();
    e.key = QStringLiteral("u%1/settings").arg(unit.address());
    // Settings are published every time, without comparing them to what was sent before.
    e.message = QJsonObject{{QStringLiteral("type"), QStringLiteral("settings")},
                            {QStringLiteral("unit"), unit.address()},
                            {QStringLiteral("settings"), unit.settingsJson()}};
    emit event(e);
}

void ServerCore::shutdown(const std::function<void()>& done)
{
    // A second shutdown is ignored, and its done is never called.
    if (m_stopping)
        return;
    m_stopping = true;
    m_shutdownDone = done;
    // Stopping the timer means no new status or connect jobs are queued.
    m_housekeeping.stop();
    qCInfo(lcServer) << "stopping: disconnecting the units";
    if (m_jobRunning) {
        // The running procedure ends at its next wait; runJobs goes on with the disconnects.
        m_pump.requestAbort();
        return;
    }
    // Deferred to the event loop, so done is not called inside shutdown's own caller.
    QTimer::singleShot(0, this, &ServerCore::finishShutdown);
}

void ServerCore::finishShutdown()
{
    if (!m_shutdownDone)
        return;
    // Taken first: the disconnects below wait, and a nested call must find nothing left to do.
    auto done = std::move(m_shutdownDone);
    m_shutdownDone = nullptr;
    // The abort is cleared so that the disconnect procedures below can run.
    m_pump.clearAbort();
    // Jobs not yet run answer that the server stops.
    std::deque<Job> left;
    left.swap(m_jobs);
    for (auto& [a, u] : m_units) {
        // Only units whose link has sending enabled are sent the disconnect; every unit is still
        // marked offline.
        if (u->session().link.SendEnabled.load() == 1)
            u->session().runProcedure([u = u] { u->link().disconnect(); });
        u->setState(ServedUnit::State::Offline);
    }
    for (Job& job : left)
        job.run(); // each sees m_stopping and answers so
    // Called only after the disconnects and the answers to the jobs left in the queue.
    done();
}
