// perlona-setup --backup, --restore and --list-backups, run as the operator
// runs them on a private program folder.
#include "BackupFixture.h"
#include "PersonnelFixture.h"

#include "Backup.h"
#include "DatabaseLock.h"

#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "PersonnelSchema.h"
#include "SchemaVersion.h"

#include <QDir>
#include <QFileInfo>

using namespace backuptest;

namespace {

// Each test calls the setup tool through tool() and then checks three things: the exit code, the
// text on either stream, and what is left on disk, by rows or byte for byte. Code 0 is a finished
// command, 1 a refusal or a damaged source, 2 a command line that does not fit together. Refused
// candidate files share one parameterized test, fed by small functions that each build one kind of
// bad file. Tests that expect a refusal read the current database before the run and compare it
// afterwards. Files the operator would name come from file(), while copies the tool makes itself
// are looked up in backupFolder().
class RestoreTest : public PersonnelFixture {
protected:
    QString folder() const { return env.programFolder(); }
    QString backupFolder() const { return backup::Backup::folderFor(folder()); }
    // Copies placed here do not show up in Backup::copies(backupFolder()), so a test can count the
    // tool's own backups separately.
    QString file(const QString &name) const { return env.root() + QLatin1Char('/') + name; }
    // The list is taken by value because the folder option is appended to it. Tests pass just the
    // command and its operands.
    ToolRun tool(QStringList arguments) const
    {
        arguments << QStringLiteral("--folder") << folder();
        return setupTool(arguments);
    }
    // rowCount takes the text that follows "from", so other calls here add a where clause to the
    // table name.
    qint64 employees() const { return rowCount(env.databasePath(), QStringLiteral("tbygjbxx")); }
};

TEST_F(RestoreTest, ARestoreGivesBackTheRowsOfTheCopyAndKeepsTheCurrentDatabaseFirst)
{
    // Thirty employees, each with a salary row and a photo of 5000 bytes. The counts after the
    // restore rely on all three.
    addEmployees(env.databasePath(), QStringLiteral("E"), 30, 5000);
    const ToolRun saved = tool({QStringLiteral("--backup"), file(QStringLiteral("yesterday.mdb"))});
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    // The size in parentheses is left open, since it depends on how the engine lays out the file.
    EXPECT_TRUE(saved.out.startsWith(QStringLiteral("已备份到 %1 (").arg(file(QStringLiteral("yesterday.mdb")))))
        << saved.out.toStdString();
    // The copy holds the same personal data as the database, so no one but its owner may read it.
    EXPECT_EQ(modeOf(file(QStringLiteral("yesterday.mdb"))), 0600u);

    // One employee and no salaries remain. A count of 30 afterwards can then come only from the
    // copy, and a count of 1 identifies the state just before the restore.
    exec(QStringLiteral("delete from tbygjbxx where cbh <> 'E7'"));
    exec(QStringLiteral("delete from tbyggz"));
    ASSERT_EQ(employees(), 1);

    const ToolRun restored = tool({QStringLiteral("--restore"), file(QStringLiteral("yesterday.mdb"))});
    ASSERT_EQ(restored.code, 0) << restored.err.toStdString();
    EXPECT_EQ(employees(), 30);
    EXPECT_EQ(rowCount(env.databasePath(), QStringLiteral("tbyggz")), 30);
    // Counting by photo length shows that the large values came back whole, not just the rows that
    // carry them.
    EXPECT_EQ(rowCount(env.databasePath(), QStringLiteral("tbygjbxx where length(izp) = 5000")), 30);
    EXPECT_EQ(modeOf(env.databasePath()), 0600u);
    // The pattern covers names such as vemo.mdb-wal. A log left from the replaced database must
    // not lie beside the new file, where the engine could take it for the new file's own.
    EXPECT_TRUE(filesIn(folder(), QStringLiteral("vemo.mdb-*")).isEmpty());
    // The program opens it with the password of its settings.
    db::Connection connection;
    EXPECT_NO_THROW(connection.open(config::personnelConnectionString()));

    // The database as it was before the restore is the one backup in the folder.
    const QList<backup::BackupCopy> copies = backup::Backup::copies(backupFolder());
    // This has to be an ASSERT: the lines below index the list and must not run when it is empty.
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(copies[0].good);
    EXPECT_EQ(rowCount(copies[0].path, QStringLiteral("tbygjbxx")), 1);
    // The complete output is compared, which also fixes the order: the backup of the old database
    // is reported before the restore. Passing all three values to one arg() call keeps a percent
    // sign in a path from being taken for a placeholder.
    EXPECT_EQ(restored.out, QStringLiteral("恢复前的数据库已备份为 %1\n已从 %2 恢复数据库 %3\n")
                                .arg(copies[0].path, file(QStringLiteral("yesterday.mdb")), env.databasePath()));
}

struct RefusedCase {
    // Becomes the suffix of the test's name, so it must be unique in the list and made of letters
    // and digits.
    const char *name;
    // Makes the file to restore at `path`; nothing for a missing file.
    void (*make)(const QString &path);
    // The reason expected after the file's path in the error, as UTF-8. The test adds the fixed
    // text around it.
    const char *why;
    // Without this GoogleTest prints the struct as raw bytes, which here are pointers and say
    // nothing about the case.
    friend void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }
};

