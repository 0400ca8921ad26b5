#include "server/ServerCore.h"

#include "link/DeviceSearch.h"
#include "link/PortSettings.h"
#include "link/Session.h"
#include "model/MatrixImageCodec.h"
#include "model/PresetJson.h"
#include "platform/EventPump.h"
#include "platform/MonotonicClock.h"
#include "programs/ProgramName.h"
#include "programs/UnitBackup.h"
#include "programs/UnitBackupProcedures.h"
#include "server/PatchChecker.h"
#include "server/ServedUnit.h"
#include "server/ServerLogging.h"
#include "server/SettingsPaths.h"
#include "server/UnitLine.h"

#include <QTimer>

namespace {
constexpr int kHousekeepingMs = 250;
constexpr int kMaxBackoffSeconds = 30;
constexpr int kMissesForOffline = 2;

QString stateText(const ProgramNameResult& r)
{
    return !r.answered ? QStringLiteral("no-answer") : !r.inUse ? QStringLiteral("empty") : QStringLiteral("in-use");
}

ServerCore::Result failure(ServerCore::Outcome outcome, const QString& message, const QString& field = {})
{
    ServerCore::Result r;
    r.outcome = outcome;
    r.message = message;
    r.field = field;
    return r;
}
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
    if (!m_scheduler.openLine()) {
        if (error) {
            *error = QStringLiteral("the port %1 could not be opened").arg(m_options.port);
            const QString advice = m_scheduler.line().openAdvice();
            if (!advice.isEmpty())
                *error += QStringLiteral(" (%1)").arg(advice);
        }
        return false;
    }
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
    if (m_units.count(address))
        return;
    auto* unit = new ServedUnit(m_pump, m_scheduler.unitLine(address), address, m_options.modelCode, this);
    m_units.emplace(address, unit);
    m_connectQueued[address] = true;
    enqueue(address, [this, unit] { connectUnit(*unit); });
}

void ServerCore::searchUnits()
{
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
    if (m_jobsScheduled || m_jobRunning)
        return;
    m_jobsScheduled = true;
    QTimer::singleShot(0, this, &ServerCore::runJobs);
}

void ServerCore::runJobs()
{
    m_jobsScheduled = false;
    if (m_jobRunning)
        return;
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
            QTimer::singleShot(5, this, &ServerCore::runJobs);
            return;
        }
    }
    Job job = std::move(m_jobs.front());
    m_jobs.pop_front();
    m_jobRunning = true;
    job.run();
    m_jobRunning = false;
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
    m_connectQueued[unit.address()] = false;
    if (m_stopping)
        return;
    unit.dropPendingSends();
    bool connected = false;
    unit.session().runProcedure([&] { connected = unit.link().connect(); });
    if (m_stopping)
        return; // ended by the stop, not by the unit
    const qint64 now = MonotonicClock::nowMs();
    if (!connected) {
        unit.backoffSeconds = std::clamp(unit.backoffSeconds * 2, 1, kMaxBackoffSeconds);
        unit.nextAttemptMs = now + unit.backoffSeconds * 1000;
        qCInfo(lcServer) << "unit" << unit.address() << "did not connect; next attempt in" << unit.backoffSeconds
                         << "s";
        unit.setState(ServedUnit::State::Offline);
        publishState(unit);
        return;
    }
    qCInfo(lcServer) << "unit" << unit.address() << "online; settings read";
    unit.takeImageFromConnect();
    unit.misses = 0;
    unit.backoffSeconds = 0;
    unit.nextStatusMs = now + m_options.statusIntervalMs;
    unit.setState(ServedUnit::State::Online);
    publishSettings(unit);
    publishState(unit);
    enqueue(unit.address(), [this, u = &unit] { readNames(*u); });
}

void ServerCore::readNames(ServedUnit& unit)
{
    if (!unit.online() || m_stopping)
        return;
    bool complete = true;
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
    unit.nextStatusMs = MonotonicClock::nowMs() + m_options.statusIntervalMs;
    if (answered) {
        unit.misses = 0;
        publishState(unit);
        return;
    }
    if (++unit.misses >= kMissesForOffline)
        goOffline(unit);
}

