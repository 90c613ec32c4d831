// Salary window operations over tbyggz of 10k, 100k and 1M rows, each timed
// beside the raw sqlite3 C API doing the same statements in the same run.
// Columns: ours (manual time), raw_ms, ratio = ours / raw. The raw side works
// on a copy of the table in a file of its own, so its commits are never
// another connection's changes to the window's. Besides the table, one line
// per figure for scripts: "RATIO <name> <rows> <ours/raw>" and, for the save
// and delete cycles, "EXCESS <name> <rows> <ms above the raw commit>".
// A message box in any benchmark fails the run (the delete question excepted).
#include "BenchFigures.h"
#include "support/RawStatements.h"
#include "DeploymentSettings.h"
#include "Command.h"
#include "Connection.h"
#include "Dialect.h"
#include "FlexGrid.h"
#include "MsgBox.h"
#include "PersonnelSchema.h"
#include "ProgramFolder.h"
#include "RecordController.h"
#include "Recordset.h"
#include "clsYggz.h"
#include "NetPay.h"
#include "ChangeHistory.h"
#include "Transaction.h"
#include "PasswordGate.h"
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
#include <algorithm>
#include <chrono>
#include <numeric>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench");
const std::string NetPayUpdate = salary::netPayEveryRow().toStdString();
const QString DeleteQuestion = QStringLiteral("Do you Really Delete this record?");
const char *const DeleteEntries = "select count(*) from tbxgjl where vccz='删除'";

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Every raw call is checked: a benchmark that silently stops writing measures nothing.
using bench::check;

// Message boxes are recorded, never shown: under the offscreen platform a
// modal box would wait for a click that never comes.
struct Messages {
    bool deleteExpected = false;
    std::vector<QString> unexpected;
};
Messages &messages()
{
    static Messages m;
    return m;
}

// Names unique across benchmarks and repetitions of this process.
QString uniqueName(const char *prefix)
{
    static int n = 0;
    return QStringLiteral("%1%2").arg(QString::fromUtf8(prefix)).arg(++n);
}

// One database per size for the window and a copy of it for the raw side,
// built once per run in one transaction.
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
            if (!QFile::copy(path, rawPath(rows))) {
                fprintf(stderr, "cannot copy the fixture\n");
                std::abort();
            }
        }
        config::setProgramFolder(QFileInfo(path).absolutePath());
        return path;
    }
    QString rawPath(int rows) const { return m_root.path() + QStringLiteral("/%1/raw.mdb").arg(rows); }

private:
    Fixtures()
    {
        config::DeploymentSettings::setConfigFolder(m_root.path() + QStringLiteral("/config"));
        config::DeploymentSettings::write(Password, QStringLiteral("vemo"), {}, {});
    }
    static void fill(const QString &path, int rows)
    {
        sqlite3 *db = nullptr;
        check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
        bench::fillSalaryRows(db, rows, check);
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
        check(sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr), m_db, "open");
        sqlite3_busy_timeout(m_db, 5000);
        check(sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), m_db, "synchronous");
    }
    ~RawDb() { sqlite3_close_v2(m_db); }

    // Reads every row into flat typed columns, as a client-side snapshot does.
    size_t readAll(size_t expectedRows) { return bench::readSalaryTable(m_db, expectedRows, check); }
    // One statement with text parameters, committed on its own.
    void run(const char *sql, const std::vector<std::string> &texts) { bench::runWithTexts(m_db, sql, texts, check); }
    void insert(const QString &name)
    {
        std::vector<std::string> texts{"销售部", name.toStdString()};
        texts.resize(13, "100");
        run("insert into tbyggz (vcssbm,vcxm,fdx,fbt,fjj,fjb,fzfbt,ffz,fylj,fylbx,fzfgjj,fsds,fsfgz)"
            " values (?,?,?,?,?,?,?,?,?,?,?,?,?)",
            texts);
    }
    qint64 count(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr), m_db, "prepare");
        check(sqlite3_step(st), m_db, sql);
        const qint64 n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return n;
    }
    void remove(const QString &name) { run("delete from tbyggz where vcxm=?", {name.toStdString()}); }
    void recompute() { run(NetPayUpdate.c_str(), {}); }