// Joins the database fixture with the parameter, so each case starts with its own private folder.
class RestoreRefused : public RestoreTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RestoreRefused, TheFileIsRefusedAndTheCurrentDatabaseIsUntouched)
{
    addEmployees(env.databasePath(), QStringLiteral("E"), 5);
    // Moves what is in the write-ahead log into the main file and empties the log. Otherwise the
    // bytes read next could lack the new rows, and a later checkpoint would change the file
    // without any restore.
    execOn(env.databasePath(), "PRAGMA wal_checkpoint(TRUNCATE)");
    const QByteArray before = contents(env.databasePath());
    const QString candidate = file(QStringLiteral("candidate.mdb"));
    // A null maker leaves the path empty of any file, which is the case "missing".
    if (GetParam().make)
        GetParam().make(candidate);

    const ToolRun r = tool({QStringLiteral("--restore"), candidate});

    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("perlona-setup: 不能恢复 %1：%2\n当前数据库未改动。\n")
                         .arg(candidate, QString::fromUtf8(GetParam().why)));
    EXPECT_EQ(contents(env.databasePath()), before);
    // The candidate is judged before the current database is backed up, so a refusal does not even
    // create the backup folder.
    EXPECT_FALSE(QFileInfo::exists(backupFolder()));
    EXPECT_EQ(filesIn(folder(), QStringLiteral(".*")), QStringList()) << "a staged copy was left";
}

// Plain text lacks the header of an SQLite file, so it is turned down before any table is looked
// for.
void textFile(const QString &path)
{
    writeFile(path, "员工名单\n张三\n");
}

void foreignDatabase(const QString &path)
{
    // SQLite takes a file of zero length as an empty database. The statements below make it a
    // sound one that merely has none of the personnel tables.
    writeFile(path, {});
    execOn(path, "create table photos (name text, picture blob); insert into photos values ('a', x'00')");
}

// The salary table lost a column: a database of another version or another program.
void wrongColumns(const QString &path)
{
    // Starting from a proper personnel database leaves the columns of tbyggz as the one
    // difference, and the expected reason lists exactly the three columns made here.
    db::createPersonnelDatabase(path, PersonnelFixture::DatabasePassword);
    execOn(path, "drop table tbyggz; create table tbyggz (vcssbm TEXT, vcxm TEXT, fdx REAL)");
}

// The tables can still be read after damage(), so the file passes as a personnel database and is
// refused by the integrity check instead.
void damagedCopy(const QString &path)
{
    db::createPersonnelDatabase(path, PersonnelFixture::DatabasePassword);
    damage(path);
}

