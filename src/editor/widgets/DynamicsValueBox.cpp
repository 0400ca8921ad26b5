/*
 * Passes nonzero arrow-key and wheel steps on as stepRequested instead of changing the number.
 */
#include "editor/widgets/DynamicsValueBox.h"

void DynamicsValueBox::stepBy(int steps)
{
    if (steps != 0)
        emit stepRequested(steps);
}
