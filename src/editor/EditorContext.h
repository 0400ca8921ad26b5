#pragma once
#include "model/ParameterStore.h"

class DeferredSend;
class HandlerScope;
class MatrixEdits;

// What every page and dialog of the matrix editor works with: the parameters they show, the
// deferred send (marks, selection, whether the editor is on screen), the one place where operator
// edits are stored, marked and sent, and the editor's handler scope. None of them reaches the link
// in any other way. The pages connect their handlers through that scope and the dialogs nest their
// own scopes in it, so that none of them runs once the editor's destruction has begun. Owned by
// the editor window; plain references.
struct EditorContext {
    ParameterStore& store;
    DeferredSend& deferred;
    MatrixEdits& edits;
    HandlerScope& handlers;
};