// A copy of the personnel database with an object of another program in it.
template <const char *Sql> void withForeign(const QString &path)
{
    db::createPersonnelDatabase(path, PersonnelFixture::DatabasePassword);
    execOn(path, Sql);
}
// The statements are named arrays because a string literal cannot be a template argument. Each
// instance of withForeign is then a plain function that fits RefusedCase::make. This trigger would
// empty the employee table whenever a salary row is inserted.
constexpr char WipingTrigger[] = "create trigger wipe after insert on tbyggz begin delete from tbygjbxx; end";
constexpr char View[] = "create view pay as select vcxm, fsfgz from tbyggz";
constexpr char Index[] = "create index byPay on tbyggz (fsfgz)";
constexpr char Table[] = "create table notes (line text)";

// The expected texts name a trigger or an index together with its table, but a view or a table by
// its own name alone. The lambda at the end turns the case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    File, RestoreRefused,
    ::testing::Values(
        RefusedCase{"missing", nullptr, "文件不存在"},
        RefusedCase{"notSqlite", textFile, "不是 SQLite 数据库文件"},
        RefusedCase{"foreignSqlite", foreignDatabase, "不是 Perlona 的人事数据库：缺少表 tbygjbxx"},
        RefusedCase{"wrongColumns", wrongColumns,
                    "不是 Perlona 的人事数据库：表 tbyggz 的列不是人事数据库的列（vcssbm,vcxm,fdx）"},
        RefusedCase{"foreignTrigger", withForeign<WipingTrigger>, "不是 Perlona 的人事数据库：其中有不属于 Perlona 的对象：触发器 wipe（表 tbyggz）"},
        RefusedCase{"foreignView", withForeign<View>, "不是 Perlona 的人事数据库：其中有不属于 Perlona 的对象：视图 pay"},
        RefusedCase{"foreignIndex", withForeign<Index>, "不是 Perlona 的人事数据库：其中有不属于 Perlona 的对象：索引 byPay（表 tbyggz）"},
        RefusedCase{"foreignTable", withForeign<Table>, "不是 Perlona 的人事数据库：其中有不属于 Perlona 的对象：表 notes"},
        RefusedCase{"damaged", damagedCopy,
                    "数据库已损坏（integrity_check）：row 42 missing from index sqlite_autoindex_tbygjbxx_1"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RestoreTest, ARestoreWhilePerlonaHoldsItsLockIsRefused)
{
    const QString copy = file(QStringLiteral("copy.mdb"));
    // The copy is made before any employee is added, so it holds none. The count tells the
    // databases apart later: 3 is the current one, 0 the restored one.
    ASSERT_EQ(tool({QStringLiteral("--backup"), copy}).code, 0);
    addEmployees(env.databasePath(), QStringLiteral("E"), 3);
    const QByteArray before = contents(env.databasePath());

    ToolRun r;
    {
        // A shared lock held in this process stands in for a running Perlona. The inner block ends
        // its life before the second restore, and the result is declared outside so that it can be
        // checked after that.
        const backup::DatabaseLock running = backup::DatabaseLock::shared(env.databasePath());
        r = tool({QStringLiteral("--restore"), copy});
    }
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("perlona-setup: 不能恢复：Perlona 正在使用数据库 %1。请先退出所有 Perlona，再重试。\n"
                                    "当前数据库未改动。\n")
                         .arg(env.databasePath()));
    EXPECT_EQ(contents(env.databasePath()), before);
    EXPECT_EQ(employees(), 3);

    // Once it has ended, the restore goes through.
    EXPECT_EQ(tool({QStringLiteral("--restore"), copy}).code, 0);
    EXPECT_EQ(employees(), 0);
}