private:
    sqlite3 *m_db = nullptr;
};

// Runs `work` and returns its seconds; window events are delivered inside, so
// painting the grid counts too.
template <class F> double timed(F &&work)
{
    const auto start = Clock::now();
    work();
    QCoreApplication::processEvents();
    return seconds(start);
}

// Shown, with every row read: the rest of them is read in the background.
std::unique_ptr<frmYggz> shownWindow()
{
    auto window = std::make_unique<frmYggz>();
    window->show();
    QCoreApplication::processEvents();
    window->controller()->rs.completeRead();
    QCoreApplication::processEvents();
    return window;
}

// Medians per iteration, the counters, and the lines for scripts.
void finish(benchmark::State &state, const char *name, const std::vector<double> &ours,
            const std::vector<double> &raw, bool excess = false)
{
    const double o = bench::median(ours), r = bench::median(raw);
    const int rows = static_cast<int>(state.range(0));
    state.counters["ours_ms"] = o * 1000.0;
    state.counters["raw_ms"] = r * 1000.0;
    state.counters["ratio"] = r > 0 ? o / r : 0;
    bench::figure("RATIO", name, rows, r > 0 ? o / r : 0);
    if (excess) {
        state.counters["excess_ms"] = (o - r) * 1000.0;
        bench::figure("EXCESS", name, rows, (o - r) * 1000.0);
    }
    if (!messages().unexpected.empty())
        bench::fail(state, ("message box: " + messages().unexpected.front().toStdString()).c_str());
}

void typeSalary(frmYggz &window, const QString &name)
{
    window.findChild<QComboBox *>("cboVcssbm")->setEditText(QStringLiteral("销售部"));
    window.findChild<QLineEdit *>("txtVcxm")->setText(name);
    for (QLineEdit *box : window.findChildren<QLineEdit *>())
        if (box->objectName().startsWith(QLatin1String("txtF")))
            box->setText(QStringLiteral("100"));
}

QString shownName(frmYggz &window)
{
    return window.findChild<QLineEdit *>("txtVcxm")->text();
}

// The first open as the operator meets it: the database password gate is
// checked again in every iteration.
void BM_WindowLoad(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    const QString path = Fixtures::instance().use(rows);
    std::vector<double> ours, raw;
    double built = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        db::PasswordGate::forgetVerified();
        malloc_trim(0);
        const size_t before = bench::residentBytes();
        std::unique_ptr<frmYggz> window;
        double b = 0;
        const double t = timed([&] {
            // Built: widgets, controller, gate, rows read, first row shown, grid bound.
            const auto start = Clock::now();
            window = std::make_unique<frmYggz>();
            b = seconds(start);
            window->show();
            QCoreApplication::processEvents();
            // The whole snapshot, the rest of it read in the background, beside the raw read of it all.
            window->controller()->rs.completeRead();
        });
        bytes = std::max(bytes, bench::residentBytes() - std::min(before, bench::residentBytes()));
        state.SetIterationTime(t);
        ours.push_back(t);
        built += b;
        if (window->controller()->rs.recordCount() != rows)
            bench::fail(state, "the window did not read every row");
        window.reset();
        raw.push_back(timed([&] {
            RawDb rawDb(path);
            if (rawDb.readAll(size_t(rows)) != size_t(rows))
                bench::fail(state, "the raw read did not read every row");
        }));
    }
    finish(state, "window_first_open", ours, raw);
    // The rest of the load is the window's first paint, which the raw side has not.
    state.counters["built_ms"] = built * 1000.0 / state.iterations();
    state.counters["paint_ms"] = (std::accumulate(ours.begin(), ours.end(), 0.0) - built) * 1000.0 / state.iterations();
    state.counters["resident_B_per_row"] = double(bytes) / rows;
}

