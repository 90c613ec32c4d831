// Perlona started as from the desktop menu says nothing on the terminal: Qt's
// notes and what the programs it starts write go to the program's log.
#include "TestEnvironment.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(QuietStart, QtsNotesAndTheMascotsGoToTheLogNotTheTerminal)
{
    testsupport::TestEnvironment env;
    const QString folder = env.programFolder();
    ASSERT_TRUE(QFile::copy(testsupport::TestEnvironment::buildProgramFolder() + QStringLiteral("/Perlona"),
                            folder + QStringLiteral("/Perlona")));
    // A mascot that talks on its standard error, as a library would.
    testsupport::writeFile(folder + QStringLiteral("/dog"), "#!/bin/sh\necho 'dog: some English note' >&2\n");
    QFile::setPermissions(folder + QStringLiteral("/dog"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR")); // Qt has a word for that
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess perlona;
    perlona.setProcessEnvironment(environment);
    perlona.start(folder + QStringLiteral("/Perlona"), {});
    ASSERT_TRUE(perlona.waitForStarted(10000));

    const QString log = folder + QStringLiteral("/perlona.log");
    QDeadlineTimer deadline(15000);
    QString logged;
    while (!deadline.hasExpired()) {
        logged = QString::fromUtf8(testsupport::contents(log));
        if (logged.contains(QStringLiteral("XDG_RUNTIME_DIR")) && logged.contains(QStringLiteral("dog: some English note")))
            break;
        QTest::qWait(50);
    }
    perlona.kill();
    perlona.waitForFinished(5000);

    EXPECT_TRUE(logged.contains(QStringLiteral("Qt: QStandardPaths: XDG_RUNTIME_DIR not set"))) << logged.toStdString();
    EXPECT_TRUE(logged.contains(QStringLiteral("dog: some English note"))) << logged.toStdString();
    EXPECT_EQ(QString::fromUtf8(perlona.readAllStandardError()), QString());
    EXPECT_EQ(QString::fromUtf8(perlona.readAllStandardOutput()), QString());
    EXPECT_EQ(testsupport::modeOf(log) & 0777, 0600u);
}

} // namespace
