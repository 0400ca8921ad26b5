#pragma once
#include "model/ParameterList.h"

#include <QJsonObject>
#include <QString>
#include <vector>

// Where a parameter lives in the settings JSON (PresetJson): the member that holds it, named as a
// key ("outputs.3.gain", "outputs.3.crosspoints.2", "outputs.3.bands.1", "outputs.3.dynamics.limiter.hold")
// that several parameters may share (a level and its mute, the five values of a band), and a
// partial settings document that carries just those members, in the schema a PATCH takes.
QString SettingsKey(ParameterId id);

// The members that hold `ids`, copied from the full settings document `settings`, as one partial
// document: {"outputs":[{"output":3,"gain":{...}}]}.
QJsonObject SettingsExcerpt(const QJsonObject& settings, const std::vector<ParameterId>& ids);
