#pragma once
#include "link/LockProcedures.h"
#include "server/LineScheduler.h"
#include "server/Role.h"
#include "server/ServerEvent.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class EventPump;
class ServedUnit;

// The one internal command interface of tolvan16d, under every protocol adapter: the units of one
// line and what can be done with them ("set these parameters of unit N", "recall program P"),
// and one stream of the changes it accepted or learned from the line (event()). No adapter
// touches the link; none of this knows HTTP.
//
// Procedures that own the line for a while (connect, the periodic status read, a recall, a store,
// a lock, a backup) run one at a time, in the order they were asked for, from a job queue on the
// event loop; a change of parameters needs none and goes out at once through the unit's edit
// path, interleaved frame by frame with other units' frames and with a running procedure.
//
// A unit is read with the connect procedure at start and after every reconnect. While online
// its status is read every statusInterval (one frame); two unanswered reads in a row make it
// offline, and it is then connected again after a backoff of 1, 2, 4 ... 30 s.
// GUI thread only.
class ServerCore : public QObject {
    Q_OBJECT
public:
    struct Options {
        QString port;         // device path or tcp://HOST:PORT
        int modelCode = 11;   // every unit's configuration
        QList<int> addresses; // empty: search the line once at start
        int statusIntervalMs = 2000;
        // The names of the units' outputs as zones, by unit and output ("Output 3" when unnamed).
        std::map<std::pair<int, int>, QString> zones;
    };

    // What a command came to, for the adapter to say in its own protocol.
    enum class Outcome {
        Ok,
        BadRequest,  // the request is wrong (`field` names what)
        Forbidden,   // the role may not do this (`field` names what)
        NotFound,    // no such unit
        Conflict,    // the unit is locked, or a program transfer is running
        Unavailable, // the unit is offline, did not answer, or the server is stopping
    };
    struct Result {
        Outcome outcome = Outcome::Ok;
        QString message;
        QString field;
        QJsonObject data;
        QByteArray bytes; // a file (backup)
        QString fileName;
    };
    using Reply = std::function<void(const Result&)>;

    ServerCore(EventPump& pump, const LineScheduler::LineFactory& makeLine, const Options& options,
               QObject* parent = nullptr);
    ~ServerCore() override;

    // Opens the line and starts reading the units (or searching for them). False with `error`
    // when the port cannot be opened.
    bool start(QString* error);
    // Ends the running procedure at its next wait, sends every connected unit the disconnect,
    // then calls `done`. Commands asked for later are refused.
    void shutdown(const std::function<void()>& done);
    bool stopping() const { return m_stopping; }

    LineScheduler& scheduler() { return m_scheduler; }
    ServedUnit* unit(int address) const;
    QList<int> addresses() const;

    // GET /units: every unit's address, configuration, online, locked, program names, the program
    // last recalled through the server (null until one is), and the names of its outputs as zones.
    QJsonArray unitsJson() const;
    QJsonObject unitJson(int address) const;
    Result settings(int address) const;
    Result programs(int address) const;
    // Checks the whole patch, then sends it as one step; the result carries the new settings.
    Result patch(int address, const QJsonObject& patch, Role role);

    void recall(int address, int program, const Reply& reply);
    void store(int address, int program, const QString& name, const Reply& reply);
    void lock(int address, LockProcedures::Level level, const QString& password, const Reply& reply);
    void unlock(int address, const QString& password, const Reply& reply);
    void backup(int address, const Reply& reply);

    // The snapshot a new subscriber starts from: every unit with its settings.
    QJsonObject snapshot() const;

signals:
    void event(const ServerEvent& event);
    // The units are known (after the search of `--address all`).
    void unitsReady();

private:
    struct Job {
        int address = 0;
        std::function<void()> run;
    };
    void enqueue(int address, std::function<void()> run);
    void scheduleJobs();
    void runJobs();
    void housekeeping();
    void addUnit(int address);
    void searchUnits();
    void connectUnit(ServedUnit& unit);
    void readNames(ServedUnit& unit);
    void readStatus(ServedUnit& unit);
    void goOffline(ServedUnit& unit);
    void publishState(ServedUnit& unit);
    void publishSettings(ServedUnit& unit);
    void finishShutdown();
    // Refuses a transfer for a unit that is missing, offline, locked or busy; null when it may go.
    std::optional<Result> transferRefusal(int address, bool lockMatters) const;
    void transfer(int address, bool lockMatters, const Reply& reply, std::function<Result(ServedUnit&)> body);
    QJsonArray programsJson(ServedUnit& unit) const;
    QJsonArray zonesJson(int address, int outputs) const;

    EventPump& m_pump;
    Options m_options;
    LineScheduler m_scheduler;
    std::map<int, ServedUnit*> m_units; // children
    std::deque<Job> m_jobs;
    bool m_jobRunning = false;
    bool m_jobsScheduled = false;
    QTimer m_housekeeping;
    bool m_stopping = false;
    std::function<void()> m_shutdownDone;
    std::map<int, bool> m_statusQueued, m_connectQueued;
    // What was last published per unit, to publish only changes.
    std::map<int, QJsonObject> m_lastState;
};
