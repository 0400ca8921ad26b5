#pragma once
#include "server/AccessControl.h"
#include "server/DropLog.h"
#include "server/ServerConfig.h"
#include "server/ServerEvent.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <atomic>
#include <map>
#include <thread>

class ServerCore;
struct mosquitto;
struct mosquitto_message;

// The MQTT adapter: the units' state published retained on a broker (MqttTopics.h), commands
// taken from the "/set" topics of this server's site, and discovery configurations that make
// every unit a device of a home automation system without configuration by hand.
//
// The broker connection is libmosquitto's, driven by a thread of this adapter: it connects,
// reconnects after 1, 2, 4 ... 30 s whenever the broker goes away, and hands every callback to
// the GUI thread, where everything else runs. The server's own availability is the connection's
// last will ("offline"), so a server that dies is seen as offline. Whenever the connection is
// made, the whole state is published anew (a broker without persistence forgets it on restart).
//
// A command acts with the role of the configuration and through ServerCore, so it is checked as a
// PATCH is and counted against a request rate under the name "mqtt". Commands that are retained,
// malformed, out of range or refused are dropped and counted, their reason logged (DropLog).
// Nothing is published while the broker is away: what changes meanwhile is in the state
// published at the reconnect.
class MqttAdapter : public QObject {
    Q_OBJECT
public:
    struct Stats {
        bool connected = false;
        int connects = 0;
        int received = 0;
        int taken = 0;
        int dropped = 0;
        int published = 0;
    };

    MqttAdapter(ServerCore& core, AccessControl& access, const ServerConfig::Mqtt& config, QObject* parent = nullptr);
    ~MqttAdapter() override;

    // Prepares the client (credentials, TLS, last will) and starts connecting; false with `error`
    // when the configuration cannot be used (a CA file that does not load). An unreachable broker
    // is no error: it is tried again.
    bool start(QString* error);
    // Publishes the server and its units as offline, disconnects and ends the thread (waits at
    // most two seconds for the broker).
    void stop();
    Stats stats() const { return m_stats; }

signals:
    void connectedChanged(bool connected);

private:
    void run();
    void connected(int rc);
    void disconnected(int rc);
    void message(const QByteArray& topic, const QByteArray& payload, bool retained);
    void onEvent(const ServerEvent& event);
    void publishAll();
    void publishUnit(const QJsonObject& unit);
    void publishValues(int unit, const QJsonObject& settings);
    void publish(const QByteArray& topic, const QByteArray& payload, int qos = 0, bool retain = true);

    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);
    static void onPublish(mosquitto*, void* self, int mid);

    ServerCore& m_core;
    AccessControl& m_access;
    ServerConfig::Mqtt m_config;
    mosquitto* m_client = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false}; // a stop has begun
    std::atomic<bool> m_quit{false};     // the disconnect is asked for: the thread ends
    // The offline messages of a stop not yet acknowledged by the broker.
    std::atomic<int> m_unacknowledged{0};
    Stats m_stats;
    DropLog m_drops;
    // What was last published per unit, to publish only what changed.
    std::map<int, QByteArray> m_availability, m_program, m_discovery;
};
