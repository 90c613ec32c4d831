#include "ServerWaitCursor.h"

#include "detail/ServerWait.h"

#include <QCursor>
#include <QGuiApplication>

namespace forms {

void showServerWaits()
{
    db::detail::ServerWait::setIndicator([](bool waiting) {
        if (waiting)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

} // namespace forms