TEST_F(RestoreTest, ACopyWithAnotherDatabasePasswordNeedsThatPassword)
{
    const QString copy = file(QStringLiteral("old.mdb"));
    // A file of the current layout under a password other than the one in the settings, so the
    // password is the one obstacle to restoring it.
    db::createPersonnelDatabase(copy, QStringLiteral("旧密码"));
    addEmployees(copy, QStringLiteral("OLD"), 4);
    const QString right = file(QStringLiteral("right.txt"));
    const QString wrong = file(QStringLiteral("wrong.txt"));
    // The line break is not part of the password: the tool uses the first line without it.
    writeFile(right, "旧密码\n");
    writeFile(wrong, "别的\n");

    const ToolRun asked = tool({QStringLiteral("--restore"), copy});
    EXPECT_EQ(asked.code, 1);
    EXPECT_EQ(asked.err, QStringLiteral("perlona-setup: 不能恢复 %1：它的数据库密码与设置中的不同。\n"
                                        "如果知道做这份备份时的数据库密码, 请把它写在一个文件的第一行, "
                                        "再加上 --database-password-file 该文件 重试。\n当前数据库未改动。\n")
                             .arg(copy));
    const ToolRun wrongRun = tool({QStringLiteral("--restore"), copy, QStringLiteral("--database-password-file"), wrong});
    EXPECT_EQ(wrongRun.code, 1);
    EXPECT_TRUE(wrongRun.err.contains(QStringLiteral("--database-password-file 中的密码也不是它的数据库密码。")))
        << wrongRun.err.toStdString();
    // Neither refused run brought in the four employees of the copy.
    EXPECT_EQ(employees(), 0);

    const ToolRun done = tool({QStringLiteral("--restore"), copy, QStringLiteral("--database-password-file"), right});
    ASSERT_EQ(done.code, 0) << done.err.toStdString();
    EXPECT_TRUE(done.out.contains(QStringLiteral("恢复的数据库已改用设置中的数据库密码"))) << done.out.toStdString();
    EXPECT_EQ(employees(), 4);
    // Opening with the connection string of the settings shows that the restored file was changed
    // over to their password, as the tool's message says.
    db::Connection connection;
    EXPECT_NO_THROW(connection.open(config::personnelConnectionString()));
    // The operator's copy itself keeps its own password.
    EXPECT_THROW(connection.open(PersonnelFixture::connectionString(copy, DatabasePassword)), db::DbError);
}

TEST_F(RestoreTest, AnOlderCopyIsUpgradedAsItIsRestoredAndANewerOneIsRefused)
{
    const QString older = file(QStringLiteral("older.mdb"));
    db::createPersonnelDatabase(older, DatabasePassword);
    addEmployees(older, QStringLiteral("OLD"), 4, 1000);
    testsupport::makeFileBeforeVersions(older);
    // Read after the file has been taken back to version 0, so the later comparison covers just
    // the restore. The upgrade must happen on another copy of the file.
    const QByteArray olderBytes = contents(older);

    const ToolRun done = tool({QStringLiteral("--restore"), older});
    ASSERT_EQ(done.code, 0) << done.err.toStdString();
    EXPECT_TRUE(done.out.contains(QStringLiteral("恢复的备份是版本 0 的数据库, 已升级到版本 %1")
                                      .arg(personnel::currentSchemaVersion())))
        << done.out.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("pragma user_version")).toInt(), personnel::currentSchemaVersion());
    EXPECT_EQ(rowCount(env.databasePath(), QStringLiteral("tbygjbxx where length(izp) = 1000")), 4);
    EXPECT_EQ(contents(older), olderBytes); // the operator's copy is read, never written

    // One above the program's version is the smallest number that has to be refused.
    const int newer = personnel::currentSchemaVersion() + 1;
    const QString newerCopy = file(QStringLiteral("newer.mdb"));
    db::createPersonnelDatabase(newerCopy, DatabasePassword);
    // The layout stays the current one and just the recorded number changes, so the refusal rests
    // on that number alone.
    execOn(newerCopy, QStringLiteral("PRAGMA user_version = %1").arg(newer).toUtf8().constData());
    // Read after the first restore, because that one replaced the database and its bytes.
    const QByteArray current = contents(env.databasePath());
    const ToolRun refused = tool({QStringLiteral("--restore"), newerCopy});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, QStringLiteral("perlona-setup: 不能恢复 %1：%2\n当前数据库未改动。\n")
                               .arg(newerCopy, personnel::newerDatabaseMessage(QStringLiteral("这份备份"), newer)));
    EXPECT_EQ(contents(env.databasePath()), current);
}

