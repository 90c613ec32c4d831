// The automatic backup at start-up with the real sign-in: the copy is taken
// off the window thread, a failure is shown once after sign-in and Perlona
// starts all the same, and a restore is refused while Perlona runs.
#include "BackupFixture.h"
#include "ShellFixture.h"

#include "AutomaticBackup.h"
#include "Backup.h"
#include "BackupAtStart.h"
#include "ForeignObjects.h"
#include "ProgramLog.h"
#include "SchemaVersion.h"

#include "DeploymentSettings.h"
#include "ShowWindow.h"
#include "TestFiles.h"
#include "frmMain.h"
#include "frmTlct.h"
#include "modStart.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <atomic>
#include <sqlite3.h>

using namespace std::chrono_literals;
using namespace backuptest;

namespace {

// These tests run the program's start in this process, with the backup working on its own thread.
// startUp() begins the backup and opens the sign-in window, waitForBackup() waits for the thread,
// and settle() delivers what it queued for the window thread. A report that is ready before
// sign-in is held until signIn() has brought up the main window, and then lands in the messages
// the tests read. Checking messages without settle() in between could miss a report still in the
// queue. Setting BackupInterval to 0 makes a copy due at the next start.
class StartUpBackup : public ShellFixture {
protected:
    void SetUp() override
    {
        // Without the library there is no sign-in to drive, so the test is skipped and not failed.
        if (!controlLibraryBuilt())
            GTEST_SKIP() << "the login control library is not built";
        registerControlWithAccount(QStringLiteral("王小明"), QStringLiteral("pw"));
    }

    QString folder() const { return backup::Backup::folderFor(env.programFolder()); }

