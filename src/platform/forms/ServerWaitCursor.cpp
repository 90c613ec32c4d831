/*
 * Sets the callback that turns waiting into a cursor. Override cursors stack in Qt, so each true
 * needs one false after it.
 */
#include "ServerWaitCursor.h"

#include "ServerWait.h"

#include <QCursor>
#include <QGuiApplication>

namespace forms {

void showServerWaits()
{
    db::ServerWait::setIndicator([](bool waiting) {
        if (waiting)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

} // namespace forms