TEST_F(RestoreTest, CheckPrintsTheDatabasesVersion)
{
    const int current = personnel::currentSchemaVersion();
    // An older number is still reported as normal, with the program's own version added, while a
    // newer one is a failure. The one database is renumbered for each case, and its tables stay as
    // they are.
    struct Case {
        int recorded;
        QString line;
    } cases[] = {
        {current, QStringLiteral("[正常] 数据库版本: 版本 %1").arg(current)},
        {0, QStringLiteral("[正常] 数据库版本: 版本 0, 本程序的版本是 %1").arg(current)},
        {current + 1, QStringLiteral("[失败] 数据库版本: ") + personnel::newerDatabaseMessage(env.databasePath(), current + 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.recorded);
        execOn(env.databasePath(), QStringLiteral("PRAGMA user_version = %1").arg(c.recorded).toUtf8().constData());
        const ToolRun check = tool({QStringLiteral("--check")});
        EXPECT_TRUE(check.out.contains(c.line)) << check.out.toStdString();
    }
}

TEST_F(RestoreTest, CheckNamesEveryObjectForeignToTheDatabase)
{
    // The check has to pass on the untouched database first. Otherwise the failure further down
    // could have a cause other than the four objects.
    const ToolRun clean = tool({QStringLiteral("--check")});
    EXPECT_TRUE(clean.out.contains(QStringLiteral("[正常] 数据库结构: "))) << clean.out.toStdString();
    // All four are added before a single check, so a check that stopped at the first foreign
    // object would fail this test.
    for (const char *sql : {WipingTrigger, View, Index, Table})
        execOn(env.databasePath(), sql);
    const ToolRun check = tool({QStringLiteral("--check")});
    EXPECT_NE(check.code, 0);
    EXPECT_TRUE(check.out.contains(QStringLiteral("[失败] 数据库结构: "))) << check.out.toStdString();
    for (const QString &name : {QStringLiteral("触发器 wipe（表 tbyggz）"), QStringLiteral("视图 pay"),
                                QStringLiteral("索引 byPay（表 tbyggz）"), QStringLiteral("表 notes")})
        EXPECT_TRUE(check.out.contains(name)) << name.toStdString() << "\n" << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("--restore"))) << "the remedy";
}

