// Show-or-raise: one instance per window class, loaded on first show, unloaded
// when closed, brought to the front (and restored) when shown again.
#include "ShowWindow.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class Probe : public QWidget {
public:
    Probe() { ++loads; }
    static inline int loads = 0;
};

class OtherProbe : public QWidget {};

void deliverDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ShowWindowTest : public ::testing::Test {
protected:
    void SetUp() override { Probe::loads = 0; }
    void TearDown() override
    {
        delete forms::loadedWindow<Probe>().data();
        delete forms::loadedWindow<OtherProbe>().data();
    }
};

TEST_F(ShowWindowTest, FirstShowLoadsLaterShowsBringTheSameInstanceForward)
{
    EXPECT_FALSE(forms::isWindowOpen<Probe>());
    Probe *first = forms::showWindow<Probe>();
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(forms::isWindowOpen<Probe>());

    first->showMinimized();
    Probe *second = forms::showWindow<Probe>();
    EXPECT_EQ(second, first);
    EXPECT_EQ(Probe::loads, 1);
    EXPECT_FALSE(second->isMinimized());
    EXPECT_TRUE(second->isVisible());

    // Each window class has its own instance.
    OtherProbe *other = forms::showWindow<OtherProbe>();
    EXPECT_NE(static_cast<QWidget *>(other), static_cast<QWidget *>(first));
    EXPECT_EQ(forms::showWindow<Probe>(), first);
}

TEST_F(ShowWindowTest, ClosingUnloadsAndTheNextShowLoadsAnew)
{
    QPointer<Probe> first = forms::showWindow<Probe>();
    first->close();
    EXPECT_FALSE(forms::isWindowOpen<Probe>());

    // Shown again before the event loop has deleted the closed one.
    Probe *second = forms::showWindow<Probe>();
    EXPECT_NE(second, first.data());
    EXPECT_EQ(Probe::loads, 2);
    deliverDeferredDeletes();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(forms::openWindow<Probe>(), second);
}

} // namespace
