/*
 * Keeps a line edit's text passed through LockProcedures::filterPasswordText on every change, and
 * builds the Lock and Unlock dialogs' password box with that filter attached.
 */
#include "shell/PasswordFilter.h"

#include "link/LockProcedures.h"
#include "shell/UnitTextBox.h"

#include <QLabel>
#include <QLineEdit>

void PasswordFilter::attach(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        const QString filtered = LockProcedures::filterPasswordText(text);
        if (filtered == text)
            return;
        // The cursor moves back by the number of characters removed. With five characters, the
        // cursor at 5 and one character dropped, it lands at 4. max and min keep it inside the new
        // text.
        const int cursor = std::max(0, edit->cursorPosition() - int(text.size() - filtered.size()));
        edit->setText(filtered);
        edit->setCursorPosition(std::min(cursor, int(filtered.size())));
    });
}

QLineEdit* PasswordFilter::createBox(QLabel* label, QWidget* parent)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("Edit1"));
    box->setAccessibleName(QStringLiteral("Password"));
    box->setMaxLength(4);
    label->setBuddy(box);
    attach(box);
    UnitTextBox::attach(box, QStringLiteral("The password"));
    return box;
}
