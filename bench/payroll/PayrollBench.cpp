// The month's close (月结) through MonthClose beside the raw engine doing the
// same in one transaction: the salary rule's recomputation and the
// insert ... select of every row. The stored net pay is already the rule's,
// so the recomputation writes nothing on either side and its share is
// counted apart ("month_close_recompute_share": the raw recomputation's part
// of the raw close). The raw side sets the page cache the program sets on its
// handle; a second raw side on the engine's default cache shows what that
// setting is worth ("month_close_default_cache": ours beside it). Payslips for 1,000 employees as strips in one PDF and
// as one PDF per employee beside QPdfWriter drawing the same texts alone,
// in the same fonts, on as many pages (checked through pdftotext).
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
#include "Sqlite.h"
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
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <sqlite3.h>

namespace {

const QString Password = QStringLiteral("bench");

using bench::check;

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
    QString ours, raw, rawDefault;
    explicit CloseFiles(int rows)
    {
        config::DeploymentSettings::setConfigFolder(root.path() + QStringLiteral("/config"));
        config::DeploymentSettings::write(Password, QStringLiteral("vemo"), {}, {});
        config::setProgramFolder(root.path());
        ours = root.path() + QStringLiteral("/vemo.mdb");
        raw = root.path() + QStringLiteral("/raw.mdb");
        rawDefault = root.path() + QStringLiteral("/raw-default.mdb");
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
        if (!QFile::copy(ours, raw) || !QFile::copy(ours, rawDefault))
            std::abort();
    }
};

// The raw close: one transaction, the same two statements.
struct RawClose {
    sqlite3 *db = nullptr;
    std::string recompute = salary::netPayRecomputation(db::Dialect::sqlite()).toStdString();
    std::string insert;
    RawClose(const QString &path, bool programCache)
    {
        check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), db, "open");
        check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr), db,
              "pragma");
        if (programCache)
            check(sqlite3_exec(db, db::programCachePragma().toUtf8().constData(), nullptr, nullptr, nullptr), db,
                  "cache");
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
    RawClose raw(files.raw, true), rawDefault(files.rawDefault, false);
    std::vector<double> ours, raws, rawDefaults, recomputes;
    bool oursFirst = true;
    int month = 0;
    for (auto _ : state) {
        const QString m = monthOf(month++);
        int oursRows = 0, rawRows = 0, rawDefaultRows = 0;
        double recompute = 0, unused = 0;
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
                t.restart();
                rawDefaultRows = rawDefault.close(m, &unused);
                rawDefaults.push_back(seconds(t));
            });
        if (oursRows != rows || rawRows != rows || rawDefaultRows != rows) {
            bench::fail(state, "a close copied " + std::to_string(oursRows) + ", " + std::to_string(rawRows) +
                                   " and " + std::to_string(rawDefaultRows) + " rows of " + std::to_string(rows));
            return;
        }
        state.SetIterationTime(ours.back());
    }
    const double o = bench::median(ours), r = bench::median(raws);
    state.counters["ours_ms"] = o * 1000;
    state.counters["raw_ms"] = r * 1000;
    state.counters["raw_recompute_ms"] = bench::median(recomputes) * 1000;
    state.counters["raw_default_cache_ms"] = bench::median(rawDefaults) * 1000;
    bench::figure("RATIO", "month_close", rows, o / r);
    bench::figure("RATIO", "month_close_default_cache", rows, o / bench::median(rawDefaults));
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

// A text of a payslip and the font the layout draws it in.
struct Drawn {
    QString text;
    int font;
};

// The fonts of the layouts: a strip's title, captions and values; a half
// page's title, lines, bold cells, cells and net pay.
const std::vector<QFont> &rawFonts()
{
    static const std::vector<QFont> fonts = [] {
        std::vector<QFont> f;
        for (auto [points, bold] : std::vector<std::pair<double, bool>>{
                 {9, true}, {7.5, true}, {8, false}, {15, true}, {10, false}, {9.5, true}, {9.5, false}, {12, true}}) {
            QFont font(QStringLiteral("WenQuanYi Micro Hei"));
            font.setStyleHint(QFont::SansSerif);
            font.setPointSizeF(points);
            font.setBold(bold);
            f.push_back(font);
        }
        return f;
    }();
    return fonts;
}

QString figures(const QVariant &v)
{
    return payroll::ChineseAmount(v.toDouble()).figures();
}

QString capitals(const QVariant &v)
{
    return QStringLiteral("人民币") + payroll::ChineseAmount(v.toDouble()).capitals();
}

// The texts of a strip, in the strip's fonts.
QVector<Drawn> stripTexts(const payroll::Payslip &s)
{
    QVector<Drawn> t{{QStringLiteral("示例公司  工资条  ") + s.monthText(), 0}};
    QStringList captions{QStringLiteral("员工姓名"), QStringLiteral("所属部门")};
    for (const salary::Component &c : salary::components())
        captions << c.caption;
    captions << QStringLiteral("应发合计") << QStringLiteral("扣款合计") << QStringLiteral("实发工资");
    for (const QString &c : captions)
        t.push_back({c, 1});
    t.push_back({s.name, 2});
    t.push_back({s.department, 2});
    for (const QVariant &v : s.components)
        t.push_back({figures(v), 2});
    for (const QVariant &v : {s.additions, s.deductions, s.netPay})
        t.push_back({figures(v), 2});
    t.push_back({QStringLiteral("实发工资（大写）：") + capitals(s.netPay), 2});
    return t;
}

