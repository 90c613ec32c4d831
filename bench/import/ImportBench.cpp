// The import of a staff list of 100,000 employees: the preview of its first
// 100 rows from a 100 MB CSV and from an .xlsx of the same rows, and the
// whole import of the CSV beside the sqlite3 program's ".import" of the same
// file into the same table, in the same run; the resident memory the import
// adds for a file of 10,000 and of 100,000 employees.
#include "BenchFigures.h"

#include "Connection.h"
#include "CsvReader.h"
#include "DeploymentSettings.h"
#include "ImportRun.h"
#include "PersonnelSchema.h"
#include "XlsxReader.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace {

// Goes into both the creation of each database and the connection strings built for it, so the two
// must use the same value.
const QString Password = QStringLiteral("bench");
constexpr int Employees = 100000;

// A function-local static: the directory is made at the first call, which main does, and is
// removed with its contents when the process ends. The benchmarks share it, so a staff file
// written by one is found by the next.
QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString at(const QString &name)
{
    return folder().path() + QLatin1Char('/') + name;
}

// One employee as the table's 20 columns (the photo empty); the remark makes
// a row about 1 KB, so 100,000 rows come to 100 MB.
QStringList employee(int i, int remarkChars)
{
    // For i = 45 this gives year 60 + 5, month 1 + 9 and day 1 + 17, so 1965-10-18. Days stop at
    // 28, so the date exists in every month, and years stay between 1960 and 1999.
    const QString date = QStringLiteral("19%1-%2-%3").arg(60 + i % 40).arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    // The padded number differs for every i, so no row repeats another's employee number: i = 45
    // gives 000045. The values stand in the order of Captions and of the table's columns, because
    // sqlite3's .import assigns fields by position alone.
    return {QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(i), QStringLiteral("男"), date,
            QStringLiteral("销售部"), QStringLiteral("江苏苏州"), QStringLiteral("本科"), QStringLiteral("市场营销"), date, date,
            date, date, QStringLiteral("经济师"), date, QStringLiteral("D%1").arg(i), QStringLiteral("干部"),
            QStringLiteral("科员"), QStringLiteral("苏州工业园区"), QString(), QString(remarkChars, QChar(0x8BB0))};
}

// The header row of both file kinds. A caption and the value at the same index in employee()
// belong together, so a column added or moved here must be changed there too.
const QStringList Captions{QStringLiteral("员工编号"), QStringLiteral("员工姓名"), QStringLiteral("性别"), QStringLiteral("出生日期"),
                           QStringLiteral("所在布门"), QStringLiteral("籍贯"), QStringLiteral("学历"), QStringLiteral("专业"),
                           QStringLiteral("参加工作时间"), QStringLiteral("进入单位时间"), QStringLiteral("起薪时间"),
                           QStringLiteral("调入部门时间"), QStringLiteral("职称"), QStringLiteral("入党时间"), QStringLiteral("档号"),
                           QStringLiteral("原身份"), QStringLiteral("原职务"), QStringLiteral("原工作单位"), QStringLiteral("照片"),
                           QStringLiteral("备注")};

QString writeCsv(int rows, int remarkChars)
{
    const QString path = at(QStringLiteral("staff-%1-%2.csv").arg(rows).arg(remarkChars));
    // The name carries both parameters, so the preview, the import and the memory benchmark share
    // one file of 100,000 rows, and writing it falls outside their timings.
    if (QFile::exists(path))
        return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // Fields are joined without quoting, which holds only while no caption or value of employee()
    // contains a comma, a quote or a line break.
    f.write(Captions.join(QLatin1Char(',')).toUtf8() + "\n");
    for (int i = 0; i < rows; ++i)
        f.write(employee(i, remarkChars).join(QLatin1Char(',')).toUtf8() + "\n");
    return path;
}

