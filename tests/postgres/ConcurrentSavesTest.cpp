// Several desks writing at once on the server, each on a connection of its
// own: saves of their own rows, of one row they all edit (guarded by the
// values they last read, as the record windows guard a save), and changes of
// the whole table.
// Afterwards the history holds one entry per change, numbered without a gap
// or a repeat and chained; no guarded save overwrote a change it had not seen.
#include "EngineFixture.h"

#include "ChangeHistory.h"
#include "Transaction.h"

#include <QMap>
#include <atomic>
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

} // namespace