// In the order made, whatever the clock said: a copy named before copies
// were numbered comes first, a copy made under a clock five years ahead is
// marked, and one made after it under a clock a year behind comes last.
TEST_F(RestoreTest, ListBackupsShowsTimeSizeAndRowsInTheOrderMadeAndMarksADamagedCopy)
{
    // Three employees with their salary rows give the "3 行" of tbygjbxx and tbyggz in the expected
    // lines. The other tables stay at 0.
    addEmployees(env.databasePath(), QStringLiteral("E"), 3);
    QDir().mkpath(backupFolder());
    // The content is six bytes long, which is the "6 bytes" of the listing. The name carries a
    // time but no number, so the next copy still becomes 000001.
    writeFile(backupFolder() + QStringLiteral("/vemo-20261221-080000-damaged.mdb"), "broken");
    const backup::CopyResult ahead =
        backup::Backup::takeInto(env.databasePath(), backupFolder(), 14, QDateTime(QDate(2031, 12, 20), QTime(8, 0)));
    // Made second, so it gets number 000002 and is listed last although its date is six years
    // before that of 000001.
    const backup::CopyResult behind =
        backup::Backup::takeInto(env.databasePath(), backupFolder(), 14, QDateTime(QDate(2025, 12, 20), QTime(8, 0)));

    const ToolRun r = tool({QStringLiteral("--list-backups")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Sizes are computed from the files rather than written out, since they depend on the engine's
    // pages. Locale and unit format must match those of the tool, or the texts differ.
    const auto size = [](const QString &path) {
        return QLocale::c().formattedDataSize(QFileInfo(path).size(), 1, QLocale::DataSizeTraditionalFormat);
    };
    EXPECT_EQ(r.out, QStringLiteral("备份文件夹: %1 (按做成的先后排列, 最后一份是最新的)\n"
                                    "vemo-20261221-080000-damaged.mdb  2026-12-21 08:00:00  6 bytes  已损坏, 不计入保留的份数\n"
                                    "vemo-000001-20311220-080000.mdb  2031-12-20 08:00:00  %2  (时间晚于现在: 时钟不准)  "
                                    "tbygjbxx 3 行, tbygkqxx 0 行, tbyggzpj 0 行, tbyggz 3 行, tbdlxx 0 行, tbgzff 0 行, tbxjjl 0 行, tbxgjl 0 行, tbgzffhz 0 行\n"
                                    "vemo-000002-20251220-080000.mdb  2025-12-20 08:00:00  %3  "
                                    "tbygjbxx 3 行, tbygkqxx 0 行, tbyggzpj 0 行, tbyggz 3 行, tbdlxx 0 行, tbgzff 0 行, tbxjjl 0 行, tbxgjl 0 行, tbgzffhz 0 行\n")
                         .arg(backupFolder(), size(ahead.path), size(behind.path)));
}

TEST_F(RestoreTest, ACurrentDatabaseTheEngineCannotReadIsKeptAsideWholeAndReplaced)
{
    const QString copy = file(QStringLiteral("good.mdb"));
    addEmployees(env.databasePath(), QStringLiteral("E"), 2);
    ASSERT_EQ(tool({QStringLiteral("--backup"), copy}).code, 0);
    // The text of an SQLite header followed by 4096 bytes of 0xff, 4111 bytes in all. It resembles
    // a database at first sight, yet the engine cannot open it.
    const QByteArray garbage = QByteArray("SQLite format 3") + QByteArray(4096, '\xff');
    writeFile(env.databasePath(), garbage);

    const ToolRun r = tool({QStringLiteral("--restore"), copy});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(employees(), 2);
    const QList<backup::BackupCopy> copies = backup::Backup::copies(backupFolder());
    ASSERT_EQ(copies.size(), 1);
    // The unreadable file is listed as not good but kept byte for byte, so whatever can still be
    // recovered from it is not lost through the restore.
    EXPECT_FALSE(copies[0].good);
    EXPECT_EQ(contents(copies[0].path), garbage);
    EXPECT_EQ(modeOf(copies[0].path), 0600u);
}

TEST_F(RestoreTest, ABackupOfADamagedDatabaseSaysSoAndIsKeptUnderTheDamagedName)
{
    damage(env.databasePath());
    const QString target = file(QStringLiteral("today.mdb"));
    const ToolRun r = tool({QStringLiteral("--backup"), target});
    // The command reports failure although a file was written, so a script that looks at the exit
    // code does not count it as a backup.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("perlona-setup: 数据库已损坏：副本没有通过完整性检查，另存为 %1\n")
                                     .arg(file(QStringLiteral("today-damaged.mdb")))))
        << r.err.toStdString();
    // The requested name stays free: today.mdb becomes today-damaged.mdb, and the damaged copy
    // cannot pass for a good one.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("today-damaged.mdb"))));
}

TEST_F(RestoreTest, BackupCommandsTakeNoSetUpOptions)
{
    const ToolRun both = tool({QStringLiteral("--backup"), file(QStringLiteral("a.mdb")), QStringLiteral("--list-backups")});
    EXPECT_EQ(both.code, 2);
    EXPECT_TRUE(both.err.startsWith(QStringLiteral("perlona-setup: --backup 不能与 --list-backups 同用\n"))) << both.err.toStdString();
    const ToolRun demo = tool({QStringLiteral("--restore"), file(QStringLiteral("a.mdb")), QStringLiteral("--demo")});
    // The file to restore does not exist, yet the code is 2 and not 1: the options are checked
    // against each other before any file is looked at.
    EXPECT_EQ(demo.code, 2);
    EXPECT_TRUE(demo.err.startsWith(QStringLiteral("perlona-setup: --restore 不能与 --demo 同用\n"))) << demo.err.toStdString();
    // The first command would have created this file, so its absence shows that the refusal came
    // before any copying.
    EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("a.mdb"))));
}

} // namespace
