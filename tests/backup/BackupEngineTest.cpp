// The copy engine: a consistent copy while another connection writes, the
// names and modes of the copies, rotation that a damaged copy never
// disturbs, when a copy is due, and leftovers of a killed copy.
#include "BackupFixture.h"
#include "PersonnelFixture.h"

#include "Backup.h"
#include "BackupError.h"
#include "DatabaseLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using backup::Backup;
using namespace backuptest;

namespace {

// The name of the folder only, nothing is created here. Tests that put files in it before a copy
// is taken call mkpath first.
class BackupEngine : public PersonnelFixture {
protected:
    QString folder() const { return Backup::folderFor(env.programFolder()); }
    // Takes whole hours from 0 to 23 of one fixed day, so the expected names can be read off:
    // at(3) becomes 20261201-030000.
    QDateTime at(int hour) const { return QDateTime(QDate(2026, 12, 1), QTime(hour, 0, 0)); }
};

TEST_F(BackupEngine, ACopyTakenWhileAnotherConnectionWritesHoldsAConsistentMoment)
{
    // 400 photos of 20000 bytes give the copy about 8 MB to read, so the writer has time to commit
    // while it runs.
    addEmployees(env.databasePath(), QStringLiteral("A"), 400, 20000);

    // The writer adds one employee and his salary per transaction and counts
    // what has been committed.
    std::atomic<int> committed{0};
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        sqlite3 *db = nullptr;
        // The writer needs a connection of its own, as another program would have. With the
        // timeout it waits up to five seconds for a lock instead of failing at once with
        // SQLITE_BUSY.
        sqlite3_open_v2(QFile::encodeName(env.databasePath()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 5000);
        // `stop` is looked at only between transactions, so the last one is finished whole.
        for (int i = 1; !stop; ++i) {
            // Both rows go into one transaction. A copy that mixed two moments could then show
            // itself by different counts in the two tables.
            const QByteArray sql = QStringLiteral("begin; insert into tbygjbxx (cbh, vcxm) values ('W%1', 'W%1');"
                                                  " insert into tbyggz (vcxm, fdx) values ('W%1', 1); commit;")
                                       .arg(i).toUtf8();
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                break;
            // Set only after the commit has returned, so the count never runs ahead of the rows in
            // the database and `before` is a true lower limit.
            committed = i;
        }
        sqlite3_close(db);
    });
    // With at least 20 transactions committed first, the comparisons below cannot pass on a copy
    // that has no rows of the writer.
    while (committed < 20)
        std::this_thread::yield();
    const int before = committed;
    const backup::CopyResult copy = Backup::copyTo(env.databasePath(), env.root() + QStringLiteral("/copy.mdb"));
    const int after = committed;
    stop = true;
    // Joined before the first ASSERT: a failing ASSERT leaves the function, and destroying a
    // thread that is still joinable ends the whole test program.
    writer.join();

    ASSERT_TRUE(copy.good) << copy.problem.toStdString();
    EXPECT_EQ(copy.path, env.root() + QStringLiteral("/copy.mdb"));
    const QString c = copy.path;
    // rowCount puts its argument behind "from" as it is, so a where clause may follow the table.
    // The count alone would not reveal a gap: with W1 to W23 and W25, `written` is 24, but only 23
    // rows have a number up to 24, and the check below fails.
    const qint64 written = rowCount(c, QStringLiteral("tbygjbxx where cbh like 'W%'"));
    EXPECT_GE(written, before) << "a row committed before the copy began is missing";
    EXPECT_LE(written, after);
    // A moment, not a mixture: the first `written` transactions whole, in both tables.
    EXPECT_EQ(rowCount(c, QStringLiteral("tbygjbxx where cbh like 'W%' and cast(substr(cbh, 2) as integer) <= %1")
                              .arg(written)), written);
    EXPECT_EQ(rowCount(c, QStringLiteral("tbyggz where vcxm like 'W%'")), written);
    EXPECT_EQ(rowCount(c, QStringLiteral("tbygjbxx where cbh like 'A%' and length(izp) = 20000")), 400);
    EXPECT_EQ(modeOf(c), 0600u);
    // One self-contained file: nothing beside it, and no WAL mode to need one.
    EXPECT_EQ(filesIn(env.root(), QStringLiteral("copy.mdb*")), QStringList{QStringLiteral("copy.mdb")});
    // Byte 18 of an SQLite file is the format's write version: 1 for a rollback journal, 2 for
    // WAL.
    EXPECT_EQ(contents(c).at(18), 1) << "the copy is still marked for WAL";
}

