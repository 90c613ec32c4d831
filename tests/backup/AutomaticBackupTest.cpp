// The automatic backup as start-up runs it: settings, the operator's message
// and the program's log, for a good copy, a damaged database and copies that
// could not be made.
#include "BackupFixture.h"
#include "PersonnelFixture.h"

#include "AutomaticBackup.h"
#include "Backup.h"
#include "ProgramLog.h"

#include "DeploymentSettings.h"
#include "TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <csignal>
#include <latch>
#include <thread>
#include <sys/resource.h>

using backup::AutomaticBackup;
using backup::Outcome;
using namespace backuptest;

namespace {

class AutomaticBackupTest : public PersonnelFixture {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        AutomaticBackup::setClock([this] { return now; });
    }
    void TearDown() override
    {
        AutomaticBackup::setClock({});
        PersonnelFixture::TearDown();
    }

    void setting(const QString &key, const QVariant &value)
    {
        QSettings store(config::DeploymentSettings::filePath(), QSettings::IniFormat);
        store.setValue(key, value);
    }
    QString folder() const { return backup::Backup::folderFor(env.programFolder()); }
    QString log() const { return QString::fromUtf8(contents(backup::ProgramLog::path())); }

    QDateTime now{QDate(2026, 12, 21), QTime(8, 30, 0)};
};

TEST_F(AutomaticBackupTest, SettingsDecideWhenACopyIsDueAndHowManyStay)
{
    setting(QStringLiteral("BackupKeep"), 2);
    for (int day = 0; day < 4; ++day) {
        ASSERT_TRUE(AutomaticBackup::isDue()) << "day " << day;
        EXPECT_EQ(AutomaticBackup::run().kind, Outcome::Good);
        // The default interval is a day.
        now = now.addSecs(23 * 3600);
        EXPECT_FALSE(AutomaticBackup::isDue());
        now = now.addSecs(3600);
    }
    EXPECT_EQ(filesIn(folder()), (QStringList{QStringLiteral("vemo-000003-20261223-083000.mdb"),
                                             QStringLiteral("vemo-000004-20261224-083000.mdb")}));

    setting(QStringLiteral("BackupInterval"), 0);
    EXPECT_TRUE(AutomaticBackup::isDue()) << "BackupInterval=0 backs up at every start";
    setting(QStringLiteral("BackupInterval"), QStringLiteral("kein Wert"));
    setting(QStringLiteral("BackupKeep"), 0);
    EXPECT_EQ(config::DeploymentSettings::backupIntervalHours(), 24.0);
    EXPECT_EQ(config::DeploymentSettings::backupKeep(), 14);
}

TEST_F(AutomaticBackupTest, AGoodCopyIsLoggedAndTellsTheOperatorNothing)
{
    const Outcome outcome = AutomaticBackup::run();
    EXPECT_EQ(outcome.kind, Outcome::Good);
    EXPECT_EQ(outcome.path, folder() + QStringLiteral("/vemo-000001-20261221-083000.mdb"));
    EXPECT_TRUE(outcome.operatorMessage().isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("自动备份完成：") + outcome.path)) << log().toStdString();
    EXPECT_EQ(modeOf(backup::ProgramLog::path()), 0600u);
}

TEST_F(AutomaticBackupTest, TheStartCheckFindsADamagedPageAndSaysHowToRestore)
{
    EXPECT_EQ(AutomaticBackup::check().kind, Outcome::Good);
    EXPECT_FALSE(log().contains(QStringLiteral("启动检查")));

    testsupport::corruptRootPage(env.databasePath(), "tbyggz");
    const Outcome outcome = AutomaticBackup::check();
    EXPECT_EQ(outcome.kind, Outcome::Unsound);
    EXPECT_TRUE(outcome.databaseDamaged);
    EXPECT_TRUE(outcome.operatorMessage().startsWith(QStringLiteral("数据库文件已损坏：启动时的检查发现了问题")))
        << outcome.operatorMessage().toStdString();
    EXPECT_TRUE(outcome.operatorMessage().contains(QStringLiteral("perlona-setup --restore")));
    EXPECT_TRUE(log().contains(QStringLiteral("启动检查发现数据库已损坏"))) << log().toStdString();
    // The check copies nothing over the good backups.
    EXPECT_TRUE(backup::Backup::copies(folder()).isEmpty());
}