void ServerCore::goOffline(ServedUnit& unit)
{
    qCWarning(lcServer) << "unit" << unit.address() << "stopped answering: offline";
    LinkState& link = unit.session().link;
    link.LinkConnected = 0;
    link.OnlineIndicator = 0;
    link.SendEnabled = 0;
    unit.dropPendingSends();
    unit.misses = 0;
    unit.backoffSeconds = 1;
    unit.nextAttemptMs = MonotonicClock::nowMs() + 1000;
    unit.setState(ServedUnit::State::Offline);
    publishState(unit);
}

QJsonArray ServerCore::programsJson(ServedUnit& unit) const
{
    QJsonArray list;
    if (!unit.programsKnown())
        return list;
    for (int p = 1; p <= 16; ++p) {
        const ProgramNameResult& r = unit.programs()[std::size_t(p)];
        QJsonObject o{{QStringLiteral("program"), p}, {QStringLiteral("state"), stateText(r)}};
        if (r.answered && r.inUse)
            o.insert(QStringLiteral("name"), ProgramName::fromImageBytes(r.name));
        list.append(o);
    }
    return list;
}

QJsonArray ServerCore::zonesJson(int address, int outputs) const
{
    QJsonArray list;
    for (int o = 1; o <= outputs; ++o) {
        const auto it = m_options.zones.find({address, o});
        list.append(QJsonObject{
            {QStringLiteral("output"), o},
            {QStringLiteral("name"), it != m_options.zones.end() ? it->second : QStringLiteral("Output %1").arg(o)}});
    }
    return list;
}

QJsonObject ServerCore::unitJson(int address) const
{
    ServedUnit* u = unit(address);
    if (!u)
        return {};
    const int code = u->model().code;
    return QJsonObject{
        {QStringLiteral("address"), address},
        {QStringLiteral("configuration"),
         QJsonObject{{QStringLiteral("model"), QJsonObject{{QStringLiteral("code"), code},
                                                           {QStringLiteral("text"), ConfigurationCodeText(code)}}},
                     {QStringLiteral("inputs"), u->model().inputs},
                     {QStringLiteral("outputs"), u->model().outputs}}},
        {QStringLiteral("online"), u->online()},
        {QStringLiteral("locked"), u->online() && u->locked()},
        {QStringLiteral("programs"), programsJson(*u)},
        {QStringLiteral("program"), u->lastProgram > 0 ? QJsonValue(u->lastProgram) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("zones"), zonesJson(address, u->model().outputs)},
    };
}

QJsonArray ServerCore::unitsJson() const
{
    QJsonArray list;
    for (const auto& [a, u] : m_units)
        list.append(unitJson(a));
    return list;
}

ServerCore::Result ServerCore::settings(int address) const
{
    ServedUnit* u = unit(address);
    if (!u)
        return failure(Outcome::NotFound, QStringLiteral("no unit %1 is served").arg(address));
    if (!u->online())
        return failure(Outcome::Unavailable, QStringLiteral("unit %1 is offline").arg(address));
    Result r;
    r.data = u->settingsJson();
    return r;
}

ServerCore::Result ServerCore::programs(int address) const
{
    ServedUnit* u = unit(address);
    if (!u)
        return failure(Outcome::NotFound, QStringLiteral("no unit %1 is served").arg(address));
    if (!u->online() || !u->programsKnown())
        return failure(Outcome::Unavailable, QStringLiteral("unit %1 is offline").arg(address));
    Result r;
    r.data = QJsonObject{{QStringLiteral("programs"), programsJson(*u)}};
    return r;
}

