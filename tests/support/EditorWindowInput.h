#pragma once
// How the editor window's tests type and click as the operator does.
#include "editor/widgets/ValueBox.h"

#include <QTabBar>
#include <QTest>

// Types `text` into a value box as the operator does: focus, replace, Enter.
inline void typeInto(ValueBox* box, const QString& text)
{
    box->setFocus(Qt::MouseFocusReason);
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

inline void clickTab(QTabBar* tabs, int index)
{
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
}
