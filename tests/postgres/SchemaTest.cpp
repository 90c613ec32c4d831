/*
 * Runs the same schema and value checks against both database engines, so that columns, stored
 * values and refusals look alike whichever engine is behind the connection. SchemaTest compares
 * the tables with the list in db::personnelTables() and probes their unique keys. ValueTest works
 * through arrays of cases by inserting single rows: a value in valueCases must come back through a
 * Recordset with the expected type and content, and one in checkCases must be refused by its
 * column's check. Refusals are judged by the number, column, constraint and description of the
 * DbError that is thrown.
 */
#include "EngineFixture.h"

#include "Field.h"
#include "PersonnelTables.h"
#include "PostgresSchema.h"
#include <QDate>
#include <QDateTime>

namespace Err = db::Err;
using db::Recordset;

class SchemaTest : public EngineTest {};
PERLONA_ON_BOTH_ENGINES(SchemaTest);

// The row identity of the server's schema stays out of the fields, so every
// window sees the same columns in the same order on both engines.
TEST_P(SchemaTest, TablesHaveTheSameColumnsInTheSameOrderWithTheirTypes)
{
    // Gives the field type that a recordset must report for a column of that kind. Text leaves the
    // switch and shares the final return; with no default label, the compiler can warn when a new
    // kind is added.
    const auto typeOf = [](const QString &column) {
        switch (db::columnKind(column)) {
        case db::ColumnKind::Bytes: return db::FieldType::Binary;
        case db::ColumnKind::Date: return db::FieldType::Date;
        case db::ColumnKind::DateTime: return db::FieldType::DateTime;
        case db::ColumnKind::Number: return db::FieldType::Number;
        case db::ColumnKind::Integer: return db::FieldType::Integer;
        case db::ColumnKind::Text: break;
        }
        return db::FieldType::Text;
    };
    // Asserted before the loop, because an empty or shortened list would let the loop pass without
    // looking at the tables.
    ASSERT_EQ(db::personnelTables().size(), 5);
    for (const db::PersonnelTable &t : db::personnelTables()) {
        SCOPED_TRACE(t.name.toStdString());
        Recordset rs;
        rs.open(QStringLiteral("select * from ") + t.name, conn);
        QStringList names;
        for (int c = 0; c < rs.fieldCount(); ++c) {
            names << rs.fieldName(c);
            EXPECT_EQ(rs.fieldType(c), typeOf(rs.fieldName(c))) << rs.fieldName(c).toStdString();
        }
        // The list comparison is ordered, so a missing, extra or swapped column fails here even
        // when the types seen in the loop were right.
        EXPECT_EQ(names, t.columns);
    }
}

TEST_P(SchemaTest, TheKeysAreUnique)
{
    // Two of the tables have a key column of their own, cbh and vcyhm; the other three share vcxm.
    // The column is therefore listed with its table.
    const struct { const char *table, *column; } keys[] = {
        {"tbygjbxx", "cbh"}, {"tbygkqxx", "vcxm"}, {"tbyggzpj", "vcxm"}, {"tbyggz", "vcxm"}, {"tbdlxx", "vcyhm"}};
    for (const auto &k : keys) {
        SCOPED_TRACE(k.table);
        const QString insert = QStringLiteral("insert into %1 (%2) values (?)").arg(k.table, k.column);
        exec(insert, {QStringLiteral("甲")});
        // The first insert runs outside thrown, so a refusal there cannot pass for the
        // duplicate's. The second repeats the same key value and must fail on it alone.
        const db::DbError e = thrown([&] { exec(insert, {QStringLiteral("甲")}); });
        EXPECT_EQ(e.number(), Err::ErrorsInCommand);
        EXPECT_EQ(e.column(), QString(k.column));
        EXPECT_EQ(e.constraint(), db::Constraint::Unique);
        EXPECT_EQ(e.description(), QStringLiteral("“%1”的值已存在").arg(k.column));
        // One row left shows that the refused insert wrote nothing and that the connection still
        // answers after the error.
        EXPECT_EQ(column(QStringLiteral("select count(*) from ") + k.table).value(0).toLongLong(), 1);
    }
}