ServerCore::Result ServerCore::patch(int address, const QJsonObject& patch, Role role)
{
    ServedUnit* u = unit(address);
    if (!u)
        return failure(Outcome::NotFound, QStringLiteral("no unit %1 is served").arg(address));
    if (m_stopping)
        return failure(Outcome::Unavailable, QStringLiteral("the server is stopping"));
    // The role's limits and the values come first: a wrong request is wrong whatever the unit.
    const PatchCheck check = CheckPatch(patch, u->session().store.params, u->model(), role == Role::Installer);
    if (check.problem) {
        const PatchProblem& p = *check.problem;
        return failure(p.status == 403 ? Outcome::Forbidden : Outcome::BadRequest,
                       p.field + QLatin1Char(' ') + p.message, p.field);
    }
    if (!u->online())
        return failure(Outcome::Unavailable, QStringLiteral("unit %1 is offline").arg(address));
    if (u->locked())
        return failure(Outcome::Conflict, QStringLiteral("unit %1 is locked").arg(address));
    if (u->transfers > 0)
        return failure(Outcome::Conflict, QStringLiteral("a program transfer is running on unit %1").arg(address));
    u->applyChanges(check.changes);
    Result r;
    r.data = u->settingsJson();
    if (!check.changes.empty()) {
        // One message per member, so that a slow subscriber keeps only the newest of each.
        std::vector<std::pair<QString, std::vector<ParameterId>>> members;
        for (const ParameterChange& c : check.changes) {
            const QString key = SettingsKey(c.id);
            auto it = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
            if (it == members.end())
                members.push_back({key, {c.id}});
            else
                it->second.push_back(c.id);
        }
        for (const auto& [key, ids] : members) {
            ServerEvent e;
            e.kind = ServerEvent::Kind::Parameters;
            e.unit = address;
            e.key = QStringLiteral("u%1/p/%2").arg(address).arg(key);
            e.ids = ids;
            e.message = QJsonObject{{QStringLiteral("type"), QStringLiteral("change")},
                                    {QStringLiteral("unit"), address},
                                    {QStringLiteral("settings"), SettingsExcerpt(r.data, ids)}};
            emit event(e);
        }
    }
    return r;
}

std::optional<ServerCore::Result> ServerCore::transferRefusal(int address, bool lockMatters) const
{
    ServedUnit* u = unit(address);
    if (!u)
        return failure(Outcome::NotFound, QStringLiteral("no unit %1 is served").arg(address));
    if (m_stopping)
        return failure(Outcome::Unavailable, QStringLiteral("the server is stopping"));
    if (!u->online())
        return failure(Outcome::Unavailable, QStringLiteral("unit %1 is offline").arg(address));
    if (lockMatters && u->locked())
        return failure(Outcome::Conflict, QStringLiteral("unit %1 is locked").arg(address));
    if (u->transfers > 0)
        return failure(Outcome::Conflict, QStringLiteral("a program transfer is running on unit %1").arg(address));
    return std::nullopt;
}

void ServerCore::transfer(int address, bool lockMatters, const Reply& reply, std::function<Result(ServedUnit&)> body)
{
    if (const auto refusal = transferRefusal(address, lockMatters)) {
        reply(*refusal);
        return;
    }
    ServedUnit* u = unit(address);
    ++u->transfers;
    enqueue(address, [this, u, reply, body = std::move(body)] {
        --u->transfers;
        if (m_stopping) {
            reply(failure(Outcome::Unavailable, QStringLiteral("the server is stopping")));
            return;
        }
        if (!u->online()) {
            reply(failure(Outcome::Unavailable, QStringLiteral("unit %1 is offline").arg(u->address())));
            return;
        }
        ++u->transfers;
        const Result r = body(*u);
        --u->transfers;
        reply(r);
    });
}

void ServerCore::recall(int address, int program, const Reply& reply)
{
    transfer(address, true, reply, [this, program](ServedUnit& u) {
        // The settings are replaced as a whole: marks not yet sent belong to what is replaced.
        u.dropPendingSends();
        bool answered = false;
        bool completed = u.session().runProcedure([&] { answered = u.memory().recallProgram(program); });
        if (!completed || !answered)
            return failure(
                Outcome::Unavailable,
                QStringLiteral("unit %1 did not answer the recall of program %2").arg(u.address()).arg(program));
        bool read = false;
        completed = u.session().runProcedure([&] { read = u.memory().readUnitSettings(); });
        if (!completed || !read)
            return failure(Outcome::Unavailable,
                           QStringLiteral("program %1 was recalled, but unit %2's settings did not "
                                          "arrive complete")
                               .arg(program)
                               .arg(u.address()));
        u.takeImageFromConnect();
        u.lastProgram = program;
        publishSettings(u);
        publishState(u);
        Result r;
        r.data = u.settingsJson();
        return r;
    });
}