// The texts of a half page, in its fonts.
QVector<Drawn> halfPageTexts(const payroll::Payslip &s)
{
    QVector<Drawn> t{{QStringLiteral("示例公司 工资条"), 3},
                     {QStringLiteral("月份：") + s.monthText(), 4},
                     {QStringLiteral("员工姓名：") + s.name, 4},
                     {QStringLiteral("所属部门：") + s.department, 4}};
    for (const char *head : {"应发项目", "金额", "扣款项目", "金额"})
        t.push_back({QString::fromUtf8(head), 5});
    for (int c = 0; c < salary::components().size(); ++c) {
        t.push_back({salary::components()[c].caption, 6});
        t.push_back({figures(s.components[c]), 6});
    }
    t.push_back({QStringLiteral("应发合计"), 5});
    t.push_back({figures(s.additions), 5});
    t.push_back({QStringLiteral("扣款合计"), 5});
    t.push_back({figures(s.deductions), 5});
    t.push_back({QStringLiteral("实发工资：") + figures(s.netPay), 7});
    t.push_back({QStringLiteral("大写：") + capitals(s.netPay), 7});
    return t;
}

// QPdfWriter drawing the texts alone, each in its font, `perPage` slips a
// page, `columns` texts a line and the last (the capitals) on a line of its
// own, so that no text runs off the page or over another.
void drawTexts(QPdfWriter &writer, const QVector<QVector<Drawn>> &slips, int perPage, int columns)
{
    QPainter p(&writer);
    const std::vector<QFont> &fonts = rawFonts();
    int font = -1;
    const double line = writer.height() / double(perPage * 16);
    const double cell = writer.width() / double(columns);
    for (int i = 0; i < slips.size(); ++i) {
        if (i && i % perPage == 0)
            writer.newPage();
        const double top = (i % perPage) * 16 * line;
        const int last = int(slips[i].size()) - 1;
        for (int k = 0; k <= last; ++k) {
            if (slips[i][k].font != font)
                p.setFont(fonts[size_t(font = slips[i][k].font)]);
            const int at = k == last ? (k / columns + 1) * columns : k;
            p.drawText(QPointF(cell * (at % columns), top + line * (1 + at / columns)), slips[i][k].text);
        }
    }
}

// The characters a reader extracts from a PDF, in order of their codes:
// the same for both sides when both drew the same texts.
QString extractedCharacters(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    QString text = QString::fromUtf8(p.readAllStandardOutput()).remove(QRegularExpression(QStringLiteral("\\s")));
    std::sort(text.begin(), text.end());
    return text;
}

int pageCount(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(60000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Both sides drew the same characters on as many pages; else the ratio
// compares different work.
bool sameWork(benchmark::State &state, const QString &ours, const QString &raw)
{
    const QString o = extractedCharacters(ours);
    if (o.isEmpty() || o != extractedCharacters(raw) || pageCount(ours) != pageCount(raw)) {
        bench::fail(state, "the raw side drew other texts or pages than the payslips: " + ours.toStdString());
        return false;
    }
    return true;
}

void BM_PayslipStrips(benchmark::State &state)
{
    const QVector<payroll::Payslip> list = slips(int(state.range(0)));
    // The raw side is given its texts.
    QVector<QVector<Drawn>> texts;
    for (const payroll::Payslip &s : list)
        texts << stripTexts(s);
    QTemporaryDir dir;
    const QString oursFile = dir.filePath(QStringLiteral("ours.pdf")), rawFile = dir.filePath(QStringLiteral("raw.pdf"));
    const payroll::PayslipPrinter printer(QStringLiteral("示例公司"));
    std::vector<double> ours, raws;
    bool oursFirst = true;
    for (auto _ : state) {
        bench::inTurn(
            oursFirst,
            [&] {
                QElapsedTimer t;
                t.start();
                printer.writePdf(oursFile, list, payroll::PayslipPrinter::Layout::Strips);
                ours.push_back(seconds(t));
            },
            [&] {
                QElapsedTimer t;
                t.start();
                {
                    QPdfWriter writer(rawFile);
                    writer.setResolution(300);
                    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
                    drawTexts(writer, texts, payroll::PayslipPrinter::stripsPerPage(), 6);
                }
                raws.push_back(seconds(t));
            });
        if (ours.size() == 1 && !sameWork(state, oursFile, rawFile))
            return;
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
    QVector<QVector<Drawn>> texts;
    for (const payroll::Payslip &s : list)
        texts << halfPageTexts(s);
    const payroll::PayslipPrinter printer(QStringLiteral("示例公司"));
    std::vector<double> ours, raws;
    bool oursFirst = true;
    for (auto _ : state) {
        QTemporaryDir ourDir, rawDir;
        QStringList written;
        bench::inTurn(
            oursFirst,
            [&] {
                QElapsedTimer t;
                t.start();
                written = printer.writeFiles(ourDir.path(), list, {});
                ours.push_back(seconds(t));
            },
            [&] {
                QElapsedTimer t;
                t.start();
                for (int i = 0; i < list.size(); ++i) {
                    QPdfWriter writer(rawDir.filePath(QStringLiteral("%1.pdf").arg(i)));
                    writer.setResolution(300);
                    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF()));
                    drawTexts(writer, {texts[i]}, 1, 3);
                }
                raws.push_back(seconds(t));
            });
        if (written.size() != list.size() || QDir(ourDir.path()).entryList(QDir::Files).size() != list.size()) {
            bench::fail(state, "wrote " + std::to_string(written.size()) + " files of " + std::to_string(list.size()));
            return;
        }
        if (ours.size() == 1 && !sameWork(state, written.front(), rawDir.filePath(QStringLiteral("0.pdf"))))
            return;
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