namespace {

// The bound and the read value may differ in type: AmountAsText binds the text "1234.5" and
// expects the number 1234.5 back.
struct ValueCase {
    const char *name;
    const char *table;
    const char *column;
    QVariant bound;
    QVariant read; // as the recordset hands it out; invalid: Null
};
[[maybe_unused]] void PrintTo(const ValueCase &c, std::ostream *os) { *os << c.name; }

const ValueCase valueCases[] = {
    {"Text", "tbyggz", "vcssbm", QStringLiteral("人事处"), QStringLiteral("人事处")},
    {"EmptyTextIsNotNull", "tbyggz", "vcssbm", QString(""), QString("")},
    {"HostileText", "tbyggzpj", "vcbz", QStringLiteral("'; drop table tbyggz; --\n\"x\"\t}"),
     QStringLiteral("'; drop table tbyggz; --\n\"x\"\t}")},
    {"AmountAsText", "tbyggz", "fdx", QStringLiteral("1234.5"), 1234.5},
    {"AmountAsDouble", "tbyggz", "fdx", 0.1, 0.1},
    {"LargestAmount", "tbyggz", "fdx", 1e300, 1e300},
    {"NegativeAmount", "tbyggz", "fsfgz", QStringLiteral("-3"), -3.0},
    {"WholeNumber", "tbygkqxx", "iqjts", QVariant::fromValue(qlonglong(5)), QVariant::fromValue(qlonglong(5))},
    {"Date", "tbygkqxx", "dcqsj", QDate(2024, 2, 29), QDate(2024, 2, 29)},
    {"FirstDayOfTheCalendar", "tbygkqxx", "dcqsj", QDate(1, 1, 1), QDate(1, 1, 1)},
    {"LastDayOfTheCalendar", "tbygkqxx", "dcqsj", QDate(9999, 12, 31), QDate(9999, 12, 31)},
    {"DateAsText", "tbygkqxx", "dqjsj", QStringLiteral("1900-01-01"), QDate(1900, 1, 1)},
    {"DateTime", "tbygkqxx", "dxjsj", QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)),
     QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58))},
    {"NullDate", "tbygkqxx", "dcqsj", QVariant(), QVariant()},
    {"NullAmount", "tbyggz", "fdx", QVariant(), QVariant()},
    {"NullText", "tbyggz", "vcssbm", QVariant(), QVariant()},
    {"NullBytes", "tbygjbxx", "izp", QVariant(), QVariant()},
};

} // namespace

class ValueTest : public EngineTest {
protected:
    // Adds one row with a fixed key and the case's value. A case must not name the key column
    // itself, or the statement would list that column twice. ASSERT_EQ returns from this helper
    // alone, so the calling test goes on after a failure.
    void insert(const ValueCase &c)
    {
        const QString key = QString(c.table) == "tbygjbxx" ? "cbh" : "vcxm";
        ASSERT_EQ(exec(QStringLiteral("insert into %1 (%2, %3) values (?, ?)").arg(c.table, key, c.column),
                       {QStringLiteral("名"), c.bound}),
                  1);
    }
};
PERLONA_ON_BOTH_ENGINES(ValueTest);

TEST_P(ValueTest, EveryKindRoundTripsAlike)
{
    for (const ValueCase &c : valueCases) {
        SCOPED_TRACE(c.name);
        // The key is the same for all cases and unique, so without this the second case of a table
        // would be refused as a duplicate. It also leaves the recordset a single row to stand on.
        exec(QStringLiteral("delete from ") + c.table);
        insert(c);
        Recordset rs;
        rs.open(QStringLiteral("select * from ") + c.table, conn);
        const QVariant v = rs.value(c.column);
        if (!c.read.isValid()) {
            EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
        } else {
            // The type is compared as well, since QVariant converts numbers when comparing: a 5
            // read as a double would equal the expected integer 5.
            EXPECT_EQ(v.typeId(), c.read.typeId()) << v.typeName();
            EXPECT_EQ(v, c.read);
        }
    }
}

