// The month's close (月结) through MonthClose beside the raw engine doing the
// same in one transaction: the salary rule's recomputation and the
// insert ... select of every row. The stored net pay is already the rule's,
// so the recomputation writes nothing on either side and its share is
// counted apart ("month_close_recompute_share": the raw recomputation's part
// of the raw close). Payslips for 1,000 employees as strips in one PDF and
// as one PDF per employee beside QPdfWriter drawing the same texts alone.
// Besides the table: "RATIO <name> <rows> <ours/raw>".

#include "BenchFigures.h"
#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "Dialect.h"
#include "MonthClose.h"
#include "NetPay.h"
#include "PersonnelSchema.h"
#include "PersonnelTables.h"
#include "ProgramFolder.h"
#include "Recordset.h"
#include "support/RawStatements.h"
#include "ChineseAmount.h"
#include "PayslipPrinter.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <map>
#include <sqlite3.h>

namespace {

const QString Password = QStringLiteral("bench");

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

QString monthOf(int i)
{
    return QStringLiteral("%1-%2").arg(2000 + i / 12).arg(i % 12 + 1, 2, 10, QLatin1Char('0'));
}

// Two files of `rows` salaries whose net pay is the rule's: one for
// MonthClose, one for the raw engine.
struct CloseFiles {
    QTemporaryDir root;
    QString ours, raw;
    explicit CloseFiles(int rows)
    {
        config::DeploymentSettings::setConfigFolder(root.path() + QStringLiteral("/config"));
        config::DeploymentSettings::write(Password, QStringLiteral("vemo"), {}, {});
        config::setProgramFolder(root.path());
        ours = root.path() + QStringLiteral("/vemo.mdb");
        raw = root.path() + QStringLiteral("/raw.mdb");
        db::createPersonnelDatabase(ours, Password);
        sqlite3 *db = nullptr;
        check(sqlite3_open(ours.toUtf8().constData(), &db), db, "open");
        bench::fillSalaryRows(
            db, rows, check, [](int i) { return "员工" + std::to_string(i); },
            [](int i, int c) { return c == 13 ? 0.0 : 100.0 * c + i % 97 + 0.25; });
        check(sqlite3_exec(db, (salary::netPayEveryRow() + QStringLiteral("; PRAGMA wal_checkpoint(TRUNCATE)"))
                                   .toUtf8()
                                   .constData(),
                           nullptr, nullptr, nullptr),
              db, "net pay");
        sqlite3_close(db);
        if (!QFile::copy(ours, raw))
            std::abort();
    }
};

// The raw close: one transaction, the same two statements.
struct RawClose {
    sqlite3 *db = nullptr;
    std::string recompute = salary::netPayRecomputation(db::Dialect::sqlite()).toStdString();
    std::string insert;
    explicit RawClose(const QString &path)
    {
        check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
        check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db,
              "pragma");
        QStringList columns = db::payrollHistoryTable().columns;
        QStringList copied = columns.mid(1, columns.size() - 3);
        insert = QStringLiteral("insert into tbgzff (%1) select ?, %2, ?, ? from tbyggz order by rowid")
                     .arg(columns.join(QLatin1Char(',')), copied.join(QLatin1Char(',')))
                     .toStdString();
    }
    ~RawClose() { sqlite3_close(db); }
    // Returns the seconds of the recomputation alone in *recomputeSeconds.
    int close(const QString &month, double *recomputeSeconds)
    {
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
        QElapsedTimer t;
        t.start();
        check(sqlite3_exec(db, recompute.c_str(), nullptr, nullptr, nullptr), db, "recompute");
        *recomputeSeconds = seconds(t);
        sqlite3_stmt *st = nullptr;
        check(sqlite3_prepare_v2(db, insert.c_str(), -1, &st, nullptr), db, "prepare");
        const QByteArray m = month.toUtf8();
        sqlite3_bind_text(st, 1, m.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, "bench", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 3, "2026-12-21 10:00:00", -1, SQLITE_STATIC);
        check(sqlite3_step(st), db, "insert");
        sqlite3_finalize(st);
        const int rows = sqlite3_changes(db);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
        return rows;
    }
};

