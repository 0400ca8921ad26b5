#pragma once

class QLabel;
class QLineEdit;
class QWidget;

// The password boxes' rule: on every change, once the text holds two or more characters, every
// character with a code of 128 or more is removed. The cursor stays where the operator typed.
class PasswordFilter {
public:
    static void attach(QLineEdit* edit);
    // The password box of the Lock and Unlock dialogs ("Edit1", "Password"): four characters at
    // most, with this rule and the unit's text rule (UnitTextBox), `label` its buddy.
    static QLineEdit* createBox(QLabel* label, QWidget* parent);
};
