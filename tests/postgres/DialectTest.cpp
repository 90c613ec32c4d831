/*
 * Runs real statements on each engine to check that the SQL pieces supplied by the connection's
 * dialect give the same results on both. Each test splices a piece into a statement of its own and
 * judges it by the rows read back or the error raised. The dialect is asked of the open
 * connection, so it follows the engine the fixture chose.
 */
#include "EngineFixture.h"

#include "Dialect.h"
#include <QDate>

class DialectTest : public EngineTest {};
PERLONA_ON_BOTH_ENGINES(DialectTest);

TEST_P(DialectTest, TheConnectionNamesItsEngine)
{
    EXPECT_EQ(conn.dialect().engine(), onPostgres() ? db::Dialect::Engine::Postgres : db::Dialect::Engine::Sqlite);
    conn.close();
    EXPECT_EQ(thrown([&] { conn.dialect(); }).number(), db::Err::ObjectClosed);
}

TEST_P(DialectTest, ANameIsFoundWhateverItsLetterCase)
{
    exec("insert into tbdlxx (vcyhm, vcmm) values (?, ?)", {QStringLiteral("Admin"), QStringLiteral("1")});
    exec("insert into tbdlxx (vcyhm, vcmm) values (?, ?)", {QStringLiteral("管理员"), QStringLiteral("2")});
    // The condition brings its own placeholder, which the name passed to column() fills.
    const QString sql = QStringLiteral("select vcmm from tbdlxx where ") + conn.dialect().equalsIgnoringCase("vcyhm");
    EXPECT_EQ(column(sql, {QStringLiteral("admin")}), QVariantList{QStringLiteral("1")});
    EXPECT_EQ(column(sql, {QStringLiteral("ADMIN")}), QVariantList{QStringLiteral("1")});
    EXPECT_EQ(column(sql, {QStringLiteral("管理员")}), QVariantList{QStringLiteral("2")});
    // The whole name has to match; a mere beginning of it finds nothing.
    EXPECT_TRUE(column(sql, {QStringLiteral("admi")}).isEmpty());
}

TEST_P(DialectTest, DaysAreCountedFromTheLeaveDate)
{
    // The count is today minus the leave date: 28 February to 1 March 2024 gives 2 because of the
    // leap day, a leave starting tomorrow gives -1, and no leave date gives Null.
    const struct { const char *name; QDate leave; QDate today; QVariant days; } cases[] = {
        {"甲", QDate(2023, 5, 3), QDate(2023, 5, 10), 7},
        {"乙", QDate(2024, 2, 28), QDate(2024, 3, 1), 2},
        {"丙", QDate(2023, 5, 10), QDate(2023, 5, 10), 0},
        {"丁", QDate(2023, 5, 11), QDate(2023, 5, 10), -1},
        {"戊", QDate(), QDate(2023, 5, 10), QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        exec("insert into tbygkqxx (vcxm, dqjsj) values (?, ?)",
             {QString::fromUtf8(c.name), c.leave.isValid() ? QVariant(c.leave) : QVariant()});
        // Parameters bind in order of appearance: the day's placeholder stands in the set clause,
        // ahead of the name's.
        exec(QStringLiteral("update tbygkqxx set iqjts=%1 where vcxm=?").arg(conn.dialect().daysFrom("dqjsj")),
             {c.today, QString::fromUtf8(c.name)});
        const QVariant days = column("select iqjts from tbygkqxx where vcxm=?", {QString::fromUtf8(c.name)}).value(0);
        if (c.days.isValid())
            EXPECT_EQ(days.toLongLong(), c.days.toLongLong());
        else
            EXPECT_TRUE(days.isNull());
    }
}

TEST_P(DialectTest, AReadOnlySessionRefusesEveryWriteAlike)
{
    exec("insert into tbdlxx (vcyhm, vcmm) values (?, ?)", {QStringLiteral("admin"), QStringLiteral("1")});
    // Must follow the insert, which the session would refuse from here on.
    exec(conn.dialect().readOnlySession());
    const db::DbError e = thrown([&] { exec("update tbdlxx set vcmm=?", {QStringLiteral("2")}); });
    EXPECT_EQ(e.number(), db::Err::Fail);
    EXPECT_EQ(e.description(), QStringLiteral("数据库是只读的，不能写入"));
    // Reading still works in the read-only session, and the old value shows that the refused
    // update changed nothing.
    EXPECT_EQ(column("select vcmm from tbdlxx"), QVariantList{QStringLiteral("1")});
}
