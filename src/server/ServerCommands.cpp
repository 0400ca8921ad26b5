// ServerCore's commands, as the adapters call them: what the units are and hold, a change of
// parameters, and the transfers (recall, store, lock, unlock, backup) queued as jobs.
#include "server/ServerCore.h"

#include "link/Session.h"
#include "model/PresetJson.h"
#include "programs/ProgramName.h"
#include "programs/UnitBackup.h"
#include "programs/UnitBackupProcedures.h"
#include "server/PatchChecker.h"
#include "server/ServedUnit.h"
#include "server/SettingsPaths.h"

#include <algorithm>

namespace {
// Checks the answer first: a slot that did not answer reads no-answer whatever its inUse flag
// holds, and only an answered slot is split into empty and in-use.
QString stateText(const ProgramNameResult& r)
{
    return !r.answered ? QStringLiteral("no-answer") : !r.inUse ? QStringLiteral("empty") : QStringLiteral("in-use");
}

// Builds a refusal: only outcome, message and the optional field naming the request member at
// fault are set; data, bytes and file name keep their defaults.
ServerCore::Result failure(ServerCore::Outcome outcome, const QString& message, const QString& field = {})
{
    ServerCore::Result r;
    r.outcome = outcome;
    r.message = message;
    r.field = field;
    return r;
}
} // namespace

// Stays empty until the unit's program names are known; after that it always holds sixteen entries
// for programs 1..16, read from slots 1..16 of the seventeen-slot array, so slot 0 is never
// reported.
QJsonArray ServerCore::programsJson(ServedUnit& unit) const
{
    QJsonArray list;
    if (!unit.programsKnown())
        return list;
    for (int p = 1; p <= 16; ++p) {
        const ProgramNameResult& r = unit.programs()[std::size_t(p)];
        QJsonObject o{{QStringLiteral("program"), p}, {QStringLiteral("state"), stateText(r)}};
        // Only a slot that answered and is in use has a name to decode; the others carry program
        // and state alone.
        if (r.answered && r.inUse)
            o.insert(QStringLiteral("name"), ProgramName::fromImageBytes(r.name));
        list.append(o);
    }
    return list;
}

// One entry per output 1..outputs, named from the configured zones by the pair (unit address,
// output), else by the default text; for example output 3 of a unit with no zone set reads Output
// 3.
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

// An address not served gives an empty object. locked is reported only while the unit is online,
// so an offline unit always reads unlocked; program is null until a recall through the server has
// set lastProgram.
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

// One object per served unit, in the iteration order of m_units.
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
    // NotFound is checked before Unavailable in every command here, so an unknown address never
    // reads as offline.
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
    // An online unit whose names have not been read yet is refused with the same offline message.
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
    // A problem with status 403 becomes Forbidden and any other becomes BadRequest; the message is
    // prefixed with the field, and the field is also returned on its own.
    if (check.problem) {
        const PatchProblem& p = *check.problem;
        return failure(p.status == 403 ? Outcome::Forbidden : Outcome::BadRequest,
                       p.field + QLatin1Char(' ') + p.message, p.field);
    }
    // Refusals that depend on the unit follow, in the order offline, locked, transfer; transfers
    // is raised when a transfer is queued, not only while it runs, so a patch is refused while one
    // waits.
    if (!u->online())
        return failure(Outcome::Unavailable, QStringLiteral("unit %1 is offline").arg(address));
    if (u->locked())
        return failure(Outcome::Conflict, QStringLiteral("unit %1 is locked").arg(address));
    if (u->transfers > 0)
        return failure(Outcome::Conflict, QStringLiteral("a program transfer is running on unit %1").arg(address));
    // applyChanges returns at once for an empty list; the settings are taken after it, so the
    // reply already holds the changed values.
    u->applyChanges(check.changes);
    Result r;
    r.data = u->settingsJson();
    // Changes are grouped by their SettingsKey in the order first seen; for example ids a and b
    // under key K and id c under key L give two events, K with a and b, L with c.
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
            // The key names unit and member, u3/p/K for unit 3 and key K, and each message holds
            // only the excerpt of the settings for its own ids.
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

// Returns nothing when a transfer may be queued. It repeats patch's refusals except the parameter
// check, and a false lockMatters lets lock, unlock and backup go ahead on a locked unit.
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

// A refusal is replied at once and nothing is queued. Otherwise transfers is raised before
// enqueueing so that patches and other transfers are refused while this one waits, and the job
// replies once on each of its paths.
void ServerCore::transfer(int address, bool lockMatters, const Reply& reply, std::function<Result(ServedUnit&)> body)
{
    if (const auto refusal = transferRefusal(address, lockMatters)) {
        reply(*refusal);
        return;
    }
    // Cannot be null here: an unknown address was refused above.
    ServedUnit* u = unit(address);
    ++u->transfers;
    enqueue(address, [this, u, reply, body = std::move(body)] {
        // The count is lowered before the rechecks because stopping or going offline may have
        // happened while the job waited; an early return leaves it as it was before the transfer.
        // It is raised again around the body so the transfer counts while it runs.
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
        // Both must hold: completed comes from runProcedure, answered from the recall itself.
        bool completed = u.session().runProcedure([&] { answered = u.memory().recallProgram(program); });
        if (!completed || !answered)
            return failure(
                Outcome::Unavailable,
                QStringLiteral("unit %1 did not answer the recall of program %2").arg(u.address()).arg(program));
        // The recall replaced the settings on the unit, so they are read anew before the running
        // image is taken; a failure here says the recall itself happened.
        bool read = false;
        completed = u.session().runProcedure([&] { read = u.memory().readUnitSettings(); });
        if (!completed || !read)
            return failure(Outcome::Unavailable,
                           QStringLiteral("program %1 was recalled, but unit %2's settings did not "
                                          "arrive complete")
                               .arg(program)
                               .arg(u.address()));
        // Only after a full read: the session's loadImage becomes the running image, lastProgram
        // is set, and settings and state are published before the reply.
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
        // The program is written from the staging image, a copy of the running image with the
        // requested name applied, so the store holds what the unit is running now.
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
        // On success the cached slot is updated without reading the names again, and the reply's
        // name is decoded from the stored bytes rather than taken from the request.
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
    // lockMatters is false, so a locked unit is not refused here. The reply is the unit's JSON,
    // taken after publishState.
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
        // A refused password and no answer cannot be told apart here, so both become Forbidden
        // naming the password field.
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
    // Touches no unit state and publishes nothing; the archive goes back as bytes with a file
    // name, unit-5 followed by BackupArchive::kExtension for address 5.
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
