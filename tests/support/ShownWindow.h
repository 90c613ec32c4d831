#pragma once

#include <QTest>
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

} // namespace testsupport
