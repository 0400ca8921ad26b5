#pragma once
#include "editor/ParameterChange.h"

#include <QObject>
#include <QUndoStack>

class MatrixEdits;
class QAction;

// The editor's undo history: one step per gesture over everything MatrixEdits records. A fader
// drag, a run of arrow clicks or of arrow keys on one control continue the step before while the
// gesture is open and they change the same parameters; a switch (a mute, a type) is always a step
// of its own. closeGesture() ends the open gesture: a mouse press on anything but a button, Enter,
// a focus change, a page or channel switch. Undo and redo go back through MatrixEdits, which stores
// and sends the values. New, Open, connect and recall clear it; it keeps at most kStepLimit steps.
// GUI thread only.
class EditHistory : public QObject, public EditRecorder {
    Q_OBJECT
public:
    static constexpr int kStepLimit = 10000;

    explicit EditHistory(MatrixEdits& edits, QObject* parent = nullptr);
    ~EditHistory() override;

    void recordEdit(ParameterChanges changes, const QString& text, bool mergeable) override;
    void closeGesture() { ++m_gesture; }
    void clear();

    QUndoStack& stack() { return m_stack; }
    // Undo / Redo actions whose texts name the step ("Undo Output 3 PEQ 2 gain"), with Ctrl+Z, and
    // Ctrl+Shift+Z and Ctrl+Y, for a menu or a window of `parent`.
    QAction* createUndoAction(QObject* parent);
    QAction* createRedoAction(QObject* parent);

    // The values of every step still undoable, bytes on the heap included (for the benchmark).
    std::size_t approximateBytes() const;

private:
    friend class EditStep;
    void apply(const ParameterChanges& changes, bool before);

    MatrixEdits& m_edits;
    QUndoStack m_stack;
    quint64 m_gesture = 0;
};
