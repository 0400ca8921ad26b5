#pragma once
#include "server/AccessControl.h"
#include "server/ApiRoutes.h"
#include "server/EventHub.h"
#include "server/HttpServer.h"
#include "server/MqttAdapter.h"
#include "server/OscAdapter.h"
#include "server/ServerConfig.h"
#include "server/ServerCore.h"
#include "server/WebRemote.h"

#include <functional>
#include <memory>

class EventPump;

// tolvan16d put together: the units' core on one line, the access control, and the adapters: on
// one listener the web remote's page, the HTTP routes and the WebSocket hub; OSC over UDP and
// MQTT when configured. The line comes from a factory so that tests and benchmarks can serve a
// virtual unit; the daemon passes the paced writer. GUI thread.
class NetworkServer {
public:
    NetworkServer(EventPump& pump, const ServerConfig& config, const LineScheduler::LineFactory& makeLine,
                  AccessControl::Clock clock = {});
    ~NetworkServer();

    // Refuses a configuration that would open the units to the network without users, loads the
    // TLS certificate, opens the line and listens. False with `error`.
    bool start(QString* error);
    // Stops listening, closes the event clients, disconnects the units, then calls `done`.
    void stop(const std::function<void()>& done);

    quint16 port() const { return m_http->port(); }
    ServerCore& core() { return *m_core; }
    AccessControl& access() { return *m_access; }
    EventHub& events() { return *m_hub; }
    HttpServer& http() { return *m_http; }
    // The remotes that are configured, or null.
    OscAdapter* osc() { return m_osc.get(); }
    MqttAdapter* mqtt() { return m_mqtt.get(); }

    // Why `config` may not be served, or empty: a listen address outside loopback without users,
    // a certificate without its key.
    static QString refusal(const ServerConfig& config);

private:
    ServerConfig m_config;
    std::unique_ptr<AccessControl> m_access;
    std::unique_ptr<ServerCore> m_core;
    std::unique_ptr<ApiRoutes> m_routes;
    std::unique_ptr<WebRemote> m_web;
    std::unique_ptr<EventHub> m_hub;
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<OscAdapter> m_osc;
    std::unique_ptr<MqttAdapter> m_mqtt;
};