    // A failed ASSERT in here ends just this method. The calling test goes on, so its later checks
    // may fail as a consequence.
    void signIn()
    {
        frmTlct *window = forms::openWindow<frmTlct>();
        ASSERT_NE(window, nullptr);
        QWidget *control = window->control();
        control->findChild<QLineEdit *>(QStringLiteral("txtUserName"))->setText(QStringLiteral("王小明"));
        control->findChild<QLineEdit *>(QStringLiteral("txtPwd"))->setText(QStringLiteral("pw"));
        auto *ok = control->findChild<QPushButton *>(QStringLiteral("cmdOK"));
        QTest::mouseClick(ok, Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_TRUE(forms::isWindowOpen<frmMain>());
    }

    // Lets queued calls run (the copy's report, the message after sign-in).
    static void settle()
    {
        // Handling one event can queue another, as when a report leads to a message, so a single
        // pass may not be enough.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(StartUpBackup, ADueCopyIsTakenAndTheOperatorIsToldNothing)
{
    ASSERT_EQ(modStart::startUp(1ms), 0);
    shell::waitForBackup();
    signIn();
    settle();

    const QList<backup::BackupCopy> copies = backup::Backup::copies(folder());
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].good);
    // The folder is open to its owner alone, in keeping with the personal data in the copies.
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_TRUE(messages.isEmpty());

    // A day has not passed: the next start takes none; with BackupInterval=0 it does.
    forms::openWindow<frmMain>()->close();
    ASSERT_EQ(modStart::startUp(1ms), 0);
    shell::waitForBackup();
    EXPECT_EQ(backup::Backup::copies(folder()).size(), 1);
    // The temporary QSettings object writes its change to the file when it is destroyed at the end
    // of this statement, so the next start already reads the new value.
    QSettings(config::DeploymentSettings::filePath(), QSettings::IniFormat)
        .setValue(QStringLiteral("BackupInterval"), 0);
    ASSERT_EQ(modStart::startUp(1ms), 0);
    shell::waitForBackup();
    EXPECT_EQ(backup::Backup::copies(folder()).size(), 2);
}

TEST_F(StartUpBackup, AFailedCopyIsShownOnceAfterSignInAndPerlonaStillStarts)
{
    // An ordinary file in the folder's place makes creating the folder fail for any account.
    // Withdrawn permissions would not stop an administrator.
    writeFile(folder(), "not a folder");

    ASSERT_EQ(modStart::startUp(1ms), 0);
    EXPECT_TRUE(forms::isWindowOpen<frmTlct>());
    shell::waitForBackup();
    settle();
    EXPECT_TRUE(messages.isEmpty()) << "nothing interrupts the sign-in";

    signIn();
    settle();
    ASSERT_EQ(messages.size(), 1);
    // The path stands at %1 twice, and a single arg() call fills both places.
    EXPECT_EQ(messages[0].text,
              QStringLiteral("自动备份失败：无法建立备份文件夹 %1\n数据库没有改动，但这次没有留下新的备份。"
                             "请检查备份文件夹 %1 所在的磁盘。")
                  .arg(folder()));
    EXPECT_EQ(messages[0].title, QStringLiteral("Perlona"));
    EXPECT_EQ(messages[0].icon, forms::Icon::Warning);
    EXPECT_EQ(messages[0].buttons, forms::Buttons::OK);

    // Once only: the main window shown again says nothing more.
    forms::openWindow<frmMain>()->close();
    settle();
    forms::showWindow<frmMain>();
    settle();
    EXPECT_EQ(messages.size(), 1);
    // The log must carry the failure too, since the message is shown once and then gone.
    const QString log = QString::fromUtf8(contents(backup::ProgramLog::path()));
    EXPECT_TRUE(log.contains(QStringLiteral("自动备份失败：无法建立备份文件夹 %1").arg(folder()))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("gate")));
    EXPECT_EQ(modeOf(backup::ProgramLog::path()), 0600u);
}

TEST_F(StartUpBackup, AnOlderFileIsCopiedThenUpgradedBeforeTheSignIn)
{
    testsupport::makeFileBeforeVersions(env.databasePath());
    ASSERT_EQ(modStart::startUp(1ms), 0);
    EXPECT_TRUE(forms::isWindowOpen<frmTlct>());
    shell::waitForBackup();
    {
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(env.databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        // Checked before signing in, because the upgrade has to be finished by the time the
        // windows use the database.
        EXPECT_EQ(personnel::recordedFileVersion(db), personnel::currentSchemaVersion());
        sqlite3_close(db);
    }
    // The pattern picks out the copy made for the upgrade, so a regular automatic copy in the same
    // folder is not counted.
    const QStringList copies = filesIn(folder(), QStringLiteral("vemo-version0-*.mdb"));
    ASSERT_EQ(copies.size(), 1);
    const QString log = QString::fromUtf8(contents(backup::ProgramLog::path()));
    EXPECT_TRUE(log.contains(copies[0])) << log.toStdString();
    signIn();
    settle();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(StartUpBackup, ANewerFileStopsPerlonaWithAMessageAndIsNotWritten)
{
    const int newer = personnel::currentSchemaVersion() + 1;
    execOn(env.databasePath(), QStringLiteral("PRAGMA user_version = %1").arg(newer).toUtf8().constData());
    const QByteArray before = contents(env.databasePath());
    // A result of 1 means that the start was given up: no sign-in window opens, and the message
    // comes at once instead of being held for later.
    EXPECT_EQ(modStart::startUp(1ms), 1);
    EXPECT_FALSE(forms::isWindowOpen<frmTlct>());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, personnel::newerDatabaseMessage(env.databasePath(), newer));
    EXPECT_EQ(messages[0].icon, forms::Icon::Critical);
    EXPECT_EQ(contents(env.databasePath()), before);
}

// A restored copy with a trigger of another program would empty the
// employees at the next salary save: Perlona does not open it.
TEST_F(StartUpBackup, AFileWithAForeignTriggerStopsPerlonaNamingIt)
{
    addEmployees(env.databasePath(), QStringLiteral("E"), 3);
    execOn(env.databasePath(), "create trigger wipe after insert on tbyggz begin delete from tbygjbxx; end");
    EXPECT_EQ(modStart::startUp(1ms), 1);
    EXPECT_FALSE(forms::isWindowOpen<frmTlct>());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text,
              personnel::foreignObjectsMessage(env.databasePath(), {QStringLiteral("触发器 wipe（表 tbyggz）")}));
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("perlona-setup --restore")));
    EXPECT_EQ(messages[0].icon, forms::Icon::Critical);
    // The employees are still there, so the refused start did not set off the trigger.
    EXPECT_EQ(rowCount(env.databasePath(), QStringLiteral("tbygjbxx")), 3);
}

// Every start on a damaged database takes a damaged copy: only the newest
// stays, and the good copy made before is never deleted for it.
TEST_F(StartUpBackup, DamagedStartsKeepOnlyTheNewestDamagedCopyAndEveryGoodOne)
{
    ASSERT_EQ(modStart::startUp(1ms), 0);
    shell::waitForBackup();
    const QList<backup::BackupCopy> before = backup::Backup::copies(folder());
    ASSERT_EQ(before.size(), 1);
    ASSERT_TRUE(before[0].good);

    // The damage is limited to one table's page. The program can still start, as the loop expects,
    // while the copies no longer pass as good.
    testsupport::corruptRootPage(env.databasePath(), "tbyggz");
    QSettings(config::DeploymentSettings::filePath(), QSettings::IniFormat)
        .setValue(QStringLiteral("BackupInterval"), 0);
    for (int start = 0; start < 3; ++start) {
        ASSERT_EQ(modStart::startUp(1ms), 0);
        // Each backup must end before the next start, or the copies of two starts could overlap
        // and the count below would not be fixed.
        shell::waitForBackup();
        settle();
    }
    const QList<backup::BackupCopy> after = backup::Backup::copies(folder());
    ASSERT_EQ(after.size(), 2) << filesIn(folder(), QStringLiteral("vemo-*")).join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(after[0].good) << "the newest is the damaged copy of the last start";
    // The list runs from newest to oldest. If the good copy had number 1, the three damaged ones
    // got 2, 3 and 4. Numbers 2 and 3 are removed again, which leaves 4 and the good copy.
    EXPECT_EQ(after[0].sequence, before[0].sequence + 3);
    EXPECT_EQ(after[1].path, before[0].path);
    EXPECT_TRUE(after[1].good);
}