QString writeXlsx(int rows, int remarkChars)
{
    const QString path = at(QStringLiteral("staff-%1.xlsx").arg(rows));
    if (QFile::exists(path))
        return path;
    // Shared strings, as Excel and LibreOffice write them: the preview reads
    // the whole table of them before the first row.
    lxw_workbook *book = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    for (int c = 0; c < Captions.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), Captions[c].toUtf8().constData(), nullptr);
    // Row 0 holds the captions, so employee i goes to row i + 1.
    for (int i = 0; i < rows; ++i) {
        // An empty value, here the photo, gets no cell at all. The values after it keep their own
        // column index, so the gap shifts nothing.
        const QStringList cells = employee(i, remarkChars);
        for (int c = 0; c < cells.size(); ++c)
            if (!cells[c].isEmpty())
                worksheet_write_string(sheet, lxw_row_t(i + 1), lxw_col_t(c), cells[c].toUtf8().constData(), nullptr);
    }
    // The file is put together and written here, and the workbook is freed with its sheet: neither
    // pointer may be used afterwards.
    workbook_close(book);
    return path;
}

// A fresh personnel database; the settings reach it.
QString freshDatabase(const QString &name)
{
    // The side files go as well, since SQLite could otherwise take a write-ahead log left by an
    // earlier database of this name for the new one's. Removing a file that is not there does no
    // harm.
    const QString path = at(name);
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
    db::createPersonnelDatabase(path, Password);
    return path;
}

// Counts over a connection of its own, so it sees what was committed to the file, whichever side
// wrote it.
int count(const QString &database)
{
    db::Connection c;
    c.open(config::personnelConnectionString(database, Password));
    db::Command command(c);
    command.setText(QStringLiteral("select count(*) from tbygjbxx"));
    return command.executeQuery().valueAt(0, 0).toInt();
}

// Both file kinds run through the same steps; Reader only has to be constructible from a path. The
// database and its connection are made once, before the clock starts, and the employee table is
// still empty when the rows are judged.
template <class Reader> void previewOf(benchmark::State &state, const QString &file, const char *name)
{
    const QString database = freshDatabase(QStringLiteral("preview.mdb"));
    db::Connection connection;
    connection.open(config::personnelConnectionString(database, Password));
    const import::ImportTarget target = import::ImportTarget::of(import::ImportTarget::Employees);
    std::vector<double> times;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Built inside the timed part, so opening the file counts towards the preview.
        Reader reader(file);
        const import::Preview p = import::preview(reader, target, import::RowJudge::Existing::Skip, connection, 100);
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        times.push_back(s);
        // Checked after the clock has been read. The size is tested first, so last() is not
        // reached on an empty list; of the verdicts only the last row's is looked at.
        if (p.rows.size() != 100 || p.rows.last().verdict.kind != import::Verdict::Ready)
            bench::fail(state, std::string(name) + ": the preview did not judge 100 ready rows");
    }
    // The median keeps one slow pass, such as a first read from a cold disk cache, from moving the
    // figure. A median of 50 ms gives a ratio of 0.25.
    const double ms = bench::median(times) * 1000;
    state.counters["file_MB"] = double(QFile(file).size()) / 1e6;
    // Against its goal: 200 ms.
    bench::figure("RATIO", std::string(name) + "_vs_200ms_goal", Employees, ms / 200.0);
}

void BM_PreviewCsv(benchmark::State &state)
{
    previewOf<import::CsvReader>(state, writeCsv(Employees, 850), "preview_csv_100MB");
}

void BM_PreviewXlsx(benchmark::State &state)
{
    previewOf<import::XlsxReader>(state, writeXlsx(Employees, 850), "preview_xlsx");
}

// Connecting is left out of the time, while constructing the reader is in it. A failed import is
// reported through state, yet the seconds are still returned, so the caller has a time for each
// iteration.
double importOurs(const QString &csv, const QString &database, int rows, benchmark::State &state)
{
    db::Connection connection;
    connection.open(config::personnelConnectionString(database, Password));
    QElapsedTimer t;
    t.start();
    import::CsvReader reader(csv);
    const import::ImportSummary s =
        import::importRows(reader, import::ImportTarget::of(import::ImportTarget::Employees), {}, connection);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (!s.written || s.added != rows)
        bench::fail(state, "the import did not add every row: " + s.text().toStdString());
    return seconds;
}

