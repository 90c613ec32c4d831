// The salary window's load, save and net-pay recomputation over tbyggz of
// 100k rows on a PostgreSQL server (a throwaway one, started for the run),
// each timed beside psql running the same statements against the same
// database in the same run, as psql's own \timing reports them (so psql's
// start is not counted). Columns: ours (manual time), psql_ms, ratio.
#include "DeploymentSettings.h"
#include "PostgresServer.h"
#include "RecordController.h"
#include "TestEnvironment.h"
#include "clsYggz.h"
#include "NetPay.h"
#include "frmYggz.h"
#include "SalaryRowInput.h"
#include "WindowBench.h"
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int Rows = 100000;
const QString NetPayUpdate = salary::netPayEveryRow();
const char *const ReadAll = "select * from tbyggz";

// The server, its database of 100k salary rows, and the settings that take
// the window there.
class Fixture {
public:
    static Fixture &instance()
    {
        static Fixture f;
        return f;
    }
    // Runs the statements in one psql session; returns the seconds psql
    // reports for them together.
    double psql(const QStringList &statements) const
    {
        QStringList arguments{"-X", "-q", "-v", "ON_ERROR_STOP=1", "-o", "/dev/null", "-h", m_server->host(),
                              "-p", m_server->port(), "-U", m_server->user(), "-d", m_database->name(),
                              "-c", "\\timing on"};
        for (const QString &s : statements)
            arguments << "-c" << s;
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PGPASSWORD", m_server->password());
        p.setProcessEnvironment(environment);
        p.start("psql", arguments);
        p.waitForFinished(600000);
        static const QRegularExpression time(QStringLiteral("Time: ([0-9.]+) ms"));
        double ms = 0;
        for (auto it = time.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();)
            ms += it.next().captured(1).toDouble();
        if (p.exitCode() != 0 || ms == 0)
            qFatal("psql failed: %s", p.readAllStandardError().constData());
        return ms / 1000.0;
    }

private:
    Fixture()
        : m_server(testsupport::PostgresServer::startPrivate()),
          m_database(std::make_unique<testsupport::PostgresDatabase>(*m_server))
    {
        testsupport::usePersonnelDatabaseOnServer(*m_server, *m_database);
        psql({"insert into tbyggz (vcssbm, vcxm, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, fylbx, fzfgjj, fsds, fsfgz) "
              "select (array['人事部','销售部','市场部'])[i % 3 + 1], '员工' || i, 300 + i % 97, 400 + i % 97, "
              "500 + i % 97, 600 + i % 97, 700 + i % 97, 800 + i % 97, 900 + i % 97, 1000 + i % 97, "
              "1100 + i % 97, 1200 + i % 97, 1300 + i % 97 from generate_series(1, " + QString::number(Rows) + ") as i",
              "vacuum analyze tbyggz"});
    }
    testsupport::TestEnvironment m_env;
    std::unique_ptr<testsupport::PostgresServer> m_server;
    std::unique_ptr<testsupport::PostgresDatabase> m_database;
};

using windowbench::timed;

std::unique_ptr<frmYggz> shownWindow() { return windowbench::shownWindow<frmYggz>(); }

void finish(benchmark::State &state, const char *name, double ours, double psql)
{
    windowbench::finish(state, name, Rows, ours, psql, "psql_ms");
}

void BM_WindowLoad(benchmark::State &state)
{
    Fixture &f = Fixture::instance();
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

void BM_SaveRecord(benchmark::State &state)
{
    Fixture &f = Fixture::instance();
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
        psql += f.psql({QStringLiteral("insert into tbyggz (vcssbm,vcxm,fdx,fbt,fjj,fjb,fzfbt,ffz,fylj,fylbx,fzfgjj,"
                                       "fsds,fsfgz) values ('销售部','psql%1','100','100','100','100','100','100',"
                                       "'100','100','100','100','100')")
                            .arg(n),
                        ReadAll});
    }
    finish(state, "postgres_salary_save", ours, psql);
    if (controller->flag != 0)
        bench::fail(state, "save failed");
}

void BM_CalculateSalary(benchmark::State &state)
{
    Fixture &f = Fixture::instance();
    const auto window = shownWindow();
    double ours = 0, psql = 0;
    for (auto _ : state) {
        const double t = timed([&] { window->controller()->CalculateSalary(); });
        state.SetIterationTime(t);
        ours += t;
        psql += f.psql({NetPayUpdate, ReadAll});
    }
    finish(state, "postgres_salary_recompute", ours, psql);
}

BENCHMARK(BM_WindowLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_SaveRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_CalculateSalary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    return windowbench::run(argc, argv);
}
