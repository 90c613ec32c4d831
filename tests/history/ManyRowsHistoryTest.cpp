// A change of many rows is one entry whose digest is that of the rows it
// changed, as they were and as they are, on both engines; a change that
// fails leaves no entry.
#include "ChangeHistory.h"
#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DbErrorCapture.h"
#include "DeploymentSettings.h"
#include "HistoryRows.h"
#include "Dialect.h"
#include "MonthClose.h"
#include "NetPay.h"
#include "PersonnelFixture.h"
#include "PersonnelTables.h"
#include "ProgramValues.h"
#include "Recordset.h"
#include "Transaction.h"


namespace {

const QString Operator = QStringLiteral("王建国");

using testsupport::NetPayRow;

QVector<NetPayRow> salaryRows(db::Connection &connection) { return testsupport::netPayRows(connection); }

// The digest text of the rows whose net pay differs between the two reads.
QString digestOfChanges(const QVector<NetPayRow> &before, const QVector<NetPayRow> &after, qint64 &changed)
{
    EXPECT_EQ(before.size(), after.size());
    const testsupport::ChangedNetPays digest = testsupport::changedNetPays(before, after);
    changed = digest.rows;
    return digest.digest;
}

struct RecomputationCase {
    const char *name;
    int rows;          // salary rows; every fourth already holds its net pay
    bool writesFirst;  // the transaction adds a row before it recomputes
};
void PrintTo(const RecomputationCase &c, std::ostream *os) { *os << c.name; }

} // namespace

class ManyRows : public OnEngineWith<PersonnelFixture, RecomputationCase> {
protected:
    void SetUp() override
    {
        OnEngineWith<PersonnelFixture, RecomputationCase>::SetUp();
        connection.open(config::personnelConnectionString());
        CurrentOperator = Operator;
    }
    void TearDown() override
    {
        CurrentOperator.clear();
        OnEngineWith<PersonnelFixture, RecomputationCase>::TearDown();
    }
    // `rows` salary rows with Null, negative and fractional amounts; every
    // fourth net pay is already the formula's.
    void fill(int rows)
    {
        const QString numbers = onServer()
            ? QStringLiteral("select i from generate_series(1, %1) as g(i)").arg(rows)
            : QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) select i from n")
                  .arg(rows);
        exec(QStringLiteral("insert into tbyggz select '销售部', '员工' || i, i * 1.25 - 300, "
                            "case when i % 7 = 0 then null else 200 end, 0, 0, 0, 0.5, 0, 0, 0, 0, -i from (%1) as n")
                 .arg(numbers));
        exec(QStringLiteral("update tbyggz set fsfgz=%1 where rowid % 4 = 0").arg(salary::netPayFormula()));
    }
    qint64 entries() { return scalar(QStringLiteral("select count(*) from tbxgjl")).toLongLong(); }
    // The recomputation as the windows make it, in a transaction of its own;
    // `before`: the rows as the recomputation meets them.
    int recompute(bool writesFirst, QVector<NetPayRow> &before)
    {
        db::Transaction transaction(connection, QStringLiteral("tbyggz"), db::Transaction::OwnRowLocks{});
        if (writesFirst) {
            db::Command add(connection);
            add.setText(QStringLiteral("insert into tbyggz values ('人事部', '新来的', 4321.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, null)"));
            add.execute();
        }
        before = salaryRows(connection);
        const int rows = salary::recomputeNetPay(connection, QStringLiteral("员工工资信息"));
        transaction.commit();
        return rows;
    }
    db::Connection connection;
};