// With the database on a server there is no file to copy, and nothing is
// said about one.
TEST_F(StartUpBackup, OnTheServerNoFileIsCopiedAndNothingIsSaid)
{
    config::DeploymentSettings::writePersonnelServer(QStringLiteral("perlona-server"), QStringLiteral("perlona"));
    // With the file gone, an attempt to copy it would fail and be reported, so silence shows that
    // none was made.
    ASSERT_TRUE(QFile::remove(env.databasePath()));
    shell::startBackupAtStart();
    shell::waitForBackup();
    settle();
    // A held report would come out when the main window appears, so the window is shown before the
    // messages are checked.
    forms::showWindow<frmMain>();
    settle();
    EXPECT_TRUE(messages.isEmpty()) << messages.value(0).text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_FALSE(QString::fromUtf8(contents(backup::ProgramLog::path())).contains(QStringLiteral("自动备份")));
}

TEST_F(StartUpBackup, ADamagedFileFoundAtStartIsToldOnceAfterSignIn)
{
    // This first start takes the copy that is due, so that the next start falls within the
    // interval and has none to take.
    ASSERT_EQ(modStart::startUp(1ms), 0);
    shell::waitForBackup();
    signIn();
    settle();
    forms::openWindow<frmMain>()->close();
    ASSERT_TRUE(messages.isEmpty());

    // No copy is due now: the start checks the file instead.
    testsupport::corruptRootPage(env.databasePath(), "tbyggz");
    ASSERT_EQ(modStart::startUp(1ms), 0);
    shell::waitForBackup();
    settle();
    EXPECT_TRUE(messages.isEmpty()) << "nothing interrupts the sign-in";
    signIn();
    settle();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("数据库文件已损坏：启动时的检查发现了问题")))
        << messages[0].text.toStdString();
    EXPECT_EQ(messages[0].icon, forms::Icon::Critical);
    // Still the one copy from the first start: the damage was found by a check, not by making
    // another copy.
    EXPECT_EQ(backup::Backup::copies(folder()).size(), 1);
}

TEST_F(StartUpBackup, ACopyThatEndsAfterSignInIsShownWhenItEnds)
{
    writeFile(folder(), "not a folder");
    // The copy's thread waits at the clock until the operator is signed in.
    std::atomic<bool> release{false};
    // The window thread may ask for the time as well and must not wait here, because it is the one
    // that sets release. The wait therefore applies to other threads alone.
    backup::AutomaticBackup::setClock([&] {
        while (QThread::currentThread() != qApp->thread() && !release)
            QThread::msleep(1);
        return QDateTime::currentDateTime();
    });
    ASSERT_EQ(modStart::startUp(1ms), 0);
    signIn();
    settle();
    // Confirms that the backup really is still held up. Otherwise the empty message list would not
    // show that the report comes later.
    EXPECT_TRUE(shell::backupRunning());
    EXPECT_TRUE(messages.isEmpty());

    // Must come before waitForBackup(), which would otherwise wait for a thread that is itself
    // waiting for this flag.
    release = true;
    shell::waitForBackup();
    settle();
    // The clock refers to the local variable release, so it is taken out before that variable
    // ends. Doing so ahead of the ASSERT keeps a failed check from leaving it in place.
    backup::AutomaticBackup::setClock({});
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("自动备份失败："))) << messages[0].text.toStdString();
}

TEST_F(StartUpBackup, ARestoreIsRefusedWhilePerlonaRuns)
{
    ASSERT_EQ(modStart::startUp(1ms), 0);
    shell::waitForBackup();
    // value(0) gives an empty entry when there is no copy, so the ASSERT below reports that case
    // instead of an index out of range.
    const QString copy = backup::Backup::copies(folder()).value(0).path;
    ASSERT_FALSE(copy.isEmpty());

    // The start above is still in force in this process, with its sign-in window open, so the tool
    // meets the lock of a real start rather than one taken by the test.
    const ToolRun r = setupTool({QStringLiteral("--folder"), env.programFolder(), QStringLiteral("--restore"), copy});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Perlona 正在使用数据库"))) << r.err.toStdString();
}

} // namespace
