#pragma once
#include <QString>

class QLineEdit;
class QWidget;

// The text boxes whose text goes to a unit as it is (banner lines, passwords): a character the
// unit cannot receive (UnitText) is refused as it is typed or pasted, and a tooltip at the box
// says why. A text set by the program itself is not checked by the box: check() before sending.
class UnitTextBox {
public:
    // `field` names the box in the messages ("Banner line 1", "Password").
    static void attach(QLineEdit* edit, const QString& field);
    // True when `edit`'s text can be sent; otherwise shows the reason in a warning box over
    // `parent` (captioned with its title) and returns false.
    static bool check(QLineEdit* edit, const QString& field, QWidget* parent);
};