TEST_P(ManyRows, ARecomputationIsOneEntryWithTheDigestOfTheRowsItChanged)
{
    const RecomputationCase &c = testCase();
    fill(c.rows);
    QVector<NetPayRow> before;
    const qint64 entriesBefore = entries();
    const int rows = recompute(c.writesFirst, before);
    const QVector<NetPayRow> after = salaryRows(connection);
    qint64 changed = 0;
    const QString expected = digestOfChanges(before, after, changed);
    EXPECT_EQ(rows, changed);
    ASSERT_EQ(entries(), entriesBefore + 1);
    const QVector<history::Entry> last = history::page(connection, {}, 0, 1);
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0].action, QStringLiteral("重新计算"));
    EXPECT_EQ(last[0].operatorName, Operator);
    EXPECT_EQ(last[0].rows, changed);
    EXPECT_EQ(last[0].digest.toStdString(), expected.toStdString());
    EXPECT_EQ(history::checkChain(connection).firstBad, 0);
    // Every row holds the formula's net pay.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from tbyggz where %1")
                         .arg(connection.dialect().differs(QStringLiteral("fsfgz"), salary::netPayFormula())))
                  .toInt(),
              0);
}

// A net pay past the amounts' bound, in the last row: the statement fails
// after it has written the others, and nothing of it stays.
TEST_P(ManyRows, AFailedRecomputationLeavesNoEntryAndEveryRowAsItWas)
{
    const RecomputationCase &c = testCase();
    fill(c.rows);
    exec(QStringLiteral("insert into tbyggz values ('人事部', '最后一位', 1e300, 1e300, 0, 0, 0, 0, 0, 0, 0, 0, 0)"));
    const QVector<NetPayRow> before = salaryRows(connection);
    const qint64 entriesBefore = entries();
    QVector<NetPayRow> met;
    EXPECT_NE(thrown([&] { recompute(c.writesFirst, met); }).number(), 0);
    EXPECT_EQ(entries(), entriesBefore);
    const QVector<NetPayRow> after = salaryRows(connection);
    ASSERT_EQ(after.size(), before.size());
    qint64 changed = 0;
    digestOfChanges(before, after, changed);
    EXPECT_EQ(changed, 0);
}

PERLONA_CASES_ON_BOTH_ENGINES(Recomputations, ManyRows,
                              ::testing::Values(RecomputationCase{"a_few_rows", 5, false},
                                                RecomputationCase{"many_rows", 2000, false},
                                                RecomputationCase{"many_rows_after_a_write_of_its_own", 2000, true}));

class ClosedMonth : public ManyRows {};

// The month's rows as the payroll history holds them, read back, are what
// the close's entry digests.
TEST_P(ClosedMonth, IsOneEntryWithTheDigestOfTheRowsItWrote)
{
    fill(testCase().rows);
    payroll::MonthClose close(connection, std::nullopt);
    const QDateTime at(QDate(2026, 11, 30), QTime(17, 0));
    const int rows = close.close(QStringLiteral("2026-11"), Operator, at, std::nullopt).rows;
    ASSERT_EQ(rows, testCase().rows);
    db::Command read(connection);
    read.setText(QStringLiteral("select %1 from tbgzff where cyf=? order by rowid").arg(db::payrollHistoryTable().columns.join(QLatin1Char(','))));
    read.addParameter(QStringLiteral("2026-11"));
    const db::Recordset written = read.executeQuery();
    history::RowDigest digest;
    for (int r = 0; r < written.recordCount(); ++r) {
        QVector<QVariant> row;
        for (int col = 0; col < written.fieldCount(); ++col)
            row << written.valueAt(r, col);
        digest.add(row);
    }
    const QVector<history::Entry> last = history::page(connection, {}, 0, 1);
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0].action, QStringLiteral("月末结账"));
    EXPECT_EQ(last[0].rows, rows);
    EXPECT_EQ(last[0].digest.toStdString(), history::beforeAfter(history::RowDigest().hex(), digest.hex()).toStdString());
}

PERLONA_CASES_ON_BOTH_ENGINES(Closes, ClosedMonth,
                              ::testing::Values(RecomputationCase{"a_few_rows", 5, false},
                                                RecomputationCase{"many_rows", 2000, false}));
