// Salary window operations over tbyggz of 10k, 100k and 1M rows, each timed
// beside the raw sqlite3 C API doing the same statements and the same re-read
// in the same run. Columns: ours (manual time), raw_ms, ratio = ours / raw.
// The grid's rebind and scroll are timed beside Qt's own view over a model
// that only knows its size.
#include "DeploymentSettings.h"
#include "Connection.h"
#include "FlexGrid.h"
#include "PersonnelSchema.h"
#include "ProgramFolder.h"
#include "RecordController.h"
#include "Recordset.h"
#include "clsYggz.h"
#include "frmYggz.h"
#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTableView>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench");
const char *const NetPayUpdate = "update tbyggz set fsfgz=(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)";

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// One database per size, built once per run in one transaction.
class Fixtures {
public:
    static Fixtures &instance()
    {
        static Fixtures f;
        return f;
    }
    QString use(int rows)
    {
        QString &path = m_paths[rows];
        if (path.isEmpty()) {
            const QString folder = m_root.path() + QStringLiteral("/%1").arg(rows);
            QDir().mkpath(folder);
            path = folder + QStringLiteral("/vemo.mdb");
            db::createPersonnelDatabase(path, Password);
            fill(path, rows);
        }
        config::setProgramFolder(QFileInfo(path).absolutePath());
        return path;
    }

private:
    Fixtures()
    {
        config::DeploymentSettings::setConfigFolder(m_root.path() + QStringLiteral("/config"));
        config::DeploymentSettings::write(Password, QStringLiteral("vemo"), {}, {});
    }
    static void fill(const QString &path, int rows)
    {
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
        static const char *const departments[] = {"人事部", "销售部", "市场部"};
        for (int i = 0; i < rows; ++i) {
            const std::string name = "员工" + std::to_string(i);
            sqlite3_bind_text(st, 1, departments[i % 3], -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            for (int c = 3; c <= 13; ++c)
                sqlite3_bind_double(st, c, 100.0 * c + i % 97);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QTemporaryDir m_root;
    std::map<int, QString> m_paths;
};

// The raw engine's side: a connection as the data layer sets one up.
class RawDb {
public:
    explicit RawDb(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
        sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    ~RawDb() { sqlite3_close_v2(m_db); }
    sqlite3 *get() const { return m_db; }

    // Re-reads every row into typed columns, as a client-side snapshot does.
    size_t readAll()
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, "select * from tbyggz", -1, &st, nullptr);
        std::vector<std::string> department, name;
        std::vector<std::vector<double>> amounts(11);
        while (sqlite3_step(st) == SQLITE_ROW) {
            department.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                                    sqlite3_column_bytes(st, 0));
            name.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                              sqlite3_column_bytes(st, 1));
            for (int c = 0; c < 11; ++c)
                amounts[c].push_back(sqlite3_column_double(st, c + 2));
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(amounts.data());
        return name.size();
    }
    void insert(const std::string &name)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, "insert into tbyggz (vcssbm,vcxm,fdx,fbt,fjj,fjb,fzfbt,ffz,fylj,fylbx,fzfgjj,fsds,fsfgz)"
                                 " values (?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, "销售部", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        for (int c = 3; c <= 13; ++c)
            sqlite3_bind_text(st, c, "100", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }

private:
    sqlite3 *m_db = nullptr;
};

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Runs `work` and returns its seconds; window events are delivered inside, so
// painting the grid counts too.
template <class F> double timed(F &&work)
{
    const auto start = Clock::now();
    work();
    QCoreApplication::processEvents();
    return seconds(start);
}

// The side that writes first in a round also pays the log's checkpoint, so
// the two sides take turns at going first.
template <class A, class B> void inTurn(bool &oursFirst, A &&ours, B &&raw)
{
    if (oursFirst) {
        ours();
        raw();
    } else {
        raw();
        ours();
    }
    oursFirst = !oursFirst;
}

std::unique_ptr<frmYggz> shownWindow()
{
    auto window = std::make_unique<frmYggz>();
    window->show();
    QCoreApplication::processEvents();
    return window;
}

void finish(benchmark::State &state, double ours, double raw)
{
    state.counters["ours_ms"] = ours * 1000.0 / state.iterations();
    state.counters["raw_ms"] = raw * 1000.0 / state.iterations();
    state.counters["ratio"] = ours / raw;
}

void BM_WindowLoad(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    const QString path = Fixtures::instance().use(rows);
    shownWindow(); // the database password gate is checked once per process
    double ours = 0, raw = 0, built = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        std::unique_ptr<frmYggz> window;
        double b = 0;
        const double t = timed([&] {
            // Built: widgets, controller, rows read, first row shown, grid bound.
            const auto start = Clock::now();
            window = std::make_unique<frmYggz>();
            b = seconds(start);
            window->show();
            QCoreApplication::processEvents();
        });
        bytes = heapInUse() - before;
        state.SetIterationTime(t);
        ours += t;
        built += b;
        window.reset();
        raw += timed([&] {
            RawDb rawDb(path);
            benchmark::DoNotOptimize(rawDb.readAll());
        });
    }
    finish(state, ours, raw);
    // The rest of the load is the window's first paint, which the raw side has not.
    state.counters["built_ms"] = built * 1000.0 / state.iterations();
    state.counters["paint_ms"] = (ours - built) * 1000.0 / state.iterations();
    state.counters["bytes_per_row"] = double(bytes) / rows;
}

