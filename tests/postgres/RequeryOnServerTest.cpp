// A requery on the server re-reads only the rows its change log names, and
// must end where a fresh read of the table ends whoever made the change: this
// connection, a second one, or psql. Random sequences with fixed seeds drive
// it through every kind of change; truncates, a changed table and a pruned
// log read the table whole.
#include "EngineFixture.h"

#include "PostgresServer.h"
#include "RequeryMirror.h"
#include "Transaction.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QProcessEnvironment>
#include <random>

using db::Recordset;

namespace {

const QString SomeRow = QStringLiteral("(select rowid from tbyggz order by rowid limit 1 offset %1)");

} // namespace

class RequeryOnServer : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        other.open(connectionString);
        exec(QStringLiteral("insert into tbyggz (vcssbm, vcxm, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, fylbx, fzfgjj, fsds)"
                            " select '部门' || i % 3, '员工' || i, 1000 + i, 10, 20, 30, 40, 5, 6, 7, 8, 9"
                            " from generate_series(1, 150) as i"));
        rs.open("select * from tbyggz", conn);
        mirror.reset(rs);
    }

    // Another client of the server.
    void psql(const QString &sql)
    {
        const auto &server = testsupport::PostgresServer::shared();
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PGPASSWORD", server.password());
        p.setProcessEnvironment(environment);
        p.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", server.host(), "-p", server.port(), "-U",
                         server.user(), "-d", database->name(), "-c", sql});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    }

    int count(const QString &sql)
    {
        return column(sql).value(0).toInt();
    }

    // Requeries and compares with a fresh read; true when it went by edits.
    bool requeryLikeFreshRead(const QString &step)
    {
        SCOPED_TRACE(step.toStdString());
        const quint64 before = rs.version();
        rs.requery();
        Recordset fresh;
        fresh.open("select * from tbyggz", conn);
        return testsupport::expectLikeFreshRead(rs, fresh, before, mirror);
    }

    Recordset rs;
    db::Connection other;
    testsupport::Mirror mirror;
};
INSTANTIATE_TEST_SUITE_P(Server, RequeryOnServer, ::testing::Values(Engine::Postgres),
                         [](const auto &info) { return engineName(info.param); });

// The file's property, with the server's own kinds of change.
TEST_P(RequeryOnServer, EndsWhereAFreshReadEndsWhoeverChangedTheTable)
{
    for (const unsigned seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
        int names = 0;
        const auto name = [&] { return QStringLiteral("新员工%1-%2").arg(seed).arg(++names); };
        int followed = 0;
        for (int step = 0; step < 60; ++step) {
            const int rows = count("select count(*) from tbyggz");
            QString what;
            switch (pick(16)) {
            case 0:
                what = "insert one";
                exec("insert into tbyggz (vcssbm, vcxm, fdx) values ('人事部', ?, ?)", {name(), pick(5000)});
                break;
            case 1:
                what = "insert several";
                exec(QStringLiteral("insert into tbyggz (vcssbm, vcxm, fdx, fbt) select vcssbm, vcxm || '-' || ?, fdx,"
                                    " fbt from tbyggz where rowid % ? = 0"),
                     {name(), 5 + pick(20)});
                break;
            case 2:
                if (rows == 0)
                    continue;
                what = "update one";
                exec("update tbyggz set fdx=?, vcssbm=? where rowid=" + SomeRow.arg(pick(rows)),
                     {pick(9000), QStringLiteral("财务部")});
                break;
            case 3:
                what = "update several";
                exec("update tbyggz set fbt=fbt+1 where rowid % ? = ?", {12 + pick(30), pick(2)});
                break;
            case 4:
                what = "recompute every net pay";
                exec("update tbyggz set fsfgz=(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)");
                break;
            case 5:
                if (rows == 0)
                    continue;
                what = "delete one";
                exec("delete from tbyggz where rowid=" + SomeRow.arg(pick(rows)));
                break;
            case 6:
                what = "delete several";
                exec("delete from tbyggz where rowid % ? = ?", {15 + pick(20), pick(3)});
                break;
            case 7:
                what = "second connection inserts and updates";
                exec(other, "insert into tbyggz (vcssbm, vcxm, fdx) values ('销售部', ?, 1)", {name()});
                exec(other, "update tbyggz set fjj=fjj+3 where rowid % 29 = 0");
                break;
            case 8:
                if (rows == 0)
                    continue;
                what = "second connection deletes";
                exec(other, "delete from tbyggz where rowid=" + SomeRow.arg(pick(rows)));
                break;
            case 9:
                what = "psql inserts, updates and deletes in one transaction";
                psql(QStringLiteral("begin; insert into tbyggz (vcssbm, vcxm, fdx) values ('市场部', '%1', 2);"
                                    " update tbyggz set fjb=fjb+1 where rowid % 31 = 1;"
                                    " delete from tbyggz where rowid % 37 = 3; commit;")
                         .arg(name()));
                break;
            case 10:
                if (rows == 0)
                    continue;
                what = "a refused statement";
                EXPECT_NE(thrown([&] { exec("update tbyggz set fdx=1e301 where rowid >= " + SomeRow.arg(pick(rows))); })
                              .number(),
                          0);
                break;
            case 11: {
                what = "rolled back, requeried inside it";
                db::Transaction tx(conn, {QStringLiteral("tbyggz")});
                exec("update tbyggz set fdx=-1 where rowid % 2 = 0");
                exec("insert into tbyggz (vcssbm, vcxm) values ('人事部', ?)", {name()});
                rs.requery();
                mirror.reset(rs);
                break; // rolled back as it goes
            }
            case 12:
                if (rows == 0)
                    continue;
                what = "a row takes a new identity";
                exec("update tbyggz set rowid=default where rowid=" + SomeRow.arg(pick(rows)));
                break;
            case 13: {
                what = "committed transaction, requeried inside it";
                db::Transaction tx(conn, {QStringLiteral("tbyggz")});
                exec("insert into tbyggz (vcssbm, vcxm) values ('人事部', ?)", {name()});
                exec("update tbyggz set fzfbt=1 where rowid % 9 = 0");
                rs.requery();
                mirror.reset(rs);
                tx.commit();
                break;
            }
            case 14:
                what = "another desk's transaction commits after a later one";
                {
                    // The first to begin commits last: its changes must not be
                    // taken as seen because a later commit was.
                    db::Transaction first(other, {QStringLiteral("tbgzff")});
                    exec(other, "insert into tbyggz (vcssbm, vcxm) values ('后勤部', ?)", {name()});
                    exec("update tbyggz set fylj=fylj+1 where rowid % 41 = 0");
                    EXPECT_TRUE(requeryLikeFreshRead(QStringLiteral("step %1: before the first commits").arg(step)));
                    first.commit();
                }
                break;
            case 15:
                if (pick(6) != 0)
                    continue; // rarely, so the table does not stay empty
                what = "delete all";
                exec("delete from tbyggz");
                break;
            }
            if (requeryLikeFreshRead(QStringLiteral("step %1: %2").arg(step).arg(what)))
                ++followed;
            if (HasFailure())
                return;
        }
        // The sequence must have gone the short way often, or it proved little.
        EXPECT_GT(followed, 25);
    }
}

