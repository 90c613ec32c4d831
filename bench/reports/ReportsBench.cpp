// Each report of 统计报表 through reports::run (the statement, its snapshot)
// beside the raw engine stepping the same GROUP BY and reading every value,
// at 10,000 and 100,000 employees (twelve closed months of them) and
// 1,000,000 leave history rows; and the window from asking for a report to
// its chart painted (the net pay trend also over 24 closed months), beside
// the raw GROUP BY alone.
// The net pay trends read the month close's totals, on both sides; the
// painted trend also shows the same figures grouped from every payroll row
// (raw_payroll_rows_ms).
// Besides the table: "RATIO <name> <rows> <ours/raw>" and, for the painted
// chart, "EXCESS <name> <rows> <ms above raw>" with its own ms as a counter.

#include "BenchFigures.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "Dialect.h"
#include "PersonnelSchema.h"
#include "ProgramFolder.h"
#include "Recordset.h"
#include "RecordController.h"
#include "Reports.h"
#include "frmTjbb.h"
#include "support/RawStatements.h"
#include "support/WindowBench.h"
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <tuple>
#include <sqlite3.h>

namespace {

using reports::Report;

const QString Password = QStringLiteral("bench");

using bench::check;

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

// A personnel file of `employees` employees in 20 departments, their
// `months` closed months to 2025-12, and `leaves` leave history rows over two
// years.
struct ReportFile {
    QTemporaryDir root;
    QString path;
    sqlite3 *db = nullptr;
    ReportFile(int employees, int leaves, int months)
    {
        config::DeploymentSettings::setConfigFolder(root.path() + QStringLiteral("/config"));
        config::DeploymentSettings::write(Password, QStringLiteral("vemo"), {}, {});
        config::setProgramFolder(root.path());
        path = root.path() + QStringLiteral("/vemo.mdb");
        db::createPersonnelDatabase(path, Password);
        check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
        QString fill = QStringLiteral(
            "BEGIN;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<@EMPLOYEES@)"
            " INSERT INTO tbygjbxx (cbh, vcxm, vcszbm, cxb, vcxl, vczc, dcsrq, dcjgzsj)"
            " SELECT printf('%07d', i), '员工'||i, '部门'||(i%20), CASE i%2 WHEN 0 THEN '男' ELSE '女' END,"
            " CASE i%5 WHEN 0 THEN '大专' WHEN 1 THEN '本科' WHEN 2 THEN '硕士' WHEN 3 THEN '博士' ELSE NULL END,"
            " CASE i%4 WHEN 0 THEN '工程师' WHEN 1 THEN '高级工程师' WHEN 2 THEN '助理工程师' ELSE '' END,"
            " CASE WHEN i%23=0 THEN NULL WHEN i%29=0 THEN '1900-01-01' ELSE date('1960-01-01', '+'||(i%15000)||' days') END,"
            " CASE WHEN i%31=0 THEN NULL ELSE date('1985-01-01', '+'||(i%14000)||' days') END FROM n;"
            "INSERT INTO tbgzff (cyf, vcssbm, vcxm, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, fylbx, fzfgjj, fsds, fsfgz,"
            " vcjsr, djssj)"
            " SELECT m.cyf, e.vcszbm, e.vcxm, 3000+e.rowid%500, 200, 300, 100, 150, 50, 240, 60, 120, 80,"
            " 3750+e.rowid%500-550, 'bench', '2025-12-31 10:00:00' FROM tbygjbxx e,"
            " (WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j+1 FROM k WHERE j+1<@MONTHS@)"
            "  SELECT strftime('%Y-%m', '2025-12-01', '-'||j||' months') AS cyf FROM k) m;"
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<@LEAVES@)"
            " INSERT INTO tbxjjl (vcssbm, vcxm, dqjsj, dxjsj, iqjts)"
            " SELECT '部门'||(i%20), '员工'||(i%@EMPLOYEES@), CASE WHEN i%97=0 THEN '1900-01-01' ELSE date('now', '-'||(i%720+2)||' days') END,"
            " datetime('now', 'start of day', '-'||(i%720)||' days', '+9 hours'), i%15 FROM n;"
            // The month close's totals of those months, as the upgrade to them makes them.
            "INSERT INTO tbgzffhz (cyf, vcssbm, irs, fsfgz)"
            " SELECT cyf, vcssbm, count(*), sum(fsfgz) FROM tbgzff GROUP BY cyf, vcssbm;"
            "COMMIT; PRAGMA wal_checkpoint(TRUNCATE); ANALYZE;")
                                 .replace(QStringLiteral("@EMPLOYEES@"), QString::number(employees))
                                 .replace(QStringLiteral("@LEAVES@"), QString::number(leaves))
                                 .replace(QStringLiteral("@MONTHS@"), QString::number(months));
        check(sqlite3_exec(db, fill.toUtf8().constData(), nullptr, nullptr, nullptr), db, "fill");
    }
    ~ReportFile() { sqlite3_close(db); }
};

