// Detached process start and its test seam.
#include "ProcessStart.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Started {
    QString program;
    QStringList arguments;
};

TEST(ProcessStart, TheSeamSeesProgramAndArgumentsUnchanged)
{
    QList<Started> started;
    forms::setProcessStarter([&](const QString &program, const QStringList &arguments) {
        started.append({program, arguments});
        return true;
    });
    const QStringList arguments{QStringLiteral("/a folder/with spaces/manual.html"), QStringLiteral("a;b|c")};
    EXPECT_TRUE(forms::startDetached(QStringLiteral("viewer"), arguments));
    forms::setProcessStarter({});

    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].program, QStringLiteral("viewer"));
    EXPECT_EQ(started[0].arguments, arguments);
}

TEST(ProcessStart, AProgramThatIsNotThereIsReportedAsNotStarted)
{
    QTemporaryDir dir;
    EXPECT_FALSE(forms::startDetached(dir.path() + QStringLiteral("/no such program"), {}));
}

// Arguments reach the program as given, with no shell in between: a command
// separator inside an argument stays text.
TEST(ProcessStart, ArgumentsReachTheProgramWithoutAShell)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path())); // the started program works there
    const bool startedOk = forms::startDetached(QStringLiteral("touch"), {QStringLiteral("marker; touch victim")});
    QDir::setCurrent(previous);
    ASSERT_TRUE(startedOk);

    const QString literal = dir.filePath(QStringLiteral("marker; touch victim"));
    // The detached process finishes on its own; wait for its file to appear.
    for (int i = 0; i < 1000 && !QFileInfo::exists(literal); ++i)
        QThread::msleep(10);
    EXPECT_TRUE(QFileInfo::exists(literal));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("victim"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("marker"))));
}

} // namespace
