#pragma once
#include "model/ParameterList.h"

#include <QString>

#include <vector>

// One parameter's code before and after an edit.
struct ParameterChange {
    ParameterId id;
    int before = 0;
    int after = 0;
};
using ParameterChanges = std::vector<ParameterChange>;

// Where MatrixEdits reports every operator edit it has made, for an undo history. `mergeable`
// says the edit continues a gesture (a level, a frequency, a time) rather than switching something
// (a mute, a type, a polarity).
class EditRecorder {
public:
    virtual ~EditRecorder() = default;
    virtual void recordEdit(ParameterChanges changes, const QString& text, bool mergeable) = 0;
};
