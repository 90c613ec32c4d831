/*
 * Tests how SQL commands with bound parameters store values, count changed rows and report errors.
 * Values go in through exec or db::Command with `?` marks and are read back through a Recordset,
 * so a test covers both directions at once. Two tables of cases drive the parameterised tests: one
 * pairs a bound value with the value read back, the other pairs a faulty statement with its error
 * number and a piece of its description. The last tests leave the normal path, with a loosely
 * typed database made directly in SQLite and with a second connection that holds the write lock.
 */
#include "DbTestFixture.h"

#include "Field.h"
#include <QDate>
#include <QDateTime>
#include "PersonnelSchema.h"
#include "ConnectionString.h"
#include <sqlite3.h>

namespace Err = db::Err;
using db::Recordset;

namespace {

// One row written and read back. `bound` and `read` are separate because the column's type may
// change the value on the way: 7 bound to an amount column returns as 7.0.
struct ParameterCase {
    const char *name;
    const char *table;
    const char *column;
    QVariant bound;
    // An invalid QVariant here means that the field has to be null.
    QVariant read; // as the recordset hands it out
};
// GoogleTest finds it by argument-dependent lookup, so it has to stay in the namespace of
// ParameterCase; a failing case then prints its name and not its raw bytes.
void PrintTo(const ParameterCase &c, std::ostream *os) { *os << c.name; }


} // namespace

class ParameterTest : public DbTest, public ::testing::WithParamInterface<ParameterCase> {};

TEST_P(ParameterTest, RoundTripsThroughTheDatabase)
{
    const ParameterCase &c = GetParam();
    const QString key = QStringLiteral("名");
    // The row needs a value in its naming column, and the tables differ in this: cbh for tbygjbxx,
    // vcxm for the others used here.
    const QString keyColumn = QString(c.table) == "tbygjbxx" ? "cbh" : "vcxm";
    // Table and column names cannot be bound as parameters, so they are pasted in from the fixed
    // case list; the values go through the `?` marks.
    ASSERT_EQ(exec(QStringLiteral("insert into %1 (%2, %3) values (?, ?)").arg(c.table, keyColumn, c.column),
                   {key, c.bound}),
              1);
    Recordset rs;
    rs.open(QStringLiteral("select * from ") + c.table, conn);
    const QVariant v = rs.value(c.column);
    // Null cases take their own branch, since a null field is also expected to report a size of 0.
    if (!c.read.isValid()) {
        EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
        EXPECT_EQ(rs.field(c.column).actualSize(), 0);
    } else {
        // Compared before the value because QVariant converts between number types when comparing:
        // 7 and 7.0 would count as equal, and a wrong type would slip through.
        EXPECT_EQ(v.typeId(), c.read.typeId()) << v.typeName();
        EXPECT_EQ(v, c.read);
    }
}

