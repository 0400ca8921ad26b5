/*
 * Keeps the text boxes whose text goes to a unit free of characters that UnitText refuses.
 * attach() gives a box a validator that turns down each edit failing UnitText::isSendable and
 * shows the refusal as a tooltip just under the box. check() tests text that reached the box some
 * other way, and shows the refusal in a modal warning box.
 */
#include "shell/UnitTextBox.h"

#include "link/UnitText.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QToolTip>
#include <QValidator>

namespace {

class UnitTextValidator : public QValidator {
public:
    UnitTextValidator(QLineEdit* edit, const QString& field) : QValidator(edit), m_edit(edit), m_field(field) {}

    // The cursor position is not used and the input is never changed. Only Acceptable or Invalid
    // is returned, so QLineEdit either takes the whole edit or keeps its previous text.
    State validate(QString& input, int&) const override
    {
        if (UnitText::isSendable(input))
            return Acceptable;
        // The edit is refused and the box keeps its text; the operator learns why where he types.
        if (m_edit)
            QToolTip::showText(m_edit->mapToGlobal(QPoint(0, m_edit->height())), UnitText::refusal(m_field, input),
                               m_edit);
        return Invalid;
    }

private:
    // QPointer goes null if the line edit is destroyed, which the check in validate() relies on
    // before placing the tooltip.
    QPointer<QLineEdit> m_edit;
    QString m_field;
};

} // namespace

void UnitTextBox::attach(QLineEdit* edit, const QString& field)
{
    // The edit is the validator's Qt parent, so the edit deletes it.
    edit->setValidator(new UnitTextValidator(edit, field));
}

bool UnitTextBox::check(QLineEdit* edit, const QString& field, QWidget* parent)
{
    const QString text = edit->text();
    if (UnitText::isSendable(text))
        return true;
    // The caption is the parent's window title, or the field name when no parent is given.
    QMessageBox box(QMessageBox::Warning, parent ? parent->windowTitle() : field, UnitText::refusal(field, text),
                    QMessageBox::Ok, parent);
    box.exec();
    return false;
}
