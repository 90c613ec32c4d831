/*
 * Closes a payroll month against a real database and checks what reaches the history table tbgzff,
 * the log and the backup folder. A test fills the salary table tbyggz, calls close() with the
 * state of the month that the operator is supposed to have seen, and then compares the two tables.
 * The same connection serves the whole test, while the race between two desks runs in two separate
 * processes. The tests in MonthCloseFileTest run on the SQLite file alone.
 */
#include "Backup.h"
#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "MonthClose.h"
#include "PersonnelFixture.h"
#include "ProgramFolder.h"
#include "Recordset.h"
#include <QFile>
#include <QProcess>

#ifndef PAYROLL_PEER
// The program that the two-desk test starts; a definition from the build takes the place of this
// one.
#define PAYROLL_PEER ""
#endif

namespace {

using payroll::ClosedMonth;
using payroll::MonthClose;

const QString Month = QStringLiteral("2026-12");
// Whole seconds, so that the time can be compared for equality after it has been stored and read
// back.
const QDateTime At(QDate(2026, 12, 21), QTime(10, 30, 5));

// The thirteen columns in the order insert() fills them: department, name, five additions, five
// deductions and the net pay. Both tables are read through this one list, so their rows can be
// compared value by value.
const QString SalaryColumns =
    QStringLiteral("vcssbm, vcxm, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, fylbx, fzfgjj, fsds, fsfgz");

class MonthCloseTest : public OnEngine<PersonnelFixture> {
protected:
    void SetUp() override
    {
        PersonnelFixture::SetUp();
        conn.open(config::personnelConnectionString());
    }
    // Only the file engine gets a backup plan. That is why the first test expects one backup there
    // and none on the server.
    std::optional<backup::AutomaticBackup::Plan> backupPlan() const
    {
        if (onServer())
            return std::nullopt;
        return backup::AutomaticBackup::Plan::current();
    }
    // `seen` is the month as the operator was last shown it. Leaving it out means the month was
    // shown as open, so closing an already closed month that way is refused.
    MonthClose::Result close(const QString &who, const std::optional<ClosedMonth> &seen = std::nullopt)
    {
        MonthClose monthClose(conn, backupPlan());
        return monthClose.close(Month, who, At, seen);
    }
    // Reads the month through a MonthClose of its own; no plan is needed because nothing is closed
    // here.
    std::optional<ClosedMonth> closed()
    {
        return MonthClose(conn, std::nullopt).closed(Month);
    }
    // `amounts` must hold exactly ten values, which with the department, the name and the net pay
    // fill the thirteen placeholders. The default net pay of 1 is a stale value on purpose: a test
    // can tell from it whether the recompute has run.
    void insert(const QString &name, const QVariantList &amounts, const QVariant &netPay = 1)
    {
        QVector<QVariant> values{QStringLiteral("人事部"), name};
        for (const QVariant &a : amounts)
            values << a;
        values << netPay;
        exec(QStringLiteral("insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)"), values);
    }
    // Every row of a query, each as its values.
    QVector<QVariantList> rows(const QString &sql, const QVariantList &parameters = {})
    {
        db::Command command(conn);
        command.setText(sql);
        for (const QVariant &p : parameters)
            command.addParameter(p);
        db::Recordset rs = command.executeQuery();
        QVector<QVariantList> out;
        for (int r = 0; r < rs.recordCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < rs.fieldCount(); ++c)
                row << rs.valueAt(r, c);
            out << row;
        }
        return out;
    }
    // Sorted by rowid here and in historyRows(), so equal lists also mean that the rows were
    // copied in the same order.
    QVector<QVariantList> salaryRows()
    {
        return rows(QStringLiteral("select %1 from tbyggz order by rowid").arg(SalaryColumns));
    }
    QVector<QVariantList> historyRows()
    {
        return rows(QStringLiteral("select %1 from tbgzff where cyf=? order by rowid").arg(SalaryColumns), {Month});
    }
    // A log that cannot be opened reads as empty text, so a check for a line in it then fails.
    QString log() const
    {
        QFile f(config::programFolder() + QStringLiteral("/perlona.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    int backups() const { return int(backup::Backup::copies(backup::Backup::folderFor(config::programFolder())).size()); }
    void insertThree()
    {
        // Additions 3000 + 200 + 500 + 100 + 300 = 4100, deductions 150 + 240 + 60 + 300 + 85 =
        // 835, net pay 3265.
        insert(QStringLiteral("张三"), {3000, 200, 500, 100, 300, 150, 240, 60, 300, 85});
        // Fractions and widely different sizes, to show that the copy neither rounds nor cuts an
        // amount.
        insert(QStringLiteral("李四"), {1234.567, 0.1, 0.2, 1e-7, 99999999.99, 0.3, 1, 2, 3, 4.125});
        // A Null component gives a Null net pay, copied as Null.
        insert(QStringLiteral("王五"), {1000, QVariant(), 0, 0, 0, 0, 0, 0, 0, 0});
    }

    db::Connection conn;
};
PERLONA_ON_BOTH_ENGINES(MonthCloseTest);

TEST_P(MonthCloseTest, TheMonthHoldsExactlyTheSalaryTableAfterTheRecompute)
{
    insertThree();
    const MonthClose::Result result = close(QStringLiteral("甲"));
    ASSERT_EQ(result.outcome, MonthClose::Outcome::Closed);
    EXPECT_EQ(result.rows, 3);
    // insert() stored 1, so 3265 can only come from the recompute that is part of the close.
    EXPECT_EQ(scalar(QStringLiteral("select fsfgz from tbyggz where vcxm='张三'")).toDouble(), 3265);
    EXPECT_TRUE(scalar(QStringLiteral("select fsfgz from tbyggz where vcxm='王五'")).isNull());
    const QVector<QVariantList> salary = salaryRows();
    ASSERT_EQ(salary.size(), 3);
    // The salary rows were read after the close, so this compares the history with the recomputed
    // table, Null values included.
    EXPECT_EQ(historyRows(), salary);
    EXPECT_EQ(column(QStringLiteral("select distinct vcjsr from tbgzff")), QVariantList{QStringLiteral("甲")});
    EXPECT_EQ(scalar(QStringLiteral("select djssj from tbgzff where vcxm='李四'")).toDateTime(), At);
    const std::optional<ClosedMonth> month = closed();
    ASSERT_TRUE(month);
    EXPECT_EQ(*month, (ClosedMonth{Month, 3, QStringLiteral("甲"), At}));
    EXPECT_TRUE(log().contains(QStringLiteral("月结 2026-12：3 名员工，操作员 甲")));
    EXPECT_EQ(backups(), onServer() ? 0 : 1);
}

// Follows one month through a first close by 甲, a refused second close, a replacement by 乙 and a
// refused replacement from outdated knowledge.
TEST_P(MonthCloseTest, ClosingAgainIsRefusedAndReplacingReplacesEveryRow)
{
    insertThree();
    ASSERT_EQ(close(QStringLiteral("甲")).outcome, MonthClose::Outcome::Closed);
    const QVector<QVariantList> first = historyRows();

    // A desk that was shown the month open is told who closed it.
    const MonthClose::Result again = close(QStringLiteral("乙"));
    EXPECT_EQ(again.outcome, MonthClose::Outcome::ClosedByOther);
    ASSERT_TRUE(again.other);
    EXPECT_EQ(again.other->closedBy, QStringLiteral("甲"));
    EXPECT_EQ(historyRows(), first);

    // The bonus rises from 500 to 800, so the net pay goes from 3265 to 3565. With one employee
    // deleted and one added, the table still has three rows, and only its content shows that the
    // old rows were replaced.
    exec(QStringLiteral("update tbyggz set fjj=800 where vcxm='张三'"));
    exec(QStringLiteral("delete from tbyggz where vcxm='王五'"));
    insert(QStringLiteral("赵六"), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // Taken before the replacement and used twice: it is correct for the next close and outdated
    // for the one after it.
    const std::optional<ClosedMonth> seen = closed();
    const int backupsBefore = backups();
    const MonthClose::Result replaced = close(QStringLiteral("乙"), seen);
    ASSERT_EQ(replaced.outcome, MonthClose::Outcome::Closed);
    EXPECT_EQ(replaced.rows, 3);
    EXPECT_EQ(historyRows(), salaryRows());
    EXPECT_EQ(scalar(QStringLiteral("select fsfgz from tbgzff where vcxm='张三'")).toDouble(), 3565);
    EXPECT_EQ(column(QStringLiteral("select distinct vcjsr from tbgzff")), QVariantList{QStringLiteral("乙")});
    const QString text = log();
    // The log names the employees of the replaced rows, so 王五 is listed though no longer in the
    // salary table.
    for (const char *name : {"张三", "李四", "王五"})
        EXPECT_TRUE(text.contains(QStringLiteral("月结 2026-12 替换：%1（人事部）").arg(QString::fromUtf8(name))))
            << name;
    EXPECT_TRUE(text.contains(QStringLiteral("原结算人 甲 2026-12-21 10:30:05；操作员 乙")));
    // The backup goes before a month's first close only.
    EXPECT_EQ(backups(), backupsBefore);

    // Replacing from what the month was before that replacement changes nothing.
    exec(QStringLiteral("update tbyggz set fjj=0"));
    // Both closes used the same time and wrote three rows, so the operator alone tells the current
    // state from `seen`: 乙 now, 甲 then. Comparing only the time or the number of rows would let
    // this replacement through.
    const MonthClose::Result stale = close(QStringLiteral("丙"), seen);
    EXPECT_EQ(stale.outcome, MonthClose::Outcome::ClosedByOther);
    // The salary table now holds 0 for this bonus; 800 shows that the refused close left the
    // history as it was.
    EXPECT_EQ(scalar(QStringLiteral("select fjj from tbgzff where vcxm='张三'")).toDouble(), 800);
}

// Two real processes close the same month. Both must have read it as open before either is told to
// go on, otherwise the second could simply see a closed month and nothing would be raced.
TEST_P(MonthCloseTest, TwoDesksClosingAtOnceCloseOnce)
{
    for (int i = 0; i < 300; ++i)
        insert(QStringLiteral("员工%1").arg(i), {i, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    QProcess desks[2];
    const QString operators[2] = {QStringLiteral("甲"), QStringLiteral("乙")};
    for (int i = 0; i < 2; ++i) {
        desks[i].start(QStringLiteral(PAYROLL_PEER),
                       {env.programFolder(), env.configFolder(), operators[i], Month});
        ASSERT_TRUE(desks[i].waitForStarted());
    }
    for (QProcess &desk : desks) {
        // Output may arrive in pieces, so this waits for a whole line. The assertion ends the test
        // if a desk stays silent for 20 seconds or quits early.
        while (!desk.canReadLine())
            ASSERT_TRUE(desk.waitForReadyRead(20000)) << desk.readAllStandardError().toStdString();
        ASSERT_EQ(desk.readLine().trimmed(), "ready");
    }
    // Sent only after both desks have said "ready"; each is blocked reading this line.
    for (QProcess &desk : desks)
        desk.write("go\n");
    QStringList outcomes;
    for (QProcess &desk : desks) {
        ASSERT_TRUE(desk.waitForFinished(60000));
        EXPECT_EQ(desk.exitCode(), 0) << desk.readAllStandardError().toStdString();
        outcomes << QString::fromUtf8(desk.readAllStandardOutput().trimmed());
    }
    // Which desk wins is open. Sorting puts "closed" before "other", so the winner is at index 0
    // whoever it was.
    outcomes.sort();
    ASSERT_EQ(outcomes.size(), 2);
    // The peer prints the outcome, the rows written and the other operator, with "-" when there is
    // none.
    EXPECT_TRUE(outcomes[0].startsWith(QStringLiteral("closed 300 -"))) << outcomes[0].toStdString();
    // The other desk names the operator who closed it.
    EXPECT_TRUE(outcomes[1].startsWith(QStringLiteral("other 0 "))) << outcomes[1].toStdString();
    const QVariantList closers = column(QStringLiteral("select distinct vcjsr from tbgzff"));
    ASSERT_EQ(closers.size(), 1);
    // The peer prints "other" for any outcome but Closed, so the name is what proves that this
    // desk was refused because of the winner.
    EXPECT_EQ(outcomes[1], QStringLiteral("other 0 ") + closers[0].toString());
    // 300 and not 600: the losing desk added no rows.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbgzff")).toInt(), 300);
}

class MonthCloseFileTest : public MonthCloseTest {};
INSTANTIATE_TEST_SUITE_P(File, MonthCloseFileTest, ::testing::Values(Engine::Sqlite),
                         [](const auto &info) { return engineName(info.param); });

// A close is refused when a name occurs twice or is missing, because history rows are looked up by
// name.
TEST_P(MonthCloseFileTest, NamesTwiceOrMissingCloseNothing)
{
    // The key would reject the second 张三 before the close could be tested.
    dropSalaryUniqueKey();
    insert(QStringLiteral("张三"), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    insert(QStringLiteral("张三"), {2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    insert(QString(), {3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
    exec(QStringLiteral("update tbyggz set vcxm=null where fdx=3"));
    const MonthClose::Result result = close(QStringLiteral("甲"));
    EXPECT_EQ(result.outcome, MonthClose::Outcome::BadNames);
    // A repeated name is reported once, and a missing one as an empty string.
    EXPECT_EQ(result.badNames, (QStringList{QStringLiteral("张三"), QString()}));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbgzff")).toInt(), 0);
    // The recompute would give 0 here, five additions of 2 less five deductions of 2. The stored 1
    // shows that the refused close did not change the salary table either.
    EXPECT_EQ(scalar(QStringLiteral("select fsfgz from tbyggz where fdx=2")).toDouble(), 1);
}

TEST_P(MonthCloseFileTest, NoVerifiedBackupNoClose)
{
    insertThree();
    // The backup folder cannot be made where a file stands.
    QFile blocker(backup::Backup::folderFor(config::programFolder()));
    // Creates an empty file under the folder's own name.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const MonthClose::Result result = close(QStringLiteral("甲"));
    EXPECT_EQ(result.outcome, MonthClose::Outcome::BackupFailed);
    EXPECT_FALSE(result.backupProblem.isEmpty());
    // The backup comes before the writing, so its failure leaves the history empty.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbgzff")).toInt(), 0);
}

} // namespace
