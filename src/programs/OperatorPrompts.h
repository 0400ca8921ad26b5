#pragma once
#include <QString>
#include <QStringList>

// The modal questions, messages and file dialogs the program and file commands put to the
// operator. The windows implement it with message boxes and file dialogs; tests script it.
// Every call is made on the GUI thread and returns once the operator has answered.
class OperatorPrompts {
public:
    enum class Icon { None, Information, Question, Warning, Critical };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~OperatorPrompts() = default;

    // A message box. A box closed without a button (Escape, title bar) answers Cancel, or No
    // when the box has no Cancel button, or Ok for a lone OK button. Non-empty `details` are
    // offered behind a button of the box (the text itself stays as it is).
    virtual Answer ask(Icon icon, Buttons buttons, const QString& text, const QString& caption,
                       const QString& details = QString()) = 0;
    // An open dialog for an existing file; an empty result means cancelled.
    virtual QString chooseOpenFile(const QString& filter) = 0;
    // A save dialog whose file name starts as `proposed` (empty: no name, the last folder); it asks
    // nothing about existing files (the callers do). An empty result means cancelled.
    virtual QString chooseSaveFile(const QString& filter, const QString& proposed) = 0;
    // A choice of one of `items`; the index chosen, or -1 when cancelled.
    virtual int chooseItem(const QString& caption, const QString& text, const QStringList& items) = 0;
};