void BM_MonthClose(benchmark::State &state)
{
    const int rows = int(state.range(0));
    CloseFiles files(rows);
    db::Connection connection;
    connection.open(config::personnelConnectionString(files.ours, Password));
    payroll::MonthClose monthClose(connection, std::nullopt);
    RawClose raw(files.raw);
    std::vector<double> ours, raws, recomputes;
    bool oursFirst = true;
    int month = 0;
    for (auto _ : state) {
        const QString m = monthOf(month++);
        int oursRows = 0, rawRows = 0;
        double recompute = 0;
        bench::inTurn(
            oursFirst,
            [&] {
                QElapsedTimer t;
                t.start();
                oursRows = monthClose.close(m, QStringLiteral("bench"), QDateTime::currentDateTime(), std::nullopt).rows;
                ours.push_back(seconds(t));
            },
            [&] {
                QElapsedTimer t;
                t.start();
                rawRows = raw.close(m, &recompute);
                raws.push_back(seconds(t));
                recomputes.push_back(recompute);
            });
        if (oursRows != rows || rawRows != rows) {
            bench::fail(state, "a close copied " + std::to_string(oursRows) + " and " + std::to_string(rawRows) +
                                   " rows of " + std::to_string(rows));
            return;
        }
        state.SetIterationTime(ours.back());
    }
    const double o = bench::median(ours), r = bench::median(raws);
    state.counters["ours_ms"] = o * 1000;
    state.counters["raw_ms"] = r * 1000;
    state.counters["raw_recompute_ms"] = bench::median(recomputes) * 1000;
    bench::figure("RATIO", "month_close", rows, o / r);
    bench::figure("RATIO", "month_close_recompute_share", rows, bench::median(recomputes) / r);
}

// 1,000 payslips as a month's close gives them.
QVector<payroll::Payslip> slips(int n)
{
    QVector<payroll::Payslip> out;
    for (int i = 0; i < n; ++i) {
        payroll::Payslip s;
        s.month = QStringLiteral("2026-12");
        s.name = QStringLiteral("员工%1").arg(i);
        s.department = QStringLiteral("人事部");
        double add = 0, ded = 0;
        for (int c = 0; c < 10; ++c) {
            const double v = 100.0 * (c + 1) + i % 97 + 0.05;
            s.components << v;
            (c < 5 ? add : ded) += v;
        }
        s.additions = add;
        s.deductions = ded;
        s.netPay = add - ded;
        out << s;
    }
    return out;
}

// The texts of a strip, as the layout draws them.
QStringList stripTexts(const payroll::Payslip &s)
{
    QStringList t{QStringLiteral("示例公司  工资条  ") + s.monthText(), QStringLiteral("员工姓名"),
                  QStringLiteral("所属部门")};
    for (const salary::Component &c : salary::components())
        t << c.caption;
    t << QStringLiteral("应发合计") << QStringLiteral("扣款合计") << QStringLiteral("实发工资") << s.name
      << s.department;
    for (const QVariant &v : s.components)
        t << payroll::ChineseAmount(v.toDouble()).figures();
    t << payroll::ChineseAmount(s.additions.toDouble()).figures()
      << payroll::ChineseAmount(s.deductions.toDouble()).figures()
      << payroll::ChineseAmount(s.netPay.toDouble()).figures()
      << QStringLiteral("实发工资（大写）：人民币") + payroll::ChineseAmount(s.netPay.toDouble()).capitals();
    return t;
}

