// Several desks writing at once on the server, each on a connection of its
// own: saves of their own rows, of one row they all edit (guarded by the
// values they last read, as the record windows guard a save), and changes of
// the whole table.
// Afterwards the history holds one entry per change, numbered without a gap
// or a repeat and chained; no guarded save overwrote a change it had not seen.
// A recomputation of the net pay holds only the rows it changes.
#include "EngineFixture.h"

#include "ChangeHistory.h"
#include "Dialect.h"
#include "HistoryRows.h"
#include "NetPay.h"
#include "Transaction.h"

#include <QMap>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {

constexpr int Desks = 6;
constexpr int Rounds = 20;

class ConcurrentSaves : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        exec("insert into tbyggz (vcxm, fdx) values ('共用', 0)");
        for (int d = 0; d < Desks; ++d)
            exec("insert into tbyggz (vcxm, fdx) values (?, 0)", {name(d)});
    }
    static QString name(int desk) { return QStringLiteral("员工%1").arg(desk); }

    // Runs `work(connection, desk)` on every desk at once; the errors they met.
    template <class Work> QStringList atOnce(Work work)
    {
        QStringList errors;
        std::mutex guard;
        std::vector<std::thread> desks;
        for (int d = 0; d < Desks; ++d)
            desks.emplace_back([&, d] {
                try {
                    db::Connection own;
                    own.open(connectionString);
                    work(own, d);
                } catch (const db::DbError &e) {
                    std::lock_guard lock(guard);
                    errors << e.description();
                }
            });
        for (std::thread &t : desks)
            t.join();
        return errors;
    }

    static void record(db::Connection &c, const QString &action, const QString &key, qint64 rows = 1)
    {
        history::Change change;
        change.window = QStringLiteral("测试");
        change.action = action;
        change.table = QStringLiteral("tbyggz");
        change.key = key;
        change.rows = rows;
        history::record(c, change);
    }

    // `rows` salary rows whose net pay is not the formula's yet, named 待算1...
    void addDue(int rows)
    {
        exec(QStringLiteral("insert into tbyggz (vcxm, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, fylbx, fzfgjj, fsds, fsfgz)"
                            " select '待算' || i, i * 1.5, 100, 0, 0, 0, 0.25, 0, 0, 0, 0, -1"
                            " from generate_series(1, %1) as g(i)")
                 .arg(rows));
    }
    QVector<testsupport::NetPayRow> netPays() { return testsupport::netPayRows(conn); }
    // The history's recomputation entries.
    QVector<history::Entry> recomputations()
    {
        QVector<history::Entry> found;
        for (const history::Entry &e : history::page(conn, {}, 0, 100000))
            if (e.action == QStringLiteral("重新计算"))
                found << e;
        return found;
    }
    // Saves the row `key` as the salary window does: its row locked, then its entry.
    static void save(db::Connection &c, const QString &key, double base)
    {
        db::Transaction t(c, QStringLiteral("tbyggz"), QStringLiteral("vcxm"), key);
        exec(c, "update tbyggz set fdx=? where vcxm=?", {base, key});
        record(c, QStringLiteral("修改"), key);
        t.commit();
    }
    // Waits until a statement of another connection on this database waits for a lock.
    void untilOneWaitsForALock()
    {
        for (int i = 0; i < 3000; ++i) {
            if (column("select count(*) from pg_stat_activity where datname = current_database()"
                       " and wait_event_type = 'Lock'")
                    .value(0)
                    .toInt()
                > 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "nothing waited for a lock";
    }
};
// The file takes one writing program at a time (ReliabilityTest has two).
INSTANTIATE_TEST_SUITE_P(Server, ConcurrentSaves, ::testing::Values(Engine::Postgres),
                         [](const auto &) { return std::string("Postgres"); });

TEST_P(ConcurrentSaves, EveryChangeFromManyDesksAtOnceIsOneEntryOfAnUnbrokenChain)
{
    const QStringList errors = atOnce([&](db::Connection &c, int desk) {
        for (int i = 1; i <= Rounds; ++i) {
            if (desk == 0 && i % 5 == 0) {
                // Now and then the whole table, as a recomputation writes it.
                db::Transaction t(c, {QStringLiteral("tbyggz")});
                exec(c, "update tbyggz set fbt = coalesce(fbt, 0) + 1");
                record(c, QStringLiteral("重新计算"), QString(), Desks + 1);
                t.commit();
                continue;
            }
            db::Transaction t(c, QStringLiteral("tbyggz"), QStringLiteral("vcxm"), name(desk));
            exec(c, "update tbyggz set fdx=? where vcxm=?", {i, name(desk)});
            record(c, QStringLiteral("修改"), name(desk));
            t.commit();
        }
    });
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();

    const history::ChainCheck check = history::checkChain(conn);
    EXPECT_EQ(check.firstBad, 0) << check.problem.toStdString();
    EXPECT_EQ(check.entries, Desks * Rounds);
    QMap<QString, int> perKey;
    for (const QVariant &key : column("select vcjl from tbxgjl"))
        ++perKey[key.toString()];
    EXPECT_EQ(perKey.value(QString()), Rounds / 5);
    EXPECT_EQ(perKey.value(name(0)), Rounds - Rounds / 5);
    for (int d = 1; d < Desks; ++d)
        EXPECT_EQ(perKey.value(name(d)), Rounds) << name(d).toStdString();
    EXPECT_EQ(column("select fdx from tbyggz where vcxm=?", {name(1)}).value(0).toDouble(), double(Rounds));
}

TEST_P(ConcurrentSaves, AGuardedSaveNeverOverwritesAChangeItHadNotSeen)
{
    // Each desk reads the shared row, then saves it one higher only if it
    // still holds what was read: every save that went through counts once.
    const QString key = QStringLiteral("共用");
    std::atomic<int> saved{0}, refused{0};
    const QStringList errors = atOnce([&](db::Connection &c, int) {
        for (int i = 0; i < Rounds; ++i) {
            db::Command read(c);
            read.setText(QStringLiteral("select fdx from tbyggz where vcxm=?"));
            read.addParameter(key);
            const double seen = read.executeQuery().valueAt(0, 0).toDouble();
            db::Transaction t(c, QStringLiteral("tbyggz"), QStringLiteral("vcxm"), key);
            const int rows = exec(c,
                                  "update tbyggz set fdx=? where vcxm=? and exists (select 1 from tbyggz"
                                  " where vcxm=? and fdx is not distinct from ?)",
                                  {seen + 1, key, key, seen});
            if (rows > 0)
                record(c, QStringLiteral("修改"), key);
            t.commit();
            ++(rows > 0 ? saved : refused);
        }
    });
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(saved + refused, Desks * Rounds);
    EXPECT_GT(saved, 0);
    EXPECT_EQ(column("select fdx from tbyggz where vcxm=?", {key}).value(0).toDouble(), double(saved));
    EXPECT_EQ(history::checkChain(conn).entries, saved.load());
}

// A recomputation waits for the last two rows it changes, held by two desks'
// saves, while it holds the others: meanwhile every other desk saves rows of
// its own. Those saves go through before the recomputation ends; the held
// rows are recomputed as their saves left them (one is written, the other
// already holds the formula's net pay), and the entry holds exactly the
// rows written, as they were and as they are.
TEST_P(ConcurrentSaves, SavesOfOtherRowsGoOnWhileARecomputationHoldsItsRows)
{
    constexpr int Due = 6000;
    addDue(Due);
    const QVector<testsupport::NetPayRow> before = netPays();
    const QString changedFirst = QStringLiteral("待算%1").arg(Due - 1), settled = QStringLiteral("待算%1").arg(Due);
    db::Connection saving, settling;
    saving.open(connectionString);
    settling.open(connectionString);
    auto held = std::make_unique<db::Transaction>(saving, QStringLiteral("tbyggz"), QStringLiteral("vcxm"), changedFirst);
    exec(saving, "update tbyggz set fdx=? where vcxm=?", {1000.5, changedFirst});
    auto settles = std::make_unique<db::Transaction>(settling, QStringLiteral("tbyggz"), QStringLiteral("vcxm"), settled);
    exec(settling, QStringLiteral("update tbyggz set fsfgz=%1 where vcxm=?").arg(salary::netPayFormula()), {settled});

    auto recomputation = std::async(std::launch::async, [&] {
        db::Connection c;
        c.open(connectionString);
        db::Transaction t(c, QStringLiteral("tbyggz"), db::Transaction::OwnRowLocks{});
        const int rows = salary::recomputeNetPay(c, QStringLiteral("员工工资信息"));
        t.commit();
        return rows;
    });
    untilOneWaitsForALock();
    auto saves = std::async(std::launch::async, [&] {
        return atOnce([&](db::Connection &c, int desk) {
            for (int i = 1; i <= Rounds; ++i)
                save(c, name(desk), i);
        });
    });
    // Well within the connection's time limit, which would end the wait.
    EXPECT_EQ(saves.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the saves waited for the recomputation";
    EXPECT_EQ(recomputation.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    held->commit();
    settles->commit();
    const QStringList errors = saves.get();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(recomputation.get(), Due - 1);

    const QVector<testsupport::NetPayRow> after = netPays();
    const testsupport::ChangedNetPays changed = testsupport::changedNetPays(before, after, settled);
    EXPECT_EQ(changed.rows, Due - 1);
    const QVector<history::Entry> entries = recomputations();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].rows, Due - 1);
    EXPECT_EQ(entries[0].digest.toStdString(), changed.digest.toStdString());
    EXPECT_EQ(column("select fsfgz from tbyggz where vcxm=?", {changedFirst}).value(0).toDouble(), 1000.5 + 100 - 0.25);
    for (int d = 0; d < Desks; ++d)
        EXPECT_EQ(column("select fdx from tbyggz where vcxm=?", {name(d)}).value(0).toDouble(), double(Rounds));
    EXPECT_EQ(column("select count(*) from tbyggz where " +
                     conn.dialect().differs(QStringLiteral("fsfgz"), salary::netPayFormula()))
                  .value(0)
                  .toInt(),
              0);
    const history::ChainCheck check = history::checkChain(conn);
    EXPECT_EQ(check.firstBad, 0) << check.problem.toStdString();
    EXPECT_EQ(check.entries, Desks * Rounds + 1);
}

} // namespace
