/*
 * Records each edit coming from MatrixEdits as an EditStep on a QUndoStack and applies steps back
 * through MatrixEdits::applyChanges. The history registers itself as the recorder when built and
 * removes itself when destroyed. A new step joins the previous one only when both are mergeable,
 * carry the same gesture number and change the same parameter ids in the same order. Undo, redo
 * and clear all call closeGesture.
 */
#include "editor/widgets/EditHistory.h"

#include "editor/MatrixEdits.h"

#include <QAction>
#include <QKeySequence>
#include <QUndoCommand>

namespace {
// Every step has this one id, so the stack offers each new step to the previous step's mergeWith.
constexpr int kEditStepId = 0x7416;
}

// One step: the changed parameters with their codes before and after.
class EditStep : public QUndoCommand {
public:
    EditStep(EditHistory& history, ParameterChanges changes, const QString& text, bool mergeable, quint64 gesture)
        : m_history(history), m_changes(std::move(changes)), m_mergeable(mergeable), m_gesture(gesture)
    {
        setText(text);
    }

    int id() const override { return kEditStepId; }

    void undo() override { m_history.apply(m_changes, true); }
    void redo() override
    {
        // Pushed after the edit was made: the first redo has nothing to do.
        if (m_made)
            m_history.apply(m_changes, false);
        m_made = true;
    }

    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const EditStep*>(other);
        if (!m_mergeable || !next->m_mergeable || next->m_gesture != m_gesture ||
            next->m_changes.size() != m_changes.size())
            return false;
        for (std::size_t k = 0; k < m_changes.size(); ++k)
            if (!(m_changes[k].id == next->m_changes[k].id))
                return false;
        bool nothingLeft = true;
        for (std::size_t k = 0; k < m_changes.size(); ++k) {
            // The merged step keeps its own before codes and takes the newer after codes, so undo
            // returns to where the gesture started.
            m_changes[k].after = next->m_changes[k].after;
            nothingLeft = nothingLeft && m_changes[k].after == m_changes[k].before;
        }
        // Dragged back to where it started: no step at all.
        setObsolete(nothingLeft);
        return true;
    }

    std::size_t bytes() const
    {
        // The text capacity is counted in QChars, two bytes each.
        return sizeof(*this) + m_changes.capacity() * sizeof(ParameterChange) + std::size_t(text().capacity()) * 2;
    }

private:
    EditHistory& m_history;
    ParameterChanges m_changes;
    bool m_mergeable;
    quint64 m_gesture;
    bool m_made = false;
};

EditHistory::EditHistory(MatrixEdits& edits, QObject* parent) : QObject(parent), m_edits(edits)
{
    // Beyond kStepLimit, the stack drops the oldest steps.
    m_stack.setUndoLimit(kStepLimit);
    m_edits.setRecorder(this);
}

EditHistory::~EditHistory()
{
    m_edits.setRecorder(nullptr);
}

void EditHistory::recordEdit(ParameterChanges changes, const QString& text, bool mergeable)
{
    if (changes.empty())
        return;
    // Pushing calls redo once, which only sets m_made, because the edit has already been made.
    m_stack.push(new EditStep(*this, std::move(changes), text, mergeable, m_gesture));
}

void EditHistory::clear()
{
    m_stack.clear();
    closeGesture();
}

void EditHistory::apply(const ParameterChanges& changes, bool before)
{
    // A step taken back or again is never continued by the next edit.
    closeGesture();
    m_edits.applyChanges(changes, before);
}

QAction* EditHistory::createUndoAction(QObject* parent)
{
    QAction* undo = m_stack.createUndoAction(parent, QStringLiteral("Undo"));
    undo->setShortcuts(QKeySequence::Undo);
    return undo;
}

QAction* EditHistory::createRedoAction(QObject* parent)
{
    QAction* redo = m_stack.createRedoAction(parent, QStringLiteral("Redo"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    return redo;
}

std::size_t EditHistory::approximateBytes() const
{
    std::size_t total = 0;
    // Counts only the steps still on the stack; each estimate covers the step object, the capacity
    // of its change list and its text.
    for (int i = 0; i < m_stack.count(); ++i)
        total += static_cast<const EditStep*>(m_stack.command(i))->bytes();
    return total;
}
