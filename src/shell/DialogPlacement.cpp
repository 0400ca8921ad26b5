/*
 * Two helpers for top-level windows. One centres a window's frame on the usable area of its
 * screen, or of the primary screen if it has none. The other sets fixed-size dialog flags with
 * title, system menu, minimise and close.
 */
#include "shell/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void DialogPlacement::centreOnScreen(QWidget* window)
{
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // The frame size includes the title bar and borders, so the whole window is centred, not only
    // its client area.
    const QSize frame = window->frameGeometry().size();
    window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

void DialogPlacement::useMinimiseAndSystemButtons(QWidget* window)
{
    window->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint);
}
