#pragma once
#include "platform/HandlerScope.h"
#include "shell/ComSetupChoice.h"

#include <QDialog>

class PortSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The COM Setup dialog ("COM Setup", object name Form15): the list of present ports, the "COM Select:" label and OK. A
// selection is applied at once; however the dialog closes, the port choice is saved. Besides the list: a device path
// may be typed into it, and "Network" takes a host and port of a serial device server instead (remembered while a
// serial port is used).
class ComSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit ComSetupDialog(PortSettings& ports, QWidget* parent = nullptr);
    ~ComSetupDialog() override;

    void refreshTexts();
    // What the list shows: the selected item, or the current port's name when that port is not
    // in the list.
    QString listText() const;
    QString labelText() const;
    // What the status line below says (an absent device path), empty when nothing is wrong.
    QString noteText() const;

    void done(int result) override;

protected:
    // Enter on a typed port that names none keeps the dialog open with the reason.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Every handler of this window is connected through it; the destructor cuts it first.
    HandlerScope m_handlers;
    void fillList();
    void showCurrent();
    // Takes the port typed into the list; false (and the reason below the list) when it names
    // no port.
    bool takeTypedPath();
    void takeNetwork();

    PortSettings& m_ports;
    ComSetupChoice m_choice;
    QLabel* m_label;
    QComboBox* m_list;
    QPushButton* m_ok;
    QRadioButton* m_serial;
    QRadioButton* m_network;
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLabel* m_note;
};
