#pragma once

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

// A new window of type W, shown and exposed; the test fails when it is not.
template <class W> std::unique_ptr<W> showWindow()
{
    auto window = std::make_unique<W>();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

// Deletes every window left open and what they scheduled for deletion.
// Only windows without a parent: a combo box's popup is a top-level window of
// its own, and deleting it before its box leaves the box a dangling popup.
// Guarded: deleting one window may take others (its menu) with it.
inline void deleteTopLevelWindows()
{
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->parentWidget())
            windows.append(w);
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace testsupport
