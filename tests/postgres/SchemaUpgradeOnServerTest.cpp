// Layout versions on the server: a database made before versions is marked
// 1, steps run once however many desks upgrade at once, a failed step leaves
// the database as it was, a newer one is refused.
#include "EngineFixture.h"

#include "PersonnelTables.h"
#include "SchemaVersion.h"

#include <QThread>

#include <mutex>
#include <thread>

namespace {

// A step that takes its time, so that a second desk arrives while it runs,
// and counts how often it ran.
void countedSlowStep(personnel::SchemaChange &change)
{
    // A second run of the step must show up as a second row in upgrade_runs. A plain create would
    // fail on that run instead, and the count could not tell how often the step ran.
    change.run(QStringLiteral("create table if not exists upgrade_runs (n integer)"));
    change.run(QStringLiteral("select pg_sleep(0.3)"));
    change.run(QStringLiteral("insert into upgrade_runs values (1)"));
    change.createTable({QStringLiteral("tbtest"), {QStringLiteral("vcxm"), QStringLiteral("fje")}, QStringLiteral("vcxm")});
}
void failsHalfWay(personnel::SchemaChange &change)
{
    // Two statements succeed before the third fails on a table that does not exist, so there is
    // both a new table and a new row to take back.
    change.run(QStringLiteral("create table half (x integer)"));
    change.run(QStringLiteral("insert into tbygjbxx (cbh) values ('X1')"));
    change.run(QStringLiteral("insert into no_such_table values (1)"));
}

QVector<personnel::SchemaStep> programStepsAnd(const personnel::SchemaStep &more)
{
    // The extra step goes last because a step's position is its version: the program's own steps
    // keep their numbers and the new one gets the next.
    QVector<personnel::SchemaStep> steps = personnel::schemaSteps();
    steps << more;
    return steps;
}

class SchemaUpgradeOnServer : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // As made before versions: the five tables alone.
        QStringList five;
        for (const db::PersonnelTable &t : db::personnelTables())
            five << t.name;
        // Nor the change log, the history's chain and their triggers, nor the
        // index of the net pay due.
        exec(QStringLiteral("drop function perlona_log_rows, perlona_log_truncate, perlona_follow, perlona_prune_changes,"
                            " perlona_chain_entry cascade"));
        // The index has to be dropped by name, because its table tbyggz is one of the five that
        // stay and would keep it.
        exec(QStringLiteral("drop index tbyggz_fsfgz_due"));
        for (const QVariant &table : column(QStringLiteral("select table_name from information_schema.tables"
                                                           " where table_schema = current_schema()")))
            if (!five.contains(table.toString()))
                exec(QStringLiteral("drop table %1").arg(table.toString()));
        // The row with 3000 bytes of photo is what the upgrade has to carry over; the tests look
        // for its length or count it afterwards.
        exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm, izp) values ('E1', '甲', ?)"), {QByteArray(3000, 'p')});
    }
    int version() { return personnel::serverVersion(conn); }
    bool hasTable(const QString &name)
    {
        return column(QStringLiteral("select count(*) from information_schema.tables where table_name = ?"), {name})
                   .value(0)
                   .toInt()
               == 1;
    }
};
// Instantiated for Postgres alone, since the tests use the server's own means, such as pg_sleep
// and information_schema.
INSTANTIATE_TEST_SUITE_P(Server, SchemaUpgradeOnServer, ::testing::Values(Engine::Postgres),
                         [](const auto &) { return std::string("Postgres"); });

TEST_P(SchemaUpgradeOnServer, ADatabaseWithoutAVersionIsMarkedOneAndKeepsItsRows)
{
    // The version is read before the table is looked for, so the pair also shows that asking for
    // the version of an unmarked database gives 1 without creating the version table.
    EXPECT_EQ(version(), 1);
    EXPECT_FALSE(hasTable(QStringLiteral("perlona_schema_version")));
    personnel::upgradeServer(conn);
    EXPECT_EQ(version(), personnel::currentSchemaVersion());
    EXPECT_TRUE(hasTable(QStringLiteral("perlona_schema_version")));
    EXPECT_EQ(column(QStringLiteral("select length(izp) from tbygjbxx where cbh = 'E1'")).value(0).toInt(), 3000);
}

TEST_P(SchemaUpgradeOnServer, TwoDesksUpgradingAtOnceRunEachStepOnce)
{
    const QVector<personnel::SchemaStep> steps = programStepsAnd({QStringLiteral("测试表"), countedSlowStep});
    QStringList failures;
    std::mutex guard;
    // Each desk opens its own connection in its own thread. The errors are caught inside, because
    // an exception that leaves a thread's function ends the whole program; the mutex is there as
    // both threads may append to failures.
    const auto desk = [&] {
        try {
            db::Connection own;
            own.open(connectionString);
            personnel::upgradeServer(own, steps);
        } catch (const personnel::SchemaError &e) {
            std::lock_guard lock(guard);
            failures << e.message();
        } catch (const db::DbError &e) {
            std::lock_guard lock(guard);
            failures << e.description();
        }
    };
    std::thread first(desk);
    std::thread second(desk);
    // Both threads are joined before failures is read, which is why the reading below needs no
    // lock.
    first.join();
    second.join();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(column(QStringLiteral("select count(*) from upgrade_runs")).value(0).toInt(), 1);
    EXPECT_EQ(version(), int(steps.size()));
    EXPECT_TRUE(hasTable(QStringLiteral("tbtest")));
}

TEST_P(SchemaUpgradeOnServer, AFailedStepLeavesTheDatabaseAsItWasAndIsNamed)
{
    // Bringing the database up to date first leaves the failing step as the only one to run, so
    // the message must give it the number before + 1.
    personnel::upgradeServer(conn);
    const int before = version();
    try {
        personnel::upgradeServer(conn, programStepsAnd({QStringLiteral("半途而废"), failsHalfWay}));
        ADD_FAILURE() << "the failed step was not reported";
    } catch (const personnel::SchemaError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("第 %1 步“半途而废”").arg(before + 1))) << e.message().toStdString();
    }
    EXPECT_EQ(version(), before);
    EXPECT_FALSE(hasTable(QStringLiteral("half")));
    // The one row is E1 from SetUp; X1, inserted by the failed step, is gone.
    EXPECT_EQ(column(QStringLiteral("select count(*) from tbygjbxx")).value(0).toInt(), 1);
}

TEST_P(SchemaUpgradeOnServer, ANewerDatabaseIsRefusedAndNotWritten)
{
    personnel::upgradeServer(conn);
    const int newer = personnel::currentSchemaVersion() + 1;
    // The upgrade above has created the version table and its row, so this update has something to
    // change. One version ahead is the smallest step that must be refused.
    exec(QStringLiteral("update perlona_schema_version set version = %1").arg(newer));
    try {
        personnel::upgradeServer(conn);
        ADD_FAILURE() << "a newer database was taken";
    } catch (const personnel::SchemaError &e) {
        EXPECT_EQ(e.message(), personnel::newerDatabaseMessage(QStringLiteral("服务器上的数据库"), newer));
    }
    EXPECT_EQ(version(), newer);
}

} // namespace