TEST_F(BackupEngine, AutomaticCopiesAreNumberedAndNamedAfterTheirTimeInAPrivateFolder)
{
    // One-digit hour, minute and second show that the name pads them: 9:05:07 becomes 090507.
    const QDateTime now(QDate(2026, 12, 21), QTime(9, 5, 7));
    const backup::CopyResult first = Backup::takeInto(env.databasePath(), folder(), 14, now);
    const backup::CopyResult second = Backup::takeInto(env.databasePath(), folder(), 14, now);

    EXPECT_EQ(first.path, folder() + QStringLiteral("/vemo-000001-20261221-090507.mdb"));
    // Two copies in one second keep both.
    EXPECT_EQ(second.path, folder() + QStringLiteral("/vemo-000002-20261221-090507.mdb"));
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(first.path), 0600u);
    EXPECT_EQ(filesIn(folder()), (QStringList{QStringLiteral("vemo-000001-20261221-090507.mdb"),
                                             QStringLiteral("vemo-000002-20261221-090507.mdb")}));
    // An ASSERT, because first() on an empty list is not allowed.
    ASSERT_EQ(Backup::copies(folder()).size(), 2);
    EXPECT_EQ(Backup::copies(folder()).first().path, second.path) << "the last made first";
}

TEST_F(BackupEngine, RotationKeepsTheGoodCopiesMadeLastAndDeletesTheFirstMade)
{
    // The good copies are limited to three. With the two old files, number 1 makes three and all
    // stay; number 2 makes four, and the old copy of 20261130 goes. The one named 2030 is the
    // later of the two old ones and stays for now.
    QDir().mkpath(folder());
    // Kept aside under its own name: neither counted nor deleted.
    writeFile(folder() + QStringLiteral("/vemo-000000-20261201-000000-damaged.mdb"), "broken");
    // Copies of an install from before the numbers: older than every numbered one.
    writeFile(folder() + QStringLiteral("/vemo-20301201-000000.mdb"), "x");
    writeFile(folder() + QStringLiteral("/vemo-20261130-000000.mdb"), "x");
    for (int hour = 1; hour <= 2; ++hour)
        ASSERT_TRUE(Backup::takeInto(env.databasePath(), folder(), 3, at(hour)).good);
    EXPECT_EQ(filesIn(folder()), (QStringList{QStringLiteral("vemo-000000-20261201-000000-damaged.mdb"),
                                             QStringLiteral("vemo-000001-20261201-010000.mdb"),
                                             QStringLiteral("vemo-000002-20261201-020000.mdb"),
                                             QStringLiteral("vemo-20301201-000000.mdb")}));
    // Each further copy pushes out one: number 3 the old copy named 2030, number 4 number 1, and
    // number 5 number 2. Its late date does not save the old copy from the numbered ones.
    for (int hour = 3; hour <= 5; ++hour)
        ASSERT_TRUE(Backup::takeInto(env.databasePath(), folder(), 3, at(hour)).good);

    EXPECT_EQ(filesIn(folder()), (QStringList{QStringLiteral("vemo-000000-20261201-000000-damaged.mdb"),
                                             QStringLiteral("vemo-000003-20261201-030000.mdb"),
                                             QStringLiteral("vemo-000004-20261201-040000.mdb"),
                                             QStringLiteral("vemo-000005-20261201-050000.mdb")}));
}