void BM_SaveRecord(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    const QString path = Fixtures::instance().use(rows);
    const auto window = shownWindow();
    clsYggz *controller = window->controller();
    RawDb rawDb(path);
    double ours = 0, raw = 0;
    bool oursFirst = true;
    int n = 0;
    for (auto _ : state) {
        ++n;
        controller->AddRecord();
        window->findChild<QComboBox *>("cboVcssbm")->setEditText(QStringLiteral("销售部"));
        window->findChild<QLineEdit *>("txtVcxm")->setText(QStringLiteral("新员工%1").arg(n));
        for (QLineEdit *box : window->findChildren<QLineEdit *>())
            if (box->objectName().startsWith(QLatin1String("txtF")))
                box->setText(QStringLiteral("100"));
        double t = 0;
        inTurn(oursFirst, [&] { t = timed([&] { controller->SaveRecord(); }); },
               [&] {
                   raw += timed([&] {
                       rawDb.insert("原始" + std::to_string(n));
                       benchmark::DoNotOptimize(rawDb.readAll());
                   });
               });
        state.SetIterationTime(t);
        ours += t;
    }
    finish(state, ours, raw);
    if (controller->flag != 0)
        state.SkipWithError("save failed");
}

void BM_CalculateSalary(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    const QString path = Fixtures::instance().use(rows);
    const auto window = shownWindow();
    RawDb rawDb(path);
    double ours = 0, raw = 0, rawUpdate = 0;
    bool oursFirst = true;
    for (auto _ : state) {
        double t = 0;
        const auto runOurs = [&] { t = timed([&] { window->controller()->CalculateSalary(); }); };
        const auto runRaw = [&] {
            const double u = timed([&] { sqlite3_exec(rawDb.get(), NetPayUpdate, nullptr, nullptr, nullptr); });
            rawUpdate += u;
            raw += u + timed([&] { benchmark::DoNotOptimize(rawDb.readAll()); });
        };
        inTurn(oursFirst, runOurs, runRaw);
        state.SetIterationTime(t);
        ours += t;
    }
    finish(state, ours, raw);
    state.counters["raw_update_ms"] = rawUpdate * 1000.0 / state.iterations();
}

// Qt's own floor for a view over that many rows: a model that only knows its
// size and draws a fixed text.
class CountOnlyModel : public QAbstractTableModel {
public:
    void resize(int rows, int columns)
    {
        beginResetModel();
        m_rows = rows;
        m_columns = columns;
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole && index.isValid() ? QVariant(QStringLiteral("1234.5")) : QVariant();
    }

private:
    int m_rows = 0;
    int m_columns = 0;
};

// Rebinding the grid (a model reset) and then scrolling to the last row and
// back, each painted; beside a plain QTableView over a count-only model.
void BM_GridRebindAndScroll(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    Fixtures::instance().use(rows);
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    db::Recordset rs;
    rs.open(QStringLiteral("select * from tbyggz"), connection);
    forms::FlexGrid grid;
    grid.resize(513, 113);
    grid.show();
    CountOnlyModel model;
    QTableView plain;
    plain.setModel(&model);
    plain.resize(513, 113);
    plain.show();
    QCoreApplication::processEvents();
    const auto scrollBothWays = [](QAbstractItemView &view) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        view.verticalScrollBar()->setValue(0);
    };
    double ours = 0, raw = 0, oursReset = 0, rawReset = 0;
    for (auto _ : state) {
        const double reset = timed([&] { grid.setDataSource(&rs); });
        const double t = reset + timed([&] { scrollBothWays(grid); });
        const double plainReset = timed([&] { model.resize(rows, rs.fieldCount() + 1); });
        raw += plainReset + timed([&] { scrollBothWays(plain); });
        state.SetIterationTime(t);
        ours += t;
        oursReset += reset;
        rawReset += plainReset;
    }
    grid.setDataSource(nullptr);
    finish(state, ours, raw);
    state.counters["reset_ms"] = oursReset * 1000.0 / state.iterations();
    state.counters["plain_reset_ms"] = rawReset * 1000.0 / state.iterations();
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond);
    b->Arg(10000)->Arg(100000)->Arg(1000000);
}

BENCHMARK(BM_WindowLoad)->Apply(sizes)->Iterations(4);
BENCHMARK(BM_SaveRecord)->Apply(sizes)->Iterations(4);
BENCHMARK(BM_CalculateSalary)->Apply(sizes)->Iterations(4);
BENCHMARK(BM_GridRebindAndScroll)->Apply(sizes)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RecordController::setReleaseQuietly(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
