#pragma once
#include "model/ParameterList.h"

#include <QJsonObject>
#include <QString>
#include <vector>

// One change the server accepted or learned from the line, as every adapter hears it (the
// WebSocket hub, OSC and MQTT). `message` is the JSON a client is sent; `key` names
// what it is about, so that a slow client can be sent only the newest message per key:
//   "u7/state"                  the unit's online and lock state, its programs' names
//   "u7/settings"               the unit's settings replaced as a whole (a connect, a recall);
//                               supersedes every pending "u7/p/..." of that unit
//   "u7/p/outputs.3.gain"       one member of the settings changed (SettingsKey)
struct ServerEvent {
    enum class Kind { UnitState, Settings, Parameters };
    Kind kind = Kind::UnitState;
    int unit = 0;
    QString key;
    QJsonObject message;
    // Parameters: the parameters that changed (for adapters that speak per parameter).
    std::vector<ParameterId> ids;
};
