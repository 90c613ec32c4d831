// Opening 修改记录 over a change history of 100 and of 1,000,000 entries,
// beside the raw sqlite3 C API reading the same first page in the same run:
// the window reads one page on the number's index, so a million entries open
// as fast as a hundred. "RATIO history_window_open <entries> <ours/raw>" and
// "RATIO history_window_open_vs_100 <entries> <ours at that size / ours at 100>".
// Then one window checks the whole chain between its events: the counters
// give how long that took and the longest the window was busy with a block.
#include "support/RawStatements.h"
#include "support/WindowBench.h"

#include "ChangeHistory.h"
#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "PersonnelSchema.h"
#include "ProgramFolder.h"
#include "frmXgjl.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <map>
#include <vector>
#include <sqlite3.h>

namespace {

using windowbench::timed;

const QString Password = QStringLiteral("bench");

using bench::check;

// One database per size, filled once per run, its entries a whole chain:
// the window checks it between its events from its opening on.
class Fixtures {
public:
    static Fixtures &instance()
    {
        static Fixtures f;
        return f;
    }
    QString use(int entries)
    {
        QString &path = m_paths[entries];
        if (path.isEmpty()) {
            const QString folder = m_root.path() + QStringLiteral("/%1").arg(entries);
            QDir().mkpath(folder);
            path = folder + QStringLiteral("/vemo.mdb");
            db::createPersonnelDatabase(path, Password);
            sqlite3 *db = nullptr;
            check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
            const std::string fill =
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < " + std::to_string(entries)
                + ") insert into tbxgjl select i, '2026-12-21 10:00:00', '操作员' || (i % 7), '员工工资信息', '修改',"
                  " 'tbyggz', '员工' || (i % 1000), 1, '[[\"fdx\",\"' || i || '\",\"' || (i + 1) || '\"]]', '',"
                  " printf('%064d', i) from n";
            check(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), db, "fill");
            chain(db);
            sqlite3_close(db);
        }
        config::setProgramFolder(QFileInfo(path).absolutePath());
        return path;
    }

private:
    // The entries' hashes made as the program makes them, in number order.
    static void chain(sqlite3 *db)
    {
        sqlite3_stmt *read = nullptr;
        check(sqlite3_prepare_v2(db, "select ixh,vcsj,vcczy,vcck,vccz,vcbm,vcjl,ihs,vcnr,vczy from tbxgjl order by ixh",
                                 -1, &read, nullptr),
              db, "prepare");
        const auto text = [read](int c) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(read, c)));
        };
        std::vector<std::pair<qint64, QByteArray>> hashes;
        QString previous;
        while (sqlite3_step(read) == SQLITE_ROW) {
            history::Entry e;
            e.number = sqlite3_column_int64(read, 0);
            e.time = text(1);
            e.operatorName = text(2);
            e.window = text(3);
            e.action = text(4);
            e.table = text(5);
            e.key = text(6);
            e.rows = sqlite3_column_int64(read, 7);
            e.content = text(8);
            e.digest = text(9);
            previous = history::entryHash(previous, e);
            hashes.emplace_back(e.number, previous.toLatin1());
        }
        sqlite3_finalize(read);
        check(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr), db, "begin");
        sqlite3_stmt *write = nullptr;
        check(sqlite3_prepare_v2(db, "update tbxgjl set vchash=? where ixh=?", -1, &write, nullptr), db, "prepare");
        for (const auto &[number, hash] : hashes) {
            sqlite3_bind_text(write, 1, hash.constData(), int(hash.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(write, 2, number);
            if (sqlite3_step(write) != SQLITE_DONE)
                check(sqlite3_errcode(db), db, "update");
            sqlite3_reset(write);
        }
        sqlite3_finalize(write);
        check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db, "commit");
    }

    Fixtures()
    {
        config::DeploymentSettings::setConfigFolder(m_root.path() + QStringLiteral("/config"));
        config::DeploymentSettings::write(Password, QStringLiteral("vemo"), {}, {});
    }
    QTemporaryDir m_root;
    std::map<int, QString> m_paths;
};

// The first page as the raw engine reads it: every column of every row.
int rawFirstPage(const QString &path)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, "select ixh,vcsj,vcczy,vcck,vccz,vcbm,vcjl,ihs,vcnr,vczy from tbxgjl"
                                 " order by ixh desc limit 100",
                             -1, &st, nullptr),
          db, "prepare");
    int rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 10; ++c)
            bytes += size_t(sqlite3_column_bytes(st, c));
        ++rows;
    }
    benchmark::DoNotOptimize(bytes);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

std::map<int, double> &oursAt()
{
    static std::map<int, double> m;
    return m;
}

void BM_HistoryWindowOpen(benchmark::State &state)
{
    const int entries = static_cast<int>(state.range(0));
    const QString path = Fixtures::instance().use(entries);
    double ours = 0, raw = 0;
    bool oursFirst = true;
    // The first window of the process loads fonts and styles: not timed.
    windowbench::shownWindow<frmXgjl>();
    for (auto _ : state) {
        std::unique_ptr<frmXgjl> window;
        double t = 0;
        bench::inTurn(
            oursFirst,
            [&] {
                t = timed([&] {
                    window = std::make_unique<frmXgjl>();
                    window->show();
                });
            },
            [&] {
                raw += timed([&] {
                    if (rawFirstPage(path) != frmXgjl::PageSize)
                        bench::fail(state, "the raw side did not read a page");
                });
            });
        state.SetIterationTime(t);
        ours += t;
        if (window->rows().recordCount() != frmXgjl::PageSize || window->rows().valueAt(0, 0).toLongLong() != entries)
            bench::fail(state, "the window did not show the newest page");
    }
    // The last window goes on checking the chain between its events: the
    // whole chain must pass, and how long the check took is shown.
    {
        const auto start = std::chrono::steady_clock::now();
        auto window = std::make_unique<frmXgjl>();
        window->show();
        double longest = 0; // the longest the window is busy with a block
        while (window->checkingChain()) {
            const auto before = std::chrono::steady_clock::now();
            QCoreApplication::processEvents();
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        }
        state.counters["chain_check_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["chain_block_ms"] = longest * 1000.0;
        if (window->badEntry() != 0)
            bench::fail(state, "the window found the whole chain broken");
    }
    windowbench::finish(state, "history_window_open", entries, ours, raw);
    oursAt()[entries] = ours / state.iterations();
    if (entries != 100 && oursAt().count(100) && oursAt()[100] > 0)
        bench::figure("RATIO", "history_window_open_vs_100", entries, oursAt()[entries] / oursAt()[100]);
}

BENCHMARK(BM_HistoryWindowOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(100)->Arg(1000000)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return windowbench::run(argc, argv);
}