double importRaw(const QString &csv, const QString &database, benchmark::State &state)
{
    QElapsedTimer t;
    t.start();
    QProcess sqlite;
    // The header must be skipped: the table already exists, so .import would otherwise store the
    // captions as an employee.
    sqlite.start(QStringLiteral("sqlite3"), {database, QStringLiteral(".import --csv --skip 1 ") + csv + QStringLiteral(" tbygjbxx")});
    // Without a time limit, as the default of 30 seconds could end the wait in the middle of an
    // import. The time covers starting and ending the process too.
    sqlite.waitForFinished(-1);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (sqlite.exitCode() != 0)
        bench::fail(state, "sqlite3 .import failed: " + sqlite.readAllStandardError().toStdString());
    return seconds;
}

void BM_ImportCsv(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString csv = writeCsv(rows, 850);
    std::vector<double> ours, raw;
    bool oursFirst = true;
    for (auto _ : state) {
        // Both files are made anew in each iteration; rows left from the last one would make every
        // employee a repeat.
        const QString mine = freshDatabase(QStringLiteral("ours.mdb"));
        const QString theirs = freshDatabase(QStringLiteral("raw.mdb"));
        bench::inTurn(oursFirst, [&] { ours.push_back(importOurs(csv, mine, rows, state)); },
                      [&] { raw.push_back(importRaw(csv, theirs, state)); });
        // Only our side is the benchmark's own time; the raw side shows in the two figures below.
        state.SetIterationTime(ours.back());
        // Looks at the stored rows themselves, apart from what either side reported about its run.
        if (count(theirs) != rows || count(mine) != rows)
            bench::fail(state, "a side did not store every row");
    }
    // Medians of 3 s against 2 s would give a ratio of 1.5 and an excess of 1000 ms.
    bench::figure("RATIO", "import_csv_vs_sqlite3_import", rows, bench::median(ours) / bench::median(raw));
    bench::figure("EXCESS", "import_csv_vs_sqlite3_import", rows, (bench::median(ours) - bench::median(raw)) * 1000);
}

// What the import adds to the resident memory at its peak, for a small file
// and one ten times its size: the file is streamed, so the two stay close
// (the names and numbers kept to find repeats grow with the rows).
void BM_ImportMemory(benchmark::State &state)
{
    double small = 0, large = 0;
    for (auto _ : state) {
        for (int rows : {10000, 100000}) {
            const QString csv = writeCsv(rows, 850);
            // The file and the database are prepared before the measured call, so only importOurs
            // runs inside it. The conditional picks the variable that receives the result.
            const QString database = freshDatabase(QStringLiteral("memory-%1.mdb").arg(rows));
            (rows == 10000 ? small : large) = bench::addedPeakMb([&] { importOurs(csv, database, rows, state); });
        }
        // Manual timing needs some value; this second is a placeholder and measures nothing.
        state.SetIterationTime(1);
    }
    state.counters["MB_added_10k"] = small;
    state.counters["MB_added_100k"] = large;
    bench::figure("PEAK_MB", "import_10k", 10000, small);
    bench::figure("PEAK_MB", "import_100k", 100000, large);
    // A ratio of 0 means the small import added no measurable memory, so there was nothing to
    // divide by.
    bench::figure("RATIO", "resident_added_100k_vs_10k", Employees, small > 0 ? large / small : 0);
}

} // namespace

BENCHMARK(BM_PreviewCsv)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewXlsx)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv)->Arg(Employees)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// One iteration is enough, as a further one would overwrite both results.
BENCHMARK(BM_ImportMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before any benchmark runs, so the settings are looked for in the temporary folder.
    config::DeploymentSettings::setConfigFolder(folder().path());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return bench::finishRun();
}