// A shown salary window over a table of the benchmark's size, and the raw
// side on its own copy; each turn times both sides, taking turns at going first.
struct Round {
    explicit Round(benchmark::State &state)
        : rows(static_cast<int>(state.range(0))), path(Fixtures::instance().use(rows)),
          residentBeforeOpen(trimmedResident()), window(shownWindow()), residentAfterOpen(trimmedResident()),
          rawDb(Fixtures::instance().rawPath(rows))
    {
    }
    static size_t trimmedResident()
    {
        malloc_trim(0);
        return bench::residentBytes();
    }
    template <class A, class B> void turn(benchmark::State &state, A &&oursWork, B &&rawWork)
    {
        double t = 0;
        bench::inTurn(oursFirst, [&] { t = timed(oursWork); }, [&] { raw.push_back(timed(rawWork)); });
        state.SetIterationTime(t);
        ours.push_back(t);
    }
    clsYggz &controller() const { return *window->controller(); }

    int rows;
    QString path;
    size_t residentBeforeOpen;
    std::unique_ptr<frmYggz> window;
    size_t residentAfterOpen;
    RawDb rawDb;
    std::vector<double> ours, raw;
    bool oursFirst = true;
};

// Insert, requery, move to the last row and show it, beside the raw commit
// of the same insert alone.
void BM_SaveRecord(benchmark::State &state)
{
    Round round(state);
    RawDb history(round.path);
    for (auto _ : state) {
        const QString name = uniqueName("新员工");
        round.controller().AddRecord();
        typeSalary(*round.window, name);
        const qint64 entries = history.count("select count(*) from tbxgjl");
        round.turn(state, [&] { round.controller().SaveRecord(); },
                   [&] { round.rawDb.insert(uniqueName("原始")); });
        if (round.controller().flag != 0 || shownName(*round.window) != name)
            bench::fail(state, "the saved row is not shown");
        if (history.count("select count(*) from tbxgjl") != entries + 1)
            bench::fail(state, "the save left no entry in the change history");
    }
    finish(state, "save_cycle", round.ours, round.raw, true);
}

// A save in the window after a save in each of two other windows of the same
// Perlona over the same table, beside the raw commit of the same insert: the
// others' saves reach this window's requery as the rows they changed.
void BM_SaveAfterTwoOtherWindows(benchmark::State &state)
{
    Round round(state);
    std::unique_ptr<frmYggz> others[] = {shownWindow(), shownWindow()};
    for (auto _ : state) {
        state.PauseTiming();
        for (auto &other : others) {
            clsYggz &c = *other->controller();
            c.AddRecord();
            typeSalary(*other, uniqueName("别的窗口"));
            c.SaveRecord();
        }
        const QString name = uniqueName("新员工");
        round.controller().AddRecord();
        typeSalary(*round.window, name);
        state.ResumeTiming();
        round.turn(state, [&] { round.controller().SaveRecord(); },
                   [&] { round.rawDb.insert(uniqueName("原始")); });
        if (round.controller().flag != 0 || shownName(*round.window) != name)
            bench::fail(state, "the saved row is not shown");
        if (round.controller().rs.recordCount() != others[1]->controller()->rs.recordCount() + 1)
            bench::fail(state, "the window does not show the other windows' rows");
    }
    finish(state, "save_after_two_other_windows", round.ours, round.raw, true);
}

