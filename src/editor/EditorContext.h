#pragma once

class DeferredSend;
class HandlerScope;
class MatrixEdits;
class Session;

// What every page and dialog of the matrix editor works with: the session (parameters, command
// record, link state), the deferred send (marks, selection, senders), the one place where
// operator edits are stored and marked, and the editor's handler scope. The pages connect their
// handlers through that scope and the dialogs nest their own scopes in it, so that none of them
// runs once the editor's destruction has begun. Owned by the editor window; plain references.
struct EditorContext {
    Session& session;
    DeferredSend& deferred;
    MatrixEdits& edits;
    HandlerScope& handlers;
};