void ServerCore::store(int address, int program, const QString& name, const Reply& reply)
{
    transfer(address, true, reply, [this, program, name](ServedUnit& u) {
        MatrixImage& staging = u.session().store.stagingImage;
        staging = u.image();
        ProgramName::applyTo(staging, name);
        bool stored = false;
        const bool completed = u.session().runProcedure([&] { stored = u.memory().writeProgram(program); });
        if (!completed || !stored)
            return failure(Outcome::Unavailable,
                           QStringLiteral("program %1 was not stored: unit %2 did not acknowledge every chunk")
                               .arg(program)
                               .arg(u.address()));
        ProgramNameResult& slot = u.programs()[std::size_t(program)];
        slot.answered = true;
        slot.inUse = true;
        slot.name = ProgramName::storedBytes(name);
        publishState(u);
        Result r;
        r.data = QJsonObject{{QStringLiteral("program"), program},
                             {QStringLiteral("name"), ProgramName::fromImageBytes(slot.name)}};
        return r;
    });
}

void ServerCore::lock(int address, LockProcedures::Level level, const QString& password, const Reply& reply)
{
    transfer(address, false, reply, [this, level, password](ServedUnit& u) {
        LockProcedures procedures(u.session());
        bool done = false;
        const bool completed = u.session().runProcedure([&] { done = procedures.lock(level, password, u.address()); });
        if (!completed || !done)
            return failure(Outcome::Unavailable, QStringLiteral("unit %1 did not confirm the lock").arg(u.address()));
        publishState(u);
        Result r;
        r.data = unitJson(u.address());
        return r;
    });
}

void ServerCore::unlock(int address, const QString& password, const Reply& reply)
{
    transfer(address, false, reply, [this, password](ServedUnit& u) {
        LockProcedures procedures(u.session());
        bool done = false;
        const bool completed = u.session().runProcedure([&] { done = procedures.unlock(password, u.address()); });
        if (!completed || !done)
            return failure(
                Outcome::Forbidden,
                QStringLiteral("unit %1 refused the unlock (wrong password?) or did not answer").arg(u.address()),
                QStringLiteral("password"));
        publishState(u);
        Result r;
        r.data = unitJson(u.address());
        return r;
    });
}

void ServerCore::backup(int address, const Reply& reply)
{
    transfer(address, false, reply, [](ServedUnit& u) {
        UnitBackupProcedures procedures(u.session(), u.memory());
        UnitBackup backup;
        const bool completed = u.session().runProcedure([&] { backup = procedures.backup({}); });
        if (!completed || !backup.complete())
            return failure(Outcome::Unavailable,
                           QStringLiteral("unit %1 could not be read completely").arg(u.address()));
        Result r;
        r.bytes = BackupArchive::encode(backup);
        r.fileName = QStringLiteral("unit-%1%2").arg(u.address()).arg(QLatin1String(BackupArchive::kExtension));
        return r;
    });
}

QJsonObject ServerCore::snapshot() const
{
    QJsonArray units;
    for (const auto& [a, u] : m_units) {
        QJsonObject o = unitJson(a);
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
    if (state == last)
        return;
    last = state;
    ServerEvent e;
    e.kind = ServerEvent::Kind::UnitState;
    e.unit = unit.address();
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
    e.message = QJsonObject{{QStringLiteral("type"), QStringLiteral("settings")},
                            {QStringLiteral("unit"), unit.address()},
                            {QStringLiteral("settings"), unit.settingsJson()}};
    emit event(e);
}

void ServerCore::shutdown(const std::function<void()>& done)
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_shutdownDone = done;
    m_housekeeping.stop();
    qCInfo(lcServer) << "stopping: disconnecting the units";
    if (m_jobRunning) {
        // The running procedure ends at its next wait; runJobs goes on with the disconnects.
        m_pump.requestAbort();
        return;
    }
    QTimer::singleShot(0, this, &ServerCore::finishShutdown);
}

void ServerCore::finishShutdown()
{
    if (!m_shutdownDone)
        return;
    // Taken first: the disconnects below wait, and a nested call must find nothing left to do.
    auto done = std::move(m_shutdownDone);
    m_shutdownDone = nullptr;
    m_pump.clearAbort();
    // Jobs not yet run answer that the server stops.
    std::deque<Job> left;
    left.swap(m_jobs);
    for (auto& [a, u] : m_units) {
        if (u->session().link.SendEnabled.load() == 1)
            u->session().runProcedure([u = u] { u->link().disconnect(); });
        u->setState(ServedUnit::State::Offline);
    }
    for (Job& job : left)
        job.run(); // each sees m_stopping and answers so
    done();
}
