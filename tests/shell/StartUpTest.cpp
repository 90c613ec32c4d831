// The start-up sequence: splash, dog, the wait (ended by its deadline or by a
// click on the splash), the sign-in window once, the splash unloaded; and the
// operator told how to register the control when it is missing.
#include "ShellFixture.h"
#include "ShowWindow.h"
#include "frmStart.h"
#include "frmTlct.h"
#include "modStart.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

class StartUpTest : public ShellFixture {
protected:
    int signInWindows() const
    {
        int count = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            count += qobject_cast<frmTlct *>(w) && w->isVisible();
        return count;
    }
};

struct DogCase {
    const char *name;
    bool dogInFolder;
    friend void PrintTo(const DogCase &c, std::ostream *os) { *os << c.name; }
};

class StartUpDog : public StartUpTest, public ::testing::WithParamInterface<DogCase> {};

TEST_P(StartUpDog, UnregisteredControlIsExplainedAndTheProgramEndsCleanly)
{
    const QString dog = env.programFolder() + QStringLiteral("/dog");
    if (GetParam().dogInFolder) {
        QFile file(dog);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    EXPECT_NE(modStart::startUp(1ms), 0);

    // dog is started from the program folder with no arguments, and only when it is there.
    ASSERT_EQ(started.size(), GetParam().dogInFolder ? 1 : 0);
    if (GetParam().dogInFolder) {
        EXPECT_EQ(started[0].program, dog);
        EXPECT_TRUE(started[0].arguments.isEmpty());
    }
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].icon, forms::Icon::Critical);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("regsvr"))) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("libvemoTlct.so"))) << messages[0].text.toStdString();
    EXPECT_FALSE(forms::isWindowOpen<frmStart>());
    EXPECT_EQ(signInWindows(), 0);
    EXPECT_TRUE(endRequests.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Folder, StartUpDog,
                         ::testing::Values(DogCase{"dogPresent", true}, DogCase{"dogMissing", false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartUpTest, AfterTheWaitTheSignInWindowReplacesTheSplash)
{
    if (!controlLibraryBuilt())
        GTEST_SKIP() << "the login control library is not built";
    registerControlWithAccount(QStringLiteral("王小明"), QStringLiteral("pw"));

    EXPECT_EQ(modStart::startUp(1ms), 0);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(signInWindows(), 1);
    EXPECT_FALSE(forms::isWindowOpen<frmStart>());
}

// The wait is far longer than the test may run: only the click can end it.
TEST_F(StartUpTest, AClickOnTheSplashEndsTheWaitAndTheSignInWindowComesOnce)
{
    const bool withControl = controlLibraryBuilt();
    if (withControl)
        registerControlWithAccount(QStringLiteral("王小明"), QStringLiteral("pw"));

    QTimer::singleShot(0, [] {
        if (frmStart *splash = forms::openWindow<frmStart>())
            QTest::mouseClick(splash, Qt::LeftButton, {}, QPoint(10, 10));
    });
    const int result = modStart::startUp(std::chrono::hours(1));

    EXPECT_FALSE(forms::isWindowOpen<frmStart>());
    if (withControl) {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(signInWindows(), 1);
        EXPECT_TRUE(messages.isEmpty());
    } else {
        EXPECT_NE(result, 0);
    }
}

} // namespace
