#pragma once
#include "editor/widgets/ValueBox.h"

// The numeric box of a Comp/Limit row. Its positions are table codes, so the arrow keys and the
// wheel do not step the number: they ask the row's arrows to step (stepRequested), exactly as a
// click on them would. A typed value is raised with valueEntered() as in any ValueBox.
class DynamicsValueBox : public ValueBox {
    Q_OBJECT
public:
    explicit DynamicsValueBox(QWidget* parent = nullptr) : ValueBox(parent) {}

    void stepBy(int steps) override;

signals:
    void stepRequested(int steps);
};