// The same statement on the raw engine: prepared, bound, stepped, every value read.
int rawGroupBy(sqlite3 *db, const reports::Query &q)
{
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, q.sql.toUtf8().constData(), -1, &st, nullptr), db, "prepare");
    for (int i = 0; i < q.parameters.size(); ++i) {
        const QVariant &p = q.parameters[i];
        QByteArray text;
        switch (p.metaType().id()) {
        case QMetaType::QDate: text = p.toDate().toString(Qt::ISODate).toUtf8(); break;
        case QMetaType::QDateTime: text = p.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8(); break;
        default: text = p.toString().toUtf8(); break;
        }
        sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    int rows = 0;
    volatile double sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                sink = sink + double(sqlite3_column_bytes(st, c));
            else
                sink = sink + sqlite3_column_double(st, c);
        }
    }
    sqlite3_finalize(st);
    return rows;
}

reports::Options benchOptions()
{
    reports::Options o;
    o.today = QDate(2026, 6, 15);
    o.month = QStringLiteral("2025-06");
    o.fromMonth = QDate::currentDate().addMonths(-23).toString(QStringLiteral("yyyy-MM"));
    o.toMonth = QDate::currentDate().toString(QStringLiteral("yyyy-MM"));
    return o;
}

using FileKey = std::tuple<int, int, int>; // employees, leave rows, closed months

std::map<FileKey, std::unique_ptr<ReportFile>> &files()
{
    static std::map<FileKey, std::unique_ptr<ReportFile>> f;
    return f;
}

ReportFile &fileOf(int employees, int leaves, int months = 12)
{
    const FileKey key{employees, leaves, months};
    if (!files().count(key)) {
        // One file at a time on disk.
        files().clear();
        files()[key] = std::make_unique<ReportFile>(employees, leaves, months);
    }
    auto &f = files()[key];
    config::DeploymentSettings::setConfigFolder(f->root.path() + QStringLiteral("/config"));
    config::setProgramFolder(f->root.path());
    return *f;
}

std::string nameOf(Report report)
{
    static const std::map<Report, std::string> names{
        {Report::HeadcountByDepartment, "headcount_department"}, {Report::HeadcountByGender, "headcount_gender"},
        {Report::HeadcountByEducation, "headcount_education"}, {Report::HeadcountByTitle, "headcount_title"},
        {Report::HeadcountByAge, "headcount_age"}, {Report::HeadcountByService, "headcount_service"},
        {Report::PayrollByDepartment, "payroll_department"}, {Report::NetPayByMonth, "net_pay_by_month"},
        {Report::NetPayByMonthAndDepartment, "net_pay_by_month_department"},
        {Report::LeaveDaysByMonth, "leave_days_by_month"}, {Report::LeaveDaysByDepartment, "leave_days_by_department"},
    };
    return names.at(report);
}

bool leaveReport(Report r)
{
    return r == Report::LeaveDaysByMonth || r == Report::LeaveDaysByDepartment;
}

// args: report, employees, leave rows
void BM_ReportQuery(benchmark::State &state)
{
    const Report report = Report(state.range(0));
    const int employees = int(state.range(1)), leaves = int(state.range(2));
    ReportFile &file = fileOf(employees, leaves);
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    const reports::Options options = benchOptions();
    const reports::Query q = reports::query(report, db::Dialect::sqlite(), options);
    std::vector<double> ours, raws;
    bool oursFirst = true;
    for (auto _ : state) {
        int oursRows = -1, rawRows = -2;
        bench::inTurn(
            oursFirst,
            [&] {
                QElapsedTimer t;
                t.start();
                db::Recordset rs = reports::run(connection, report, options);
                oursRows = rs.recordCount();
                ours.push_back(seconds(t));
            },
            [&] {
                QElapsedTimer t;
                t.start();
                rawRows = rawGroupBy(file.db, q);
                raws.push_back(seconds(t));
            });
        if (oursRows != rawRows || oursRows == 0) {
            bench::fail(state, nameOf(report) + ": " + std::to_string(oursRows) + " rows beside " +
                                   std::to_string(rawRows) + " raw");
            return;
        }
        state.SetIterationTime(ours.back());
    }
    const double o = bench::median(ours), r = bench::median(raws);
    state.counters["ours_ms"] = o * 1000;
    state.counters["raw_ms"] = r * 1000;
    const int rows = leaveReport(report) ? leaves : employees;
    bench::figure("RATIO", nameOf(report), rows, o / r);
}

