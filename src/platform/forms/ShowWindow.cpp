/*
 * Places and raises top-level windows; centring measures the whole frame, title bar included.
 */
#include "ShowWindow.h"

#include <QGuiApplication>
#include <QScreen>

namespace forms {

void centreOnScreen(QWidget *window)
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

void bringToFront(QWidget *window)
{
    // Clears only the minimised bit, so a window that was maximised comes back maximised.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace forms