TEST_F(AutomaticBackupTest, ADamagedDatabaseIsToldAsSuch)
{
    damage(env.databasePath());
    const Outcome outcome = AutomaticBackup::run();

    EXPECT_EQ(outcome.kind, Outcome::Damaged);
    EXPECT_TRUE(outcome.databaseDamaged);
    const QString damaged = folder() + QStringLiteral("/vemo-000001-20261221-083000-damaged.mdb");
    EXPECT_EQ(outcome.operatorMessage(),
              QStringLiteral("数据库文件已损坏：自动备份的副本没有通过完整性检查。\n"
                             "损坏的副本另存为 %1，以前完好的备份都保留着。\n"
                             "请尽快用 perlona-setup --list-backups 找出最近一份完好的备份，"
                             "再用 perlona-setup --restore 恢复。")
                  .arg(damaged));
    EXPECT_TRUE(log().contains(QStringLiteral("自动备份没有通过完整性检查，数据库已损坏：") + damaged))
        << log().toStdString();
    // Still due: a damaged copy is no backup.
    EXPECT_TRUE(AutomaticBackup::isDue());
}

// The copies' names in the order made, and the good ones counted.
QStringList namesInTheOrderMade(const QString &folder)
{
    QStringList names;
    for (const backup::BackupCopy &copy : backup::Backup::copies(folder))
        names.prepend(QFileInfo(copy.path).fileName());
    return names;
}

// Every start takes a copy (BackupInterval 0), three stay (BackupKeep 3),
// while the clock is moved a year back, five years ahead, to 2038 and 1999
// and back: the copy just made is always kept and logged as done, the three
// kept are the three made last, and a copy from the future is told once.
TEST_F(AutomaticBackupTest, UnderAClockMovedBackAndForthTheCopiesMadeLastAreKept)
{
    setting(QStringLiteral("BackupKeep"), 3);
    setting(QStringLiteral("BackupInterval"), 0);
    const QDateTime right = now;
    struct Start {
        QDateTime clock;
        QStringList kept; // in the order made
        bool toldOfTheClock;
    };
    const Start starts[] = {
        {right, {"vemo-000001-20261221-083000.mdb"}, false},
        {right.addYears(-1), {"vemo-000001-20261221-083000.mdb", "vemo-000002-20251221-083000.mdb"}, true},
        {right.addYears(-1).addSecs(60),
         {"vemo-000001-20261221-083000.mdb", "vemo-000002-20251221-083000.mdb", "vemo-000003-20251221-083100.mdb"},
         false},
        {right.addYears(5),
         {"vemo-000002-20251221-083000.mdb", "vemo-000003-20251221-083100.mdb", "vemo-000004-20311221-083000.mdb"},
         false},
        {right.addSecs(3600),
         {"vemo-000003-20251221-083100.mdb", "vemo-000004-20311221-083000.mdb", "vemo-000005-20261221-093000.mdb"},
         true},
        {QDateTime(QDate(2038, 1, 19), QTime(3, 14, 8)),
         {"vemo-000004-20311221-083000.mdb", "vemo-000005-20261221-093000.mdb", "vemo-000006-20380119-031408.mdb"},
         false},
        {QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)),
         {"vemo-000005-20261221-093000.mdb", "vemo-000006-20380119-031408.mdb", "vemo-000007-19991231-235959.mdb"},
         true},
        {right.addDays(1),
         {"vemo-000006-20380119-031408.mdb", "vemo-000007-19991231-235959.mdb", "vemo-000008-20261222-083000.mdb"},
         false},
    };
    int start = 0;
    for (const Start &s : starts) {
        SCOPED_TRACE("start " + std::to_string(++start));
        now = s.clock;
        ASSERT_TRUE(AutomaticBackup::isDue());
        const Outcome outcome = AutomaticBackup::run();
        ASSERT_EQ(outcome.kind, Outcome::Good) << outcome.detail.toStdString();
        EXPECT_TRUE(QFileInfo::exists(outcome.path)) << "the copy just made was deleted";
        EXPECT_TRUE(log().endsWith(QStringLiteral("自动备份完成：%1\n").arg(outcome.path))) << log().toStdString();
        EXPECT_EQ(namesInTheOrderMade(folder()), s.kept);
        EXPECT_EQ(filesIn(folder(), QStringLiteral("vemo-*")).size(), 3 < start ? 3 : start);
        EXPECT_EQ(!outcome.clockWarning.isEmpty(), s.toldOfTheClock) << outcome.clockWarning.toStdString();
        EXPECT_EQ(outcome.operatorMessage(), outcome.clockWarning);
    }
    // The warning names the copy made last of those ahead, and both times.
    now = right;
    ::unlink(QFile::encodeName(folder() + QStringLiteral("/.clock-told")).constData());
    const Outcome told = AutomaticBackup::check();
    EXPECT_EQ(told.operatorMessage(),
              QStringLiteral("备份 vemo-000008-20261222-083000.mdb 的时间 2026-12-22 08:30:00 晚于现在的时间 "
                             "2026-12-21 08:30:00：电脑的时钟做这份备份时走快了，或者现在慢了。\n"
                             "备份按做成的先后保留，不会因此丢失；请检查电脑的日期和时间。"));
    EXPECT_EQ(AutomaticBackup::check().operatorMessage(), QString()) << "told once";
}