// From asking the window for a report to its chart painted, beside the raw
// GROUP BY of the same figures. args: report, employees, leave rows, closed
// months (the trend over 24 of them where 24).
void BM_ChartPainted(benchmark::State &state)
{
    const Report report = Report(state.range(0));
    const int employees = int(state.range(1)), leaves = int(state.range(2)), months = int(state.range(3));
    ReportFile &file = fileOf(employees, leaves, months);
    frmTjbb window;
    window.show();
    QCoreApplication::processEvents();
    if (months == 24)
        window.findChild<QComboBox *>(QStringLiteral("cboMonths"))->setCurrentIndex(1);
    // The raw side computes what the window shows, with the window's options
    // (its months the last twelve to today, its closed month the newest).
    {
        QSignalSpy spy(&window, &frmTjbb::reportShown);
        window.showReport(report);
        if (!spy.count() && !spy.wait(30000)) {
            bench::fail(state, nameOf(report) + ": the window never showed it");
            return;
        }
    }
    reports::Options options = window.options();
    options.month = QStringLiteral("2025-12");
    const reports::Query q = reports::query(report, db::Dialect::sqlite(), options);
    // The trend reads the month close's totals; beside it, for the record,
    // the same figures grouped from every payroll row.
    const bool trend = report == Report::NetPayByMonth || report == Report::NetPayByMonthAndDepartment;
    reports::Query fromRows = q;
    fromRows.sql.replace(QStringLiteral("tbgzffhz"), QStringLiteral("tbgzff"));
    std::vector<double> ours, raws, rawRows;
    bool oursFirst = true;
    for (auto _ : state) {
        bool shown = false;
        bench::inTurn(
            oursFirst,
            [&] {
                QSignalSpy spy(&window, &frmTjbb::reportShown);
                QElapsedTimer t;
                t.start();
                window.showReport(report);
                shown = spy.count() > 0 || spy.wait(30000);
                while (window.busy())
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
                window.chartView()->repaint();
                ours.push_back(seconds(t));
            },
            [&] {
                QElapsedTimer t;
                t.start();
                rawGroupBy(file.db, q);
                raws.push_back(seconds(t));
            });
        if (trend) {
            QElapsedTimer t;
            t.start();
            if (rawGroupBy(file.db, fromRows) != window.rows().recordCount()) {
                bench::fail(state, nameOf(report) + ": the payroll rows grouped give other months");
                return;
            }
            rawRows.push_back(seconds(t));
        }
        if (!shown || window.rows().recordCount() == 0 || window.chartData().empty()) {
            bench::fail(state, nameOf(report) + ": no chart painted");
            return;
        }
        state.SetIterationTime(ours.back());
    }
    const double o = bench::median(ours), r = bench::median(raws);
    state.counters["painted_ms"] = o * 1000;
    state.counters["raw_ms"] = r * 1000;
    if (trend)
        state.counters["raw_payroll_rows_ms"] = bench::median(rawRows) * 1000;
    if (trend)
        state.counters["raw_payroll_rows_ms"] = bench::median(rawRows) * 1000;
    const int rows = leaveReport(report) ? leaves : employees;
    const std::string name = "chart_painted_" + nameOf(report) + (months == 24 ? "_24_months" : "");
    bench::figure("EXCESS", name, rows, (o - r) * 1000);
    bench::figure("RATIO", name, rows, o / r);
}

void reportArgs(benchmark::internal::Benchmark *b)
{
    for (int employees : {10000, 100000})
        for (int r = 0; r <= int(Report::LeaveDaysByDepartment); ++r)
            if (!leaveReport(Report(r)))
                b->Args({r, employees, 1000});
    for (int r : {int(Report::LeaveDaysByMonth), int(Report::LeaveDaysByDepartment)})
        for (int leaves : {10000, 100000, 1000000})
            b->Args({r, 10000, leaves});
}

void chartArgs(benchmark::internal::Benchmark *b)
{
    for (int r : {int(Report::HeadcountByDepartment), int(Report::HeadcountByAge), int(Report::NetPayByMonth),
                  int(Report::PayrollByDepartment)})
        b->Args({r, 100000, 1000, 12});
    b->Args({int(Report::NetPayByMonth), 100000, 1000, 24});
    b->Args({int(Report::LeaveDaysByMonth), 100000, 1000000, 12});
}

} // namespace

BENCHMARK(BM_ReportQuery)->Apply(reportArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_ChartPainted)->Apply(chartArgs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv) { return windowbench::run(argc, argv, [] { files().clear(); }); }