TEST_F(BackupEngine, ADamagedDatabaseGivesADamagedCopyThatPushesNoGoodCopyOut)
{
    // Two good copies with a limit of two: the folder is full, so a third copy that counted would
    // push number 1 out.
    ASSERT_TRUE(Backup::takeInto(env.databasePath(), folder(), 2, at(1)).good);
    ASSERT_TRUE(Backup::takeInto(env.databasePath(), folder(), 2, at(2)).good);
    damage(env.databasePath());

    // The damage leaves every page readable, so the copy is completed and the fault is reported in
    // the result, not thrown as a BackupError.
    const backup::CopyResult copy = Backup::takeInto(env.databasePath(), folder(), 2, at(3));

    EXPECT_FALSE(copy.good);
    EXPECT_FALSE(copy.problem.isEmpty());
    // A damaged copy uses up a number like a good one; the ending keeps it apart from those that
    // rotation counts.
    EXPECT_EQ(copy.path, folder() + QStringLiteral("/vemo-000003-20261201-030000-damaged.mdb"));
    EXPECT_EQ(modeOf(copy.path), 0600u);
    EXPECT_EQ(filesIn(folder()), (QStringList{QStringLiteral("vemo-000001-20261201-010000.mdb"),
                                             QStringLiteral("vemo-000002-20261201-020000.mdb"),
                                             QStringLiteral("vemo-000003-20261201-030000-damaged.mdb")}));
    // The damaged copy does not count as the newest.
    EXPECT_FALSE(Backup::isDue(folder(), 24, at(3).addSecs(60)));
    // This call tells the two apart. The good copy of 02:00 is an hour old, more than the half
    // hour allowed, so one is due; the damaged copy of 03:00 would have an age of zero.
    EXPECT_TRUE(Backup::isDue(folder(), 0.5, at(3)));
}

TEST_F(BackupEngine, NoCopyIsLeftWhenNoneCouldBeMade)
{
    const QString taken = env.root() + QStringLiteral("/taken.mdb");
    writeFile(taken, "mine");
    try {
        Backup::copyTo(env.databasePath(), taken);
        // Reached only when copyTo did not throw; without it a silent success would pass the test.
        ADD_FAILURE() << "an existing file was overwritten";
    } catch (const backup::BackupError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("备份文件已存在：") + taken);
    }
    EXPECT_EQ(contents(taken), QByteArray("mine"));

    const QString missing = env.root() + QStringLiteral("/nothing.mdb");
    try {
        Backup::copyTo(missing, env.root() + QStringLiteral("/copy.mdb"));
        ADD_FAILURE() << "a missing database was copied";
    } catch (const backup::BackupError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("数据库文件不存在：") + missing);
    }
    // filesIn lists hidden files too, so a partial .copy.mdb.part, a journal beside a copy or an
    // empty nothing.mdb made by opening the missing database would all show up here.
    EXPECT_EQ(filesIn(env.root(), QStringLiteral("*mdb*")), QStringList{QStringLiteral("taken.mdb")});
}

TEST_F(BackupEngine, ALeftoverOfAKilledCopyGoesButACopyInProgressStays)
{
    QDir().mkpath(folder());
    const QString leftover = folder() + QStringLiteral("/.vemo-20261201-010000.mdb.part");
    const QString inProgress = folder() + QStringLiteral("/.vemo-20261201-020000.mdb.part");
    writeFile(leftover, "half");
    writeFile(inProgress, "half");
    // The lock is the only thing that marks this file as in use; name pattern and content are like
    // the leftover's. flock belongs to the open file, so it also holds against a second open in
    // this same process, and the descriptor must stay open until takeInto is done.
    const int writer = ::open(QFile::encodeName(inProgress).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    ASSERT_TRUE(Backup::takeInto(env.databasePath(), folder(), 14, at(3)).good);
    ::close(writer);

    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(inProgress));
}