namespace {

struct RefusalCase {
    const char *name;
    const char *table;
    const char *column;
    QVariant bound;
};

// Values that the server's types alone would let through: each is refused by
// a check named after its column, as the file refuses it.
const RefusalCase checkCases[] = {
    {"InfiniteAmount", "tbyggz", "fdx", QStringLiteral("Infinity")},
    {"NegativeInfiniteAmount", "tbyggz", "fjj", QStringLiteral("-Infinity")},
    {"NotANumber", "tbyggz", "fsfgz", QStringLiteral("NaN")},
    {"FiniteAmountBeyondTheBound", "tbyggz", "fbt", 1.7976931348623157e308},
    {"YearTenThousand", "tbygkqxx", "dcqsj", QStringLiteral("10000-01-01")},
    {"MomentInYearTenThousand", "tbygkqxx", "dxjsj", QStringLiteral("10000-01-01 00:00:00")},
};

} // namespace

TEST_P(ValueTest, ValuesBeyondTheColumnsRangeAreRefusedByItsCheck)
{
    // No delete is needed between cases, as a refused insert leaves the table empty. The bound
    // lies between two cases: 1e300 is stored by the test above, while 1.7976931348623157e308,
    // still a finite double, is refused here.
    for (const RefusalCase &c : checkCases) {
        SCOPED_TRACE(c.name);
        const db::DbError e = thrown([&] {
            exec(QStringLiteral("insert into %1 (vcxm, %2) values (?, ?)").arg(c.table, c.column),
                 {QStringLiteral("名"), c.bound});
        });
        EXPECT_EQ(e.number(), Err::CantConvertValue) << e.description().toStdString();
        EXPECT_EQ(e.column(), QString(c.column));
        EXPECT_EQ(e.constraint(), db::Constraint::Check);
        EXPECT_EQ(e.description(), QStringLiteral("列 %1 的值不符合要求").arg(c.column));
        EXPECT_TRUE(column(QStringLiteral("select vcxm from ") + c.table).isEmpty());
    }
}

// The server's refusal of a row names the row's values; the operator reads
// only what was refused.
TEST_P(ValueTest, ARefusedRowIsNeverEchoedInTheDescription)
{
    const QString marker = QStringLiteral("机密备注-7319");
    exec("insert into tbyggz (vcssbm, vcxm, fdx) values (?, ?, ?)", {marker, QStringLiteral("甲"), QStringLiteral("1")});
    const QVector<QVector<QVariant>> refused = {
        {marker, QStringLiteral("甲"), QStringLiteral("2")},        // unique key
        {marker, QStringLiteral("乙"), QStringLiteral("Infinity")}, // check
    };
    for (const auto &row : refused) {
        const db::DbError e = thrown(
            [&] { exec("insert into tbyggz (vcssbm, vcxm, fdx) values (?, ?, ?)", row); });
        // An empty text would pass the two checks below, so an error number is asked for first.
        EXPECT_NE(e.number(), 0);
        EXPECT_FALSE(e.description().contains(marker)) << e.description().toStdString();
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(marker)) << e.what();
    }
}

TEST_P(ValueTest, StatementErrorsAreErrorsInTheCommand)
{
    const struct { const char *sql; const char *named; } cases[] = {
        {"delete from tbnosuch", "tbnosuch"},
        {"update tbyggz set fnosuch=1", "fnosuch"},
        {"insert into tbyggz values", "语句有误"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const db::DbError e = thrown([&] { exec(c.sql); });
        EXPECT_EQ(e.number(), Err::ErrorsInCommand);
        EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.named))) << e.description().toStdString();
    }
}
