#pragma once
#include <QLoggingCategory>

// Diagnostics of tolvan16d: the units and their line (t16.server), the HTTP listener
// (t16.server.http) and the event stream (t16.server.events). Warnings and above are on; the
// daemon turns info on for its own run, QT_LOGGING_RULES="t16.server*.debug=true" adds the rest.
// Passwords, hashes and tokens are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcServer)
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
Q_DECLARE_LOGGING_CATEGORY(lcEvents)
// The remotes: OSC (t16.server.osc) and MQTT (t16.server.mqtt). Every message they drop is told
// here, with its reason.
Q_DECLARE_LOGGING_CATEGORY(lcOsc)
Q_DECLARE_LOGGING_CATEGORY(lcMqtt)