// Pairs to note: the text "1234.5" becomes a double in an amount column, true becomes 1 in a
// whole-number column, and an empty string stays distinct from null. The byte arrays state their
// length of 8, as they begin with a zero byte at which a length-less constructor would stop.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParameterTest,
    ::testing::Values(
        ParameterCase{"Text", "tbyggz", "vcssbm", QStringLiteral("人事处"), QStringLiteral("人事处")},
        ParameterCase{"EmptyTextIsNotNull", "tbyggz", "vcssbm", QString(""), QString("")},
        ParameterCase{"AmountAsText", "tbyggz", "fdx", QStringLiteral("1234.5"), 1234.5},
        ParameterCase{"AmountAsDouble", "tbyggz", "fdx", 0.1, 0.1},
        ParameterCase{"AmountAsInt", "tbyggz", "fdx", 7, 7.0},
        ParameterCase{"NegativeAmount", "tbyggz", "fsfgz", QStringLiteral("-3"), -3.0},
        ParameterCase{"WholeNumber", "tbygkqxx", "iqjts", QVariant::fromValue(qlonglong(5)),
                      QVariant::fromValue(qlonglong(5))},
        ParameterCase{"Bool", "tbygkqxx", "iqjts", true, QVariant::fromValue(qlonglong(1))},
        ParameterCase{"Date", "tbygkqxx", "dcqsj", QDate(2024, 2, 29), QDate(2024, 2, 29)},
        ParameterCase{"DateAsText", "tbygkqxx", "dqjsj", QStringLiteral("1900-01-01"), QDate(1900, 1, 1)},
        ParameterCase{"DateTime", "tbygkqxx", "dxjsj", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)),
                      QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58))},
        ParameterCase{"Bytes", "tbygjbxx", "izp", QByteArray("\0\1GIF89a", 8), QByteArray("\0\1GIF89a", 8)},
        ParameterCase{"NullDate", "tbygkqxx", "dcqsj", QVariant(), QVariant()},
        ParameterCase{"NullAmount", "tbyggz", "fdx", QVariant(), QVariant()},
        ParameterCase{"NullText", "tbyggz", "vcssbm", QVariant(), QVariant()},
        ParameterCase{"NullBytes", "tbygjbxx", "izp", QVariant(), QVariant()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DbTest, ExecuteReturnsTheRowsChanged)
{
    addSalary("甲", "100");
    addSalary("乙", "200");
    EXPECT_EQ(exec("update tbyggz set fsfgz=(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)"), 2);
    // A condition that matches no row is a success with 0 rows changed, not an error.
    EXPECT_EQ(exec("update tbyggz set fdx=? where vcxm=?", {QStringLiteral("1"), QStringLiteral("无此人")}), 0);
    EXPECT_EQ(exec("delete from tbyggz where vcxm=?", {QStringLiteral("甲")}), 1);
    Recordset rs;
    rs.open("select * from tbyggz", conn);
    // With 甲 deleted, the current row is 乙: 200 plus nothing, minus nothing. A null in one of the
    // added columns would have made the whole sum null, so they must hold 0.
    EXPECT_EQ(rs.value("fsfgz").toDouble(), 200.0);
}

namespace {

// A statement that has to fail. Parameters are bound in list order, and `number` is the error code
// the caller sees.
struct ErrorCase {
    const char *name;
    QString sql;
    QVector<QVariant> parameters;
    int32_t number;
    QString description; // contained in the description
};
void PrintTo(const ErrorCase &c, std::ostream *os) { *os << c.name; }


} // namespace

class ErrorTest : public DbTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorTest, MapsToNumberAndReadableDescription)
{
    const ErrorCase &c = GetParam();
    // The duplicate cases need something to collide with: 甲 as a name in the salary table here,
    // and 001 as an employee number on the next line.
    addSalary("甲");
    exec("insert into tbygjbxx (cbh, vcxm) values ('001', '甲')");
    db::Command cmd(conn);
    cmd.setText(c.sql);
    for (const QVariant &p : c.parameters)
        cmd.addParameter(p);
    // Just the execution is wrapped, so an error thrown while the text or the parameters are set
    // would not be taken for the expected one.
    const db::DbError e = thrown([&] { cmd.execute(); });
    EXPECT_EQ(e.number(), c.number) << std::hex << e.number();
    EXPECT_TRUE(e.description().contains(c.description)) << e.description().toStdString();
    // Nothing was written.
    Recordset rs;
    rs.open("select * from tbyggz", conn);
    // The row count shows failed inserts and deletes, the amount a failed update. For
    // TwoStatements it also shows that the first delete, valid by itself, did not run.
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value("fdx").toDouble(), 1000.0);
}

