#pragma once
#include "editor/ParameterChange.h"
#include "model/DeviceModel.h"
#include "model/MatrixParameters.h"

#include <QJsonObject>
#include <QString>
#include <optional>

// The check of a partial settings document (PATCH /api/v1/units/{a}, and every adapter that
// changes parameters) before anything is sent. The document has the schema of the unit's
// settings (PresetJson): "inputs" and "outputs" list the items to change, each picked by its
// number ("input", "output"; crosspoints by "input", bands by "band"); a value is given by its
// "code", and a gain also by "db" (both given, they must agree); a level's "muted" sets its mute.
// Texts and the other members that only describe a value ("text", "metres", "feet") are ignored.
//
// The whole document is checked first: the first problem names its field as a path into the
// document as sent, with array positions counted from 0 ("outputs[0].gain.db"), and nothing is
// changed. An operator may change the gain and mute of inputs and outputs only; anything else is
// refused with 403 naming the field. A channel the unit's configuration does not have is a 400.
// Pure function; no state, no I/O.
struct PatchProblem {
    int status = 400;
    QString field;
    QString message;
};

struct PatchCheck {
    // Every parameter the document sets to a code other than the current one, in the order the
    // editor's pages list them (a parameter set twice appears once, with its last value).
    ParameterChanges changes;
    std::optional<PatchProblem> problem;
};

PatchCheck CheckPatch(const QJsonObject& patch, const MatrixParameters& current, const DeviceModel& model,
                      bool installer);