// Delete, requery and show the first row, beside the raw commit of the same
// delete alone. Each iteration deletes a row saved before it, untimed.
void BM_DeleteRecord(benchmark::State &state)
{
    Round round(state);
    clsYggz &controller = round.controller();
    RawDb history(round.path);
    for (auto _ : state) {
        state.PauseTiming();
        const QString name = uniqueName("离职");
        controller.AddRecord();
        typeSalary(*round.window, name);
        controller.SaveRecord();
        controller.CancelOperating();
        const QString rawName = uniqueName("原始离职");
        round.rawDb.insert(rawName);
        const int before = controller.rs.recordCount();
        const qint64 deletes = history.count(DeleteEntries);
        round.window->findChild<QLineEdit *>("txtVcxm")->setText(name);
        state.ResumeTiming();
        round.turn(
            state,
            [&] {
                messages().deleteExpected = true;
                controller.DeleteRecord();
                messages().deleteExpected = false;
            },
            [&] { round.rawDb.remove(rawName); });
        if (controller.rs.recordCount() != before - 1)
            bench::fail(state, "the row was not deleted");
        if (history.count(DeleteEntries) != deletes + 1)
            bench::fail(state, "the delete left no entry in the change history");
    }
    finish(state, "delete_cycle", round.ours, round.raw, true);
}

// The recomputation, requery and first row shown, beside the raw update of
// every row alone. Ten turns: each commit's flush to disk varies by tens of
// percent. Before each turn another connection changes the net pay of every
// row, or of ten rows spread over the table, in both files, and the window
// reads it (untimed): the recomputation then writes that many rows. After every row's turns, the
// memory the window holds beside what it held after its open.
void BM_CalculateSalary(benchmark::State &state)
{
    Round round(state);
    const qint64 changed = state.range(1);
    clsYggz &controller = round.controller();
    controller.CalculateSalary(); // the fixture's net pay is not the formula's
    RawDb other(round.path);
    const std::string spoil = changed < 0 ? std::string("update tbyggz set fsfgz=fsfgz+1")
                                          : "update tbyggz set fsfgz=fsfgz+1 where rowid % "
            + std::to_string(std::max<qint64>(1, round.rows / changed)) + " = 0";
    const QString first = QStringLiteral("员工0");
    RawDb rawOther(Fixtures::instance().rawPath(round.rows));
    for (auto _ : state) {
        state.PauseTiming();
        // Both files meet the same change by another connection first.
        other.run(spoil.c_str(), {});
        rawOther.run(spoil.c_str(), {});
        controller.rs.requery();
        controller.DisplayContent();
        state.ResumeTiming();
        round.turn(state, [&] { controller.CalculateSalary(); }, [&] { round.rawDb.recompute(); });
        if (!messages().unexpected.empty() || shownName(*round.window) != first)
            bench::fail(state, "the recomputation did not show the first row");
    }
    // Every row holds the formula's net pay, in the window as in the file.
    RawDb check(round.path);
    if (check.count(("select count(*) from tbyggz where " + db::Dialect::sqlite()
                                                               .differs(QStringLiteral("fsfgz"), salary::netPayFormula())
                                                               .toStdString())
                        .c_str())
        != 0)
        bench::fail(state, "a row's net pay is not the formula's");
    const bool everyRow = changed < 0;
    finish(state, everyRow ? "calculate_salary" : "calculate_salary_10_changed", round.ours, round.raw);
    if (!everyRow)
        return;
    const size_t after = Round::trimmedResident();
    const double opened = double(round.residentAfterOpen) - double(round.residentBeforeOpen);
    const double recomputed = double(after) - double(round.residentBeforeOpen);
    if (opened > 0) {
        state.counters["resident_vs_open"] = recomputed / opened;
        bench::figure("RATIO", "resident_after_recompute_vs_open", round.rows, recomputed / opened);
    }
}