// Two marks. MissingParameter uses it with a single value to provoke the error about the number of
// parameters.
const QString salaryInsert = "insert into tbyggz (vcxm, fdx) values (?, ?)";
// CantConvertValue stands for a value that does not fit its column: 2023-02-30 has the shape of a
// date but no such day exists, 1.5 is no whole number, and the number 20230105 is not accepted as
// a date. ErrorsInCommand stands for a statement that is refused, which includes duplicate keys,
// unknown names and a second statement.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorTest,
    ::testing::Values(
        ErrorCase{"DuplicateName", salaryInsert, {QStringLiteral("甲"), QStringLiteral("1")},
                  Err::ErrorsInCommand, QStringLiteral("“vcxm”的值已存在")},
        ErrorCase{"DuplicateEmployeeNumber", "insert into tbygjbxx (cbh) values (?)", {QStringLiteral("001")},
                  Err::ErrorsInCommand, QStringLiteral("“cbh”的值已存在")},
        ErrorCase{"NonNumericAmount", salaryInsert, {QStringLiteral("乙"), QStringLiteral("一千")},
                  Err::CantConvertValue, QStringLiteral("列 fdx 的值不符合要求")},
        ErrorCase{"EmptyAmount", "update tbyggz set fbt=? where vcxm=?", {QString(""), QStringLiteral("甲")},
                  Err::CantConvertValue, QStringLiteral("列 fbt 的值不符合要求")},
        ErrorCase{"ImpossibleDate", "insert into tbygkqxx (vcxm, dcqsj) values (?, ?)",
                  {QStringLiteral("乙"), QStringLiteral("2023-02-30")}, Err::CantConvertValue,
                  QStringLiteral("列 dcqsj 的值不符合要求")},
        ErrorCase{"TextInDateColumn", "insert into tbygjbxx (cbh, dcsrq) values (?, ?)",
                  {QStringLiteral("002"), QStringLiteral("昨天")}, Err::CantConvertValue,
                  QStringLiteral("列 dcsrq 的值不符合要求")},
        ErrorCase{"NumberInDateColumn", "insert into tbygjbxx (cbh, dcsrq) values (?, ?)",
                  {QStringLiteral("002"), 20230105}, Err::CantConvertValue, QStringLiteral("dcsrq")},
        ErrorCase{"BadDateTime", "insert into tbygkqxx (vcxm, dxjsj) values (?, ?)",
                  {QStringLiteral("乙"), QStringLiteral("2023-01-01 25:00:00")},
                  Err::CantConvertValue, QStringLiteral("列 dxjsj")},
        ErrorCase{"FractionInWholeNumber", "insert into tbygkqxx (vcxm, iqjts) values (?, ?)",
                  {QStringLiteral("乙"), 1.5}, Err::CantConvertValue, QStringLiteral("列 iqjts")},
        ErrorCase{"Syntax", "insert into tbyggz values", {}, Err::ErrorsInCommand, QStringLiteral("语句有误")},
        ErrorCase{"UnknownTable", "delete from tbnosuch", {}, Err::ErrorsInCommand, QStringLiteral("tbnosuch")},
        ErrorCase{"UnknownColumn", "update tbyggz set fnosuch=1", {}, Err::ErrorsInCommand,
                  QStringLiteral("fnosuch")},
        ErrorCase{"TwoStatements", "delete from tbyggz; delete from tbygjbxx", {}, Err::ErrorsInCommand,
                  QStringLiteral("一条语句")},
        ErrorCase{"MissingParameter", salaryInsert, {QStringLiteral("乙")}, Err::ErrorsInCommand,
                  QStringLiteral("参数")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DbTest, HostileTextIsStoredAndReadBackExactly)
{
    // Quotes and comment marks would end a string pasted into SQL, mixed line ends could be
    // normalised on the way, and the last text is full of characters that mean something as
    // wildcards, escapes or parameter marks.
    const QString texts[] = {
        QStringLiteral("'; drop table tbyggz; --"),
        QStringLiteral("O'Brien \"引号\" ''"),
        QString(10000, QChar(u'长')),
        QStringLiteral("第一行\r\n第二行\n\t第三行\r"),
        QStringLiteral("\\0 % _ ? :name @p $1"),
    };
    for (const QString &t : texts) {
        // Leaves one row for each text, which the record count and the search below rely on.
        exec("delete from tbyggzpj");
        // The same text goes into six columns, so a column that treats text differently from the
        // others shows up.
        exec("insert into tbyggzpj values (?,?,?,?,?,?)", {t, t, t, t, t, t});
        Recordset rs;
        rs.open("select * from tbyggzpj", conn);
        ASSERT_EQ(rs.recordCount(), 1);
        for (int c = 0; c < rs.fieldCount(); ++c)
            EXPECT_EQ(rs.field(c).value().toString(), t) << rs.fieldName(c).toStdString();
        db::Command find(conn);
        find.setText("select count(*) as n from tbyggzpj where vcxm=?");
        // Searching with the text as a bound value must find the stored copy, so the two are equal
        // inside the database as well and not just after being read out.
        find.addParameter(t);
        EXPECT_EQ(find.executeQuery().value("n").toLongLong(), 1);
    }
    Recordset salaries;
    salaries.open("select * from tbyggz", conn); // still there
    // The first text tries to drop this table; opening it with its 13 columns shows that the text
    // was stored and not run.
    EXPECT_EQ(salaries.fieldCount(), 13);
}

// A personnel database made by hand, without unique keys or checks: the
// layer still works, and hands out what is stored.
TEST(LooseDatabaseTest, DuplicatesAndWronglyTypedValuesComeBackAsStored)
{
    // Uses the environment without the DbTest fixture, because the tables have to be created here
    // by hand.
    testsupport::TestEnvironment env;
    const QString path = env.databasePath();
    {
        sqlite3 *raw = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
        // SQLite treats a declared column type as a preference: '一千' stays text in a real column,
        // and 2.5 stays a fraction in an integer one. The three rows give a repeated name, values
        // of the wrong type and a row of nulls.
        ASSERT_EQ(sqlite3_exec(raw,
                               "create table tbyggz (vcssbm text, vcxm text, fdx real, dqx date, iqj integer);"
                               "insert into tbyggz values ('a', '甲', '一千', 'soon', 'x');"
                               "insert into tbyggz values ('a', '甲', 5, '2023-02-30', 2.5);"
                               "insert into tbyggz values (null, null, null, null, null);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Closed before the password is set, so the raw connection no longer has the file open
        // while the layer works on it.
        sqlite3_close(raw);
    }
    db::setDatabasePassword(path, "pw");
    db::Connection c;
    c.open("provider=SQLite;Database Password=pw;data source=" + db::ConnectionString::quote(path));
    db::Command update(c);
    update.setText("update tbyggz set vcssbm=? where vcxm=?");
    update.addParameter(QStringLiteral("b"));
    update.addParameter(QStringLiteral("甲"));
    // The name occurs twice and both rows change; the row with a null name does not match, because
    // null is not equal to anything.
    EXPECT_EQ(update.execute(), 2);

    Recordset rs;
    rs.open("select * from tbyggz", c);
    ASSERT_EQ(rs.recordCount(), 3);
    // A value that does not fit its column is handed out with the type it is stored as, here text,
    // and raises no error.
    EXPECT_EQ(rs.value("fdx"), QVariant(QStringLiteral("一千")));
    EXPECT_EQ(rs.value("dqx"), QVariant(QStringLiteral("soon")));
    EXPECT_EQ(rs.value("iqj"), QVariant(QStringLiteral("x")));
    rs.moveNext();
    EXPECT_EQ(rs.value("fdx"), QVariant(5.0));
    // The day does not exist, so no QDate can hold it and the stored text comes back.
    EXPECT_EQ(rs.value("dqx"), QVariant(QStringLiteral("2023-02-30")));
    EXPECT_EQ(rs.value("iqj"), QVariant(2.5));
    rs.moveNext();
    for (int col = 0; col < rs.fieldCount(); ++col)
        EXPECT_TRUE(rs.field(col).value().isNull());
}

// Another program holding the write lock: the save fails, saying why, and
// succeeds once the lock is gone.
TEST_F(DbTest, AWriteBlockedByAnotherProgramSaysTheDatabaseIsLocked)
{
    db::Connection c;
    // A short wait, so that the blocked save gives up soon and does not hold up the test run.
    c.open(connectionString + ";busy timeout=100");
    sqlite3 *holder = nullptr;
    // SQLite locks work between connections, so a second one in the same process can stand in for
    // another program.
    ASSERT_EQ(sqlite3_open(env.databasePath().toUtf8().constData(), &holder), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once; a plain BEGIN would wait for the first
    // statement and block nobody yet.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Run twice, with the lock held and after its release, so the lock is the one thing that
    // differs between the two results.
    const auto save = [&] {
        return thrown([&] {
            exec(c, "insert into tbyggz (vcxm, fdx) values (?, ?)", {QStringLiteral("甲"), QStringLiteral("1")});
        });
    };
    const db::DbError e = save();
    EXPECT_EQ(e.number(), Err::Fail);
    EXPECT_TRUE(e.description().contains(QStringLiteral("锁定"))) << e.description().toStdString();
    // Ends the transaction and with it the lock; nothing was written in it, so there is nothing to
    // undo.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // Number 0 stands for no error thrown.
    EXPECT_EQ(save().number(), 0);
    Recordset rs;
    rs.open("select * from tbyggz", c);
    // One row: the second save went in, and the blocked one left nothing behind.
    EXPECT_EQ(rs.recordCount(), 1);
}
