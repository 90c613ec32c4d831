// The salary window's load, save and net-pay recomputation over tbyggz of
// 100k rows on a PostgreSQL server (a throwaway one, started for the run),
// each timed beside psql running the same statements against the same
// database in the same run, as psql's own \timing reports them (so psql's
// start is not counted): the open and the recomputation as a ratio, a save
// and a delete as the time above psql's statement. Columns: ours (manual
// time), psql_ms, ratio.
#include "DeploymentSettings.h"
#include "PostgresServer.h"
#include "RecordController.h"
#include "TestEnvironment.h"
#include "clsYggz.h"
#include "NetPay.h"
#include "Dialect.h"
#include "MsgBox.h"
#include "frmYggz.h"
#include "SalaryRowInput.h"
#include "SalaryServer.h"
#include "WindowBench.h"
#include <QComboBox>
#include <QLineEdit>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int Rows = 100000;
const char *const ReadAll = "select * from tbyggz";

// The server, its database of 100k salary rows, and psql beside it.
windowbench::SalaryServer &server()
{
    static windowbench::SalaryServer s(Rows);
    return s;
}

using windowbench::timed;

std::unique_ptr<frmYggz> shownWindow() { return windowbench::shownWindow<frmYggz>(); }

void finish(benchmark::State &state, const char *name, double ours, double psql)
{
    windowbench::finish(state, name, Rows, ours, psql, "psql_ms");
}

void BM_WindowLoad(benchmark::State &state)
{
    windowbench::SalaryServer &f = server();
    double ours = 0, psql = 0;
    for (auto _ : state) {
        std::unique_ptr<frmYggz> window;
        const double t = timed([&] { window = shownWindow(); });
        state.SetIterationTime(t);
        ours += t;
        window.reset();
        psql += f.psql({ReadAll});
    }
    finish(state, "postgres_salary_open", ours, psql);
}

// The window's save or delete beside psql's statement alone: goal, at most
// 10 ms above it.
void finishExcess(benchmark::State &state, const char *name, double ours, double psql)
{
    state.counters["ours_ms"] = ours * 1000.0 / state.iterations();
    state.counters["psql_ms"] = psql * 1000.0 / state.iterations();
    bench::figure("EXCESS", name, Rows, (ours - psql) * 1000.0 / state.iterations());
}

QString psqlRow(int n)
{
    return QStringLiteral("insert into tbyggz (vcssbm,vcxm,fdx,fbt,fjj,fjb,fzfbt,ffz,fylj,fylbx,fzfgjj,fsds,fsfgz)"
                          " values ('销售部','psql%1',100,100,100,100,100,100,100,100,100,100,100)")
        .arg(n);
}

void BM_SaveRecord(benchmark::State &state)
{
    windowbench::SalaryServer &f = server();
    const auto window = shownWindow();
    clsYggz *controller = window->controller();
    double ours = 0, psql = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        windowbench::typeNewSalaryRow(*window, n);
        const double t = timed([&] { controller->SaveRecord(); });
        state.SetIterationTime(t);
        ours += t;
        // Saved and on show as the last row.
        if (controller->flag != 0 || controller->rs.value(QStringLiteral("vcxm")) != QStringLiteral("新员工%1").arg(n))
            bench::fail(state, "save failed");
        psql += f.psql({psqlRow(n)});
    }
    finishExcess(state, "postgres_salary_save", ours, psql);
}

void BM_DeleteRecord(benchmark::State &state)
{
    windowbench::SalaryServer &f = server();
    const auto window = shownWindow();
    clsYggz *controller = window->controller();
    forms::setMsgBoxHandler([](const forms::MsgCall &) { return forms::Answer::Yes; });
    double ours = 0, psql = 0;
    int n = 1000;
    for (auto _ : state) {
        ++n;
        // A row of its own to delete, added beforehand, on show.
        f.psql({psqlRow(n)});
        windowbench::typeNewSalaryRow(*window, n);
        controller->SaveRecord();
        const int before = controller->rs.recordCount();
        const double t = timed([&] { controller->DeleteRecord(); });
        state.SetIterationTime(t);
        ours += t;
        if (controller->rs.recordCount() != before - 1)
            bench::fail(state, "delete failed");
        psql += f.psql({QStringLiteral("delete from tbyggz where vcxm='psql%1'").arg(n)});
    }
    forms::setMsgBoxHandler({});
    finishExcess(state, "postgres_salary_delete", ours, psql);
}

// Both sides recompute after the same change of every row's amounts, so both
// write every row; the window then shows them, psql reads them.
void BM_CalculateSalary(benchmark::State &state)
{
    windowbench::SalaryServer &f = server();
    const auto window = shownWindow();
    const QString recompute = salary::netPayRecomputation(db::Dialect::postgres());
    const QString change = QStringLiteral("update tbyggz set fbt = fbt + 1");
    double ours = 0, psql = 0;
    for (auto _ : state) {
        f.psql({change});
        const double t = timed([&] { window->controller()->CalculateSalary(); });
        state.SetIterationTime(t);
        ours += t;
        f.psql({change});
        psql += f.psql({recompute, ReadAll});
    }
    if (f.psqlRows(QStringLiteral("select count(*) from tbyggz where ") + db::Dialect::postgres().differs(
                       QStringLiteral("fsfgz"), salary::netPayFormula()))
            != QStringList{QStringLiteral("0")})
        bench::fail(state, "net pay not recomputed");
    finish(state, "postgres_salary_recompute", ours, psql);
}

BENCHMARK(BM_WindowLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SaveRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_DeleteRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_CalculateSalary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    return windowbench::run(argc, argv);
}