// dog outlives Perlona: a program started while the lock is held must not keep it.
TEST_F(BackupEngine, TheLockIsNotInheritedByAProgramPerlonaStarts)
{
    qint64 child = 0;
    {
        const backup::DatabaseLock held = backup::DatabaseLock::shared(env.databasePath());
        // Proves that the shared lock is really held; otherwise finding it free later would mean
        // nothing.
        ASSERT_FALSE(backup::DatabaseLock::tryExclusive(env.databasePath()).has_value());
        // sleep runs for 60 seconds and so is still alive when the block ends and `held` is
        // released.
        ASSERT_TRUE(QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("60")}, QString(), &child));
    }
    // Asked while sleep still runs, and stored so that the process is killed before the result is
    // checked.
    const bool free = backup::DatabaseLock::tryExclusive(env.databasePath()).has_value();
    ::kill(pid_t(child), SIGKILL);
    EXPECT_TRUE(free);
    EXPECT_EQ(modeOf(backup::DatabaseLock::lockPath(env.databasePath())), 0600u);
}

struct DueCase {
    const char *name;
    QStringList files;    // in the backup folder
    // May be a fraction of an hour.
    double intervalHours;
    bool due;
    // Lets a failing case be printed by its name instead of as raw bytes.
    friend void PrintTo(const DueCase &c, std::ostream *os) { *os << c.name; }
};

class BackupDue : public BackupEngine, public ::testing::WithParamInterface<DueCase> {};

// "Now" is 2026-12-21 12:00.
TEST_P(BackupDue, ACopyIsDueWhenTheNewestGoodOneIsOlderThanTheInterval)
{
    // Made for every case, so "noCopy" stands for an empty folder, not for a missing one.
    QDir().mkpath(folder());
    // The files hold a single letter and no database, so the answer has to come from their names.
    for (const QString &name : GetParam().files)
        writeFile(folder() + QLatin1Char('/') + name, "x");
    EXPECT_EQ(Backup::isDue(folder(), GetParam().intervalHours, QDateTime(QDate(2026, 12, 21), QTime(12, 0))),
              GetParam().due);
}

// The limit itself counts as due: a copy of 12:00 the day before is 24 hours old and due, one of
// 13:00 is 23 hours old and not. A copy dated after "now" does not put off the next one. The case
// names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Folder, BackupDue,
    ::testing::Values(
        DueCase{"noCopy", {}, 24, true},
        DueCase{"youngerThanTheInterval", {"vemo-20261220-130000.mdb"}, 24, false},
        DueCase{"exactlyTheInterval", {"vemo-20261220-120000.mdb"}, 24, true},
        DueCase{"olderThanTheInterval", {"vemo-20261219-120000.mdb"}, 24, true},
        DueCase{"theNewestDecides", {"vemo-20261219-120000.mdb", "vemo-20261221-110000-2.mdb"}, 24, false},
        DueCase{"onlyADamagedCopy", {"vemo-20261221-110000-damaged.mdb"}, 24, true},
        // The copy made last decides, whatever the times in the names.
        DueCase{"theLastMadeIsYoung", {"vemo-000001-20311221-110000.mdb", "vemo-000002-20261221-110000.mdb"}, 24,
                false},
        DueCase{"theLastMadeIsOld", {"vemo-000001-20261221-110000.mdb", "vemo-000002-20251221-110000.mdb"}, 24,
                true},
        DueCase{"theLastMadeIsFromTheFuture", {"vemo-000001-20261221-110000.mdb", "vemo-000002-20311221-110000.mdb"},
                24, true},
        DueCase{"aNumberedCopyIsNewerThanAnyOld", {"vemo-20301221-110000.mdb", "vemo-000001-20261221-110000.mdb"}, 24,
                false},
        DueCase{"intervalZero", {"vemo-20261221-120000.mdb"}, 0, true},
        DueCase{"clockWentBack", {"vemo-20261222-120000.mdb"}, 24, true},
        DueCase{"otherFilesDoNotCount", {"vemo-latest.mdb", "notes.txt", ".vemo-20261221-110000.mdb.part"}, 24, true}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