// The recomputation as the salary window makes it, with its entry in the
// change history, beside the same statement in the same transaction without
// it, on the same file through the same data layer. Before each turn the net
// pay of every row, or of ten rows spread over the table, is spoiled
// (untimed), so each side writes that many rows.
void BM_RecomputeHistory(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    const qint64 spoiled = state.range(1);
    const QString path = Fixtures::instance().use(rows);
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    RawDb other(path);
    const QStringList tables = {QStringLiteral("tbyggz")};
    {
        // The fixture's net pay is not the formula's.
        db::Transaction transaction(connection, tables);
        salary::recomputeNetPay(connection, QStringLiteral("员工工资信息"));
        transaction.commit();
    }
    std::vector<double> with, without;
    bool withFirst = true;
    for (auto _ : state) {
        double t = 0;
        const std::string spoilSql = spoiled < 0 ? std::string("update tbyggz set fsfgz=fsfgz+1")
                                                 : "update tbyggz set fsfgz=fsfgz+1 where rowid % "
                + std::to_string(std::max<qint64>(1, rows / spoiled)) + " = 0";
        const auto spoil = [&] { other.run(spoilSql.c_str(), {}); };
        const qint64 entries = other.count("select count(*) from tbxgjl");
        const qint64 all = spoiled < 0 ? other.count("select count(*) from tbyggz")
                                       : other.count(("select count(*) from tbyggz where rowid % "
                                                      + std::to_string(std::max<qint64>(1, rows / spoiled)) + " = 0")
                                                         .c_str());
        int changedWith = 0, changedWithout = 0;
        bench::inTurn(
            withFirst,
            [&] {
                spoil();
                t = timed([&] {
                    db::Transaction transaction(connection, tables);
                    changedWith = salary::recomputeNetPay(connection, QStringLiteral("员工工资信息"));
                    transaction.commit();
                });
            },
            [&] {
                spoil();
                without.push_back(timed([&] {
                    db::Transaction transaction(connection, tables);
                    db::Command update(connection);
                    update.setText(salary::netPayRecomputation(connection.dialect()));
                    changedWithout = update.execute();
                    transaction.commit();
                }));
            });
        state.SetIterationTime(t);
        with.push_back(t);
        if (changedWith != all || changedWithout != all)
            bench::fail(state, "a recomputation did not write every row");
        if (other.count("select count(*) from tbxgjl") != entries + 1)
            bench::fail(state, "the recomputation is not exactly one entry");
    }
    finish(state, spoiled < 0 ? "recompute_with_history_vs_without" : "recompute_10_changed_with_history_vs_without",
           with, without);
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
    void removeRow(int row)
    {
        beginRemoveRows({}, row, row);
        --m_rows;
        endRemoveRows();
    }
    void appendRow()
    {
        beginInsertRows({}, m_rows, m_rows);
        ++m_rows;
        endInsertRows();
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

// Our grid over the salary table and a plain QTableView over a count-only
// model, both shown at the window's grid size.
struct Grids {
    explicit Grids(int rows)
    {
        Fixtures::instance().use(rows);
        connection.open(config::personnelConnectionString());
        rs.open(QStringLiteral("select * from tbyggz"), connection);
        grid.resize(513, 113);
        grid.show();
        plain.setModel(&model);
        plain.resize(513, 113);
        plain.show();
        QCoreApplication::processEvents();
    }
    ~Grids() { grid.setDataSource(nullptr); }
    db::Connection connection;
    db::Recordset rs;
    forms::FlexGrid grid;
    CountOnlyModel model;
    QTableView plain;
};

// Rebinding the grid (a model reset) and then scrolling to the last row and
// back, each painted; beside a plain QTableView over a count-only model.
void BM_GridRebindAndScroll(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    Grids grids(rows);
    auto &[connection, rs, grid, model, plain] = grids;
    const auto scrollBothWays = [](QAbstractItemView &view) {
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        view.verticalScrollBar()->setValue(0);
    };
    std::vector<double> ours, raw;
    double oursReset = 0, rawReset = 0;
    for (auto _ : state) {
        // A fresh recordset each time, so the grid is rebound, not following.
        rs.open(QStringLiteral("select * from tbyggz"), connection);
        const double reset = timed([&] { grid.setDataSource(&rs); });
        const double t = reset + timed([&] { scrollBothWays(grid); });
        const double plainReset = timed([&] { model.resize(rows, rs.fieldCount() + 1); });
        raw.push_back(plainReset + timed([&] { scrollBothWays(plain); }));
        state.SetIterationTime(t);
        ours.push_back(t);
        oursReset += reset;
        rawReset += plainReset;
    }
    finish(state, "grid_rebind_scroll", ours, raw);
    state.counters["reset_ms"] = oursReset * 1000.0 / state.iterations();
    state.counters["plain_reset_ms"] = rawReset * 1000.0 / state.iterations();
}

// The grid following one deleted row (the part of the delete cycle after the
// requery), beside a plain QTableView over a count-only model told that one
// row is gone: Qt's own cost of a removal among that many rows. Each
// iteration first adds the row it removes, untimed, so the table keeps its size.
void BM_GridRemoveRow(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    Grids grids(rows);
    auto &[connection, rs, grid, model, plain] = grids;
    grid.setDataSource(&rs);
    model.resize(rows, rs.fieldCount() + 1);
    QCoreApplication::processEvents();
    const auto run = [&grids](const QString &sql, const QString &name) {
        db::Command command(grids.connection);
        command.setText(sql);
        command.addParameter(name);
        command.execute();
    };
    std::vector<double> ours, raw;
    for (auto _ : state) {
        const QString name = uniqueName("表格");
        run(QStringLiteral("insert into tbyggz (vcssbm, vcxm) values ('销售部', ?)"), name);
        rs.requery();
        grid.setDataSource(&rs);
        model.appendRow();
        QCoreApplication::processEvents();
        run(QStringLiteral("delete from tbyggz where vcxm=?"), name);
        rs.requery();
        const double t = timed([&] { grid.setDataSource(&rs); });
        raw.push_back(timed([&] { model.removeRow(model.rowCount() - 1); }));
        state.SetIterationTime(t);
        ours.push_back(t);
        if (grid.Rows() != rs.recordCount() + 1)
            bench::fail(state, "the grid did not follow the delete");
    }
    finish(state, "grid_remove_row", ours, raw);
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond);
    b->Arg(10000)->Arg(100000)->Arg(1000000);
}

BENCHMARK(BM_WindowLoad)->Apply(sizes)->Iterations(4);
BENCHMARK(BM_SaveRecord)->Apply(sizes)->Iterations(20);
BENCHMARK(BM_DeleteRecord)->Apply(sizes)->Iterations(20);
BENCHMARK(BM_SaveAfterTwoOtherWindows)->Apply(sizes)->Iterations(10);
// Every row changed (-1), or ten.
BENCHMARK(BM_CalculateSalary)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Args({10000, -1})->Args({100000, -1})->Args({1000000, -1})
    ->Args({10000, 10})->Args({100000, 10})->Args({1000000, 10})->Iterations(10);
BENCHMARK(BM_RecomputeHistory)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Args({10000, -1})->Args({100000, -1})->Args({1000000, -1})
    ->Args({10000, 10})->Args({100000, 10})->Args({1000000, 10})->Iterations(6);
BENCHMARK(BM_GridRebindAndScroll)->Apply(sizes)->Iterations(20);
BENCHMARK(BM_GridRemoveRow)->Apply(sizes)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RecordController::setReleaseQuietly(true);
    forms::setMsgBoxHandler([](const forms::MsgCall &call) {
        if (messages().deleteExpected && call.text == DeleteQuestion)
            return forms::Answer::Yes;
        messages().unexpected.push_back(call.text + QStringLiteral(" [") + call.title + QLatin1Char(']'));
        fprintf(stderr, "message box: %s\n", qPrintable(messages().unexpected.back()));
        return call.buttons == forms::Buttons::YesNo ? forms::Answer::No : forms::Answer::OK;
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const int status = bench::finishRun();
    return messages().unexpected.empty() ? status : 1;
}