// QPdfWriter drawing the texts alone, `perPage` slips a page, one after another.
void drawTexts(QPdfWriter &writer, const QVector<payroll::Payslip> &list, int perPage)
{
    QPainter p(&writer);
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPointSizeF(8);
    p.setFont(f);
    const double line = writer.height() / double(perPage * 5);
    for (int i = 0; i < list.size(); ++i) {
        if (i && i % perPage == 0)
            writer.newPage();
        const QStringList texts = stripTexts(list[i]);
        const double top = (i % perPage) * 5 * line;
        const double cell = writer.width() / 16.0;
        for (int k = 0; k < texts.size(); ++k)
            p.drawText(QPointF(cell * (k % 16), top + line * (1 + k / 16)), texts[k]);
    }
}

void BM_PayslipStrips(benchmark::State &state)
{
    const QVector<payroll::Payslip> list = slips(int(state.range(0)));
    QTemporaryDir dir;
    const payroll::PayslipPrinter printer(QStringLiteral("示例公司"));
    std::vector<double> ours, raws;
    bool oursFirst = true;
    for (auto _ : state) {
        bench::inTurn(
            oursFirst,
            [&] {
                QElapsedTimer t;
                t.start();
                printer.writePdf(dir.filePath(QStringLiteral("ours.pdf")), list, payroll::PayslipPrinter::Layout::Strips);
                ours.push_back(seconds(t));
            },
            [&] {
                QElapsedTimer t;
                t.start();
                {
                    QPdfWriter writer(dir.filePath(QStringLiteral("raw.pdf")));
                    writer.setResolution(300);
                    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
                    drawTexts(writer, list, payroll::PayslipPrinter::stripsPerPage());
                }
                raws.push_back(seconds(t));
            });
        if (QFileInfo(dir.filePath(QStringLiteral("ours.pdf"))).size() == 0) {
            bench::fail(state, "no strips written");
            return;
        }
        state.SetIterationTime(ours.back());
    }
    const double o = bench::median(ours), r = bench::median(raws);
    state.counters["ours_ms"] = o * 1000;
    state.counters["raw_ms"] = r * 1000;
    bench::figure("RATIO", "payslip_strips", int(list.size()), o / r);
}

void BM_PayslipFiles(benchmark::State &state)
{
    const QVector<payroll::Payslip> list = slips(int(state.range(0)));
    const payroll::PayslipPrinter printer(QStringLiteral("示例公司"));
    std::vector<double> ours, raws;
    bool oursFirst = true;
    for (auto _ : state) {
        QTemporaryDir ourDir, rawDir;
        int written = 0;
        bench::inTurn(
            oursFirst,
            [&] {
                QElapsedTimer t;
                t.start();
                written = int(printer.writeFiles(ourDir.path(), list, {}).size());
                ours.push_back(seconds(t));
            },
            [&] {
                QElapsedTimer t;
                t.start();
                for (int i = 0; i < list.size(); ++i) {
                    QPdfWriter writer(rawDir.filePath(QStringLiteral("%1.pdf").arg(i)));
                    writer.setResolution(300);
                    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF()));
                    drawTexts(writer, {list[i]}, 1);
                }
                raws.push_back(seconds(t));
            });
        if (written != list.size() || QDir(ourDir.path()).entryList(QDir::Files).size() != list.size()) {
            bench::fail(state, "wrote " + std::to_string(written) + " files of " + std::to_string(list.size()));
            return;
        }
        state.SetIterationTime(ours.back());
    }
    const double o = bench::median(ours), r = bench::median(raws);
    state.counters["ours_ms"] = o * 1000;
    state.counters["raw_ms"] = r * 1000;
    bench::figure("RATIO", "payslip_files", int(list.size()), o / r);
}

} // namespace

BENCHMARK(BM_MonthClose)->UseManualTime()->Unit(benchmark::kMillisecond)->Args({10000})->Args({100000})->Iterations(7);
BENCHMARK(BM_PayslipStrips)->UseManualTime()->Unit(benchmark::kMillisecond)->Args({1000})->Iterations(5);
BENCHMARK(BM_PayslipFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Args({1000})->Iterations(3);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return bench::finishRun();
}