// Two programs start in the same second with a copy due: neither fails on
// the other's copy; the second finds it made and says nothing.
TEST_F(AutomaticBackupTest, TwoProgramsStartingTogetherMakeOneCopyAndNeitherFails)
{
    addEmployees(env.databasePath(), QStringLiteral("P"), 100, 20000);
    for (const double interval : {24.0, 0.0}) {
        SCOPED_TRACE(interval);
        setting(QStringLiteral("BackupInterval"), interval);
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(AutomaticBackup::isDue());
        Outcome outcomes[2];
        std::latch together(2);
        std::thread other([&] {
            together.arrive_and_wait();
            outcomes[1] = AutomaticBackup::run();
        });
        together.arrive_and_wait();
        outcomes[0] = AutomaticBackup::run();
        other.join();
        for (const Outcome &o : outcomes)
            EXPECT_TRUE(o.kind == Outcome::Good || o.kind == Outcome::TakenElsewhere) << o.operatorMessage().toStdString();
        for (const Outcome &o : outcomes)
            EXPECT_TRUE(o.operatorMessage().isEmpty()) << o.operatorMessage().toStdString();
        // A copy due once is made once; at every start, once by each.
        EXPECT_EQ(filesIn(folder(), QStringLiteral("vemo-*")).size(), interval > 0 ? 1 : 2);
        EXPECT_FALSE(log().contains(QStringLiteral("自动备份失败"))) << log().toStdString();
    }
}

struct FailureCase {
    const char *name;
    void (*arrange)(const testsupport::TestEnvironment &env);
    const char *reason; // part of the message
    friend void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }
};

class AutomaticBackupFailure : public AutomaticBackupTest, public ::testing::WithParamInterface<FailureCase> {};

// Root writes into read-only folders, so an unusable backup folder is one
// that a file stands in the way of.
void folderBlocked(const testsupport::TestEnvironment &env)
{
    writeFile(backup::Backup::folderFor(env.programFolder()), "not a folder");
}

void databaseMissing(const testsupport::TestEnvironment &env)
{
    QFile::remove(env.databasePath());
}

// The disk fills up half-way through the copy: no file may grow beyond what
// the database already takes.
void diskFull(const testsupport::TestEnvironment &env)
{
    addEmployees(env.databasePath(), QStringLiteral("P"), 200, 20000);
    QDir().mkpath(backup::Backup::folderFor(env.programFolder()));
    // A log written before the limit.
    backup::ProgramLog::write(QStringLiteral("开始"));
}

TEST_P(AutomaticBackupFailure, IsLoggedAndToldWithItsReasonAndLeavesNothingBehind)
{
    GetParam().arrange(env);
    const bool limitDisk = std::string(GetParam().name) == "diskFull";
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    if (limitDisk) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{1 << 20, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
    }
    const Outcome outcome = AutomaticBackup::run();
    if (limitDisk)
        setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(outcome.kind, Outcome::Failed);
    EXPECT_FALSE(outcome.databaseDamaged);
    const QString text = outcome.operatorMessage();
    EXPECT_TRUE(text.startsWith(QStringLiteral("自动备份失败："))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(GetParam().reason))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("数据库没有改动，但这次没有留下新的备份。请检查备份文件夹 %1 所在的磁盘。")
                                  .arg(folder())))
        << text.toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("自动备份失败：") + outcome.detail)) << log().toStdString();
    EXPECT_FALSE(log().contains(DatabasePassword));
    EXPECT_EQ(modeOf(backup::ProgramLog::path()), 0600u);
    if (QFileInfo(folder()).isDir()) {
        EXPECT_TRUE(filesIn(folder()).isEmpty()) << filesIn(folder()).join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Start, AutomaticBackupFailure,
    ::testing::Values(FailureCase{"backupFolderIsAFile", folderBlocked, "无法建立备份文件夹"},
                      FailureCase{"databaseMissing", databaseMissing, "数据库文件不存在"},
                      FailureCase{"diskFull", diskFull, "无法写入备份文件"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