// What no row log can tell: the table read whole, and right.
TEST_P(RequeryOnServer, TruncatesAndChangedColumnsReadTheTableWhole)
{
    struct Case {
        const char *name;
        QStringList statements;
    };
    const std::vector<Case> cases{
        {"truncate by psql", {"psql:truncate tbyggz", "insert into tbyggz (vcssbm, vcxm) values ('人事部', '甲')"}},
        {"a column added", {"alter table tbyggz add column extra text default '附加'"}},
        {"a column dropped", {"alter table tbyggz drop column extra"}},
        {"a column's type changed", {"alter table tbyggz alter column fdx type numeric(12, 2)"}},
        {"most of a big table updated", {"insert into tbyggz (vcssbm, vcxm, fdx) select '部', 'x' || i, i"
                                         " from generate_series(1, 5000) as i",
                                         "update tbyggz set fdx = fdx + 1"}},
    };
    for (const Case &c : cases) {
        // The snapshot follows first, so a whole read is the case's doing.
        exec("update tbyggz set fbt = fbt + 1 where rowid = (select min(rowid) from tbyggz)");
        ASSERT_TRUE(requeryLikeFreshRead(QStringLiteral("before: %1").arg(c.name)));
        for (const QString &sql : c.statements) {
            if (sql.startsWith(QLatin1String("psql:")))
                psql(sql.mid(5));
            else
                exec(sql);
        }
        EXPECT_FALSE(requeryLikeFreshRead(QString::fromUtf8(c.name)));
    }
    // A statement over most of a table logs the table, not each of its rows.
    EXPECT_LT(count("select count(*) from perlona_changes"), 2000);
}

// Entries older than the keeping time go at a desk's first requery; a
// snapshot taken before entries that went reads whole, one taken after
// follows on.
TEST_P(RequeryOnServer, TheLogIsPrunedAndASnapshotOlderThanThePruneReadsWhole)
{
    exec("update tbyggz set fbt = fbt + 1 where rowid % 10 = 0");
    ASSERT_GT(count("select count(*) from perlona_changes"), 0);
    exec("update perlona_changes set at = at - interval '1 hour'");
    exec(other, "insert into tbyggz (vcssbm, vcxm) values ('人事部', '新人')");
    {
        // A new desk prunes at its first requery.
        db::Connection desk;
        desk.open(connectionString);
        Recordset later;
        later.open("select * from tbyggz", desk);
        exec(other, "update tbyggz set fbt = 0 where vcxm = '新人'");
        const quint64 before = later.version();
        later.requery();
        EXPECT_TRUE(later.editsSince(before).has_value());
        EXPECT_EQ(later.recordCount(), 151);
    }
    EXPECT_EQ(count("select count(*) from perlona_changes where at < now() - interval '30 minutes'"), 0);
    EXPECT_GT(count("select count(*) from perlona_changes"), 0);
    // The entries aged by hand carry new transaction ids, so another test's
    // transaction on the shared server can still be older than the prune and
    // hold the next stamp back; wait until the server's oldest one is past it.
    QElapsedTimer waited;
    waited.start();
    while (count("select count(*) from perlona_changes_pruned"
                 " where xid >= pg_snapshot_xmin(pg_current_snapshot())") != 0
           && waited.elapsed() < 30000)
        QThread::msleep(20);
    // This snapshot was read before the entries that went were committed.
    EXPECT_FALSE(requeryLikeFreshRead(QStringLiteral("after the prune")));
    exec("delete from tbyggz where vcxm = '新人'");
    EXPECT_TRUE(requeryLikeFreshRead(QStringLiteral("then again")));
}
