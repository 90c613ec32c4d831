// Find, sort and export of the salary grid at 10k, 100k and 1M rows, each
// beside the same work done without our layers in the same run:
//   export_xlsx   writeXlsx of the grid   vs libxlsxwriter writing the same cells alone
//   export_csv    writeCsv of the grid    vs `sqlite3 -csv` writing the same rows
//   find_keystroke  one more typed character (index built) vs memmem over the same text
//   sort_net_pay  a header click's sort   vs std::stable_sort of the same extracted keys
// Besides the table: "RATIO <name> <rows> <ours/raw>" per figure, and
// "RSS_MB export_xlsx|export_csv <rows> <MB>" for the resident memory an export
// adds, "MS find_keystroke|find_first <rows> <ms>" for the absolute times
// (find_first: the first keystroke, which reads every cell into the find's text).
#include "BenchFigures.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "FlexGrid.h"
#include "GridTableSource.h"
#include "GridTools.h"
#include "PersonnelSchema.h"
#include "Recordset.h"
#include "RowOrder.h"
#include "TableExport.h"
#include "support/RawStatements.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench");
using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

using bench::check;

// Row i takes name i % 8, so the first one falls to rows 0, 8, 16 and so on. BM_FindKeystroke's
// expected count rests on there being eight, and on the first appearing once.
const char *const Surnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄"};

// One salary table per size, its window's recordset open, a grid bound to it.
struct Table {
    QString path;
    // The order of these members matters: they are destroyed from the last up, so the grid goes
    // before the recordset it shows, and the recordset before its connection.
    db::Connection connection;
    db::Recordset rs;
    std::unique_ptr<forms::FlexGrid> grid;
};

// Builds a table the first time its size is asked for and hands the same one to the later
// benchmarks of that size. A benchmark must therefore leave the grid with all its rows, as
// BM_FindKeystroke does by clearing its find.
class Fixtures {
public:
    static Fixtures &instance()
    {
        static Fixtures f;
        return f;
    }
    Table &use(int rows)
    {
        // An unknown size gets a null entry here, which is filled below. The table lies on the
        // heap and does not move, which matters because the grid keeps the address of its
        // recordset.
        std::unique_ptr<Table> &t = m_tables[rows];
        if (!t) {
            t = std::make_unique<Table>();
            t->path = m_root.path() + QStringLiteral("/%1.mdb").arg(rows);
            db::createPersonnelDatabase(t->path, Password);
            // The rows are written over a raw connection that is closed again before ours opens
            // the file.
            fill(t->path, rows);
            t->connection.open(config::personnelConnectionString(t->path, Password));
            t->rs.open(QStringLiteral("select * from tbyggz"), t->connection);
            t->grid = std::make_unique<forms::FlexGrid>();
            t->grid->resize(900, 400);
            t->grid->setDataSource(&t->rs);
            t->grid->readAll(); // the rows read in the background, before anything is timed
            // The pointer is not kept here; BM_FindKeystroke gets the tools back from the grid
            // through GridTools::of.
            new data::GridTools(t->grid.get(), t->grid.get());
        }
        return *t;
    }
    QString folder() const { return m_root.path(); }
    // The grids go while the application still stands.
    void release() { m_tables.clear(); }

private:
    // The settings folder is moved into the temporary root before the first database is created,
    // since the constructor runs ahead of any use().
    Fixtures() { config::DeploymentSettings::setConfigFolder(m_root.path() + QStringLiteral("/config")); }
    static void fill(const QString &path, int rows)
    {
        sqlite3 *db = nullptr;
        check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
        bench::fillSalaryRows(
            db, rows, check, [](int i) { return std::string(Surnames[i % 8]) + "员工" + std::to_string(i); },
            [](int i, int c) {
                // For the columns below 13, row 100 in column 3 gives 300 + 3 + 0.5 = 303.5.
                return c < 13 ? 100.0 * c + i % 97 + 0.5 * (i % 3) : (i % 11 == 0 ? -1 : 1) * (3000.25 + (i * 7919) % 5000);
            });
        sqlite3_close(db);
    }
    // Declared before the tables, so it is destroyed after them: the folder is removed once the
    // databases in it are closed.
    QTemporaryDir m_root;
    std::map<int, std::unique_ptr<Table>> m_tables;
};

// Turns the seconds of both sides into counters and the RATIO line. Medians keep one slow run from
// moving the figure: ours of 0.30, 0.33 and 0.90 s against raw of 0.20, 0.22 and 0.25 s gives 330
// ms, 220 ms and a ratio of 1.5. A raw median of 0 gives a ratio of 0 instead of a division by
// zero.
void finish(benchmark::State &state, const char *name, const std::vector<double> &ours, const std::vector<double> &raw)
{
    const double o = bench::median(ours), r = bench::median(raw);
    state.counters["ours_ms"] = o * 1000.0;
    state.counters["raw_ms"] = r * 1000.0;
    state.counters["ratio"] = r > 0 ? o / r : 0;
    bench::figure("RATIO", name, int(state.range(0)), r > 0 ? o / r : 0);
}

// Counts newline bytes in pieces of 64 KB, so a large export is not held in memory. A file that
// cannot be opened gives -1, which no expected count equals. A last line without a newline is not
// counted.
int countLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    int n = 0;
    char buffer[1 << 16];
    qint64 got;
    // read() gives 0 at the end and -1 on an error; both end the loop.
    while ((got = f.read(buffer, sizeof buffer)) > 0)
        n += int(std::count(buffer, buffer + got, '\n'));
    return n;
}

// libxlsxwriter alone: the same cells, held ready in memory, in the same mode.
void rawXlsx(const QString &path, const std::vector<std::string> &captions, const std::vector<std::string> &texts,
             const std::vector<double> &numbers, int rows, int textColumns, int numberColumns)
{
    lxw_workbook_options options{};
    // In this mode the library writes a row out once a later one is begun, so the cells must be
    // written row by row from the top, as the loops below do.
    options.constant_memory = LXW_TRUE;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // The library's temporary files go into the folder of the output file.
    options.tmpdir = const_cast<char *>(folder.constData());
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    for (size_t c = 0; c < captions.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), captions[c].c_str(), bold);
    // Sheet row 0 holds the captions, so record r goes to row r + 1. Both vectors are flat: with 2
    // text columns, the second text of record 3 is texts[7], and its first number is numbers[33],
    // written to column 2.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < textColumns; ++c)
            worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c), texts[size_t(r * textColumns + c)].c_str(),
                                   nullptr);
        for (int c = 0; c < numberColumns; ++c)
            worksheet_write_number(sheet, lxw_row_t(r + 1), lxw_col_t(textColumns + c),
                                   numbers[size_t(r * numberColumns + c)], nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    // Both ends of the range are included, so `rows` is the last data row. A million rows and the
    // caption row still fit the 1,048,576 rows of a sheet.
    worksheet_autofilter(sheet, 0, 0, lxw_row_t(rows), lxw_col_t(captions.size() - 1));
    // Closing assembles the file and frees the workbook, so it belongs to the timed work.
    if (workbook_close(book) != LXW_NO_ERROR) {
        fprintf(stderr, "libxlsxwriter failed\n");
        std::abort();
    }
}

void BM_ExportXlsx(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Table &t = Fixtures::instance().use(rows);
    const data::GridTableSource source(*t.grid);
    // The raw side's cells, extracted before it is timed: it writes alone.
    std::vector<std::string> captions, texts;
    std::vector<double> numbers;
    for (int c = 0; c < source.columnCount(); ++c)
        captions.push_back(source.caption(c).toStdString());
    // The 13 columns are split into 2 of text and 11 of numbers; rawXlsx is given the same two
    // counts and indexes by them.
    texts.reserve(size_t(rows) * 2);
    numbers.reserve(size_t(rows) * 11);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 2; ++c)
            texts.push_back(source.value(r, c).toString().toStdString());
        for (int c = 2; c < 13; ++c)
            numbers.push_back(source.value(r, c).toDouble());
    }
    const QString ours = Fixtures::instance().folder() + QStringLiteral("/ours.xlsx");
    const QString raw = Fixtures::instance().folder() + QStringLiteral("/raw.xlsx");
    std::vector<double> o, w;
    double rss = 0;
    bool first = true;
    for (auto _ : state) {
        // inTurn flips `first` after each pass, so with 3 iterations our export goes first,
        // second, first.
        bench::inTurn(
            first,
            [&] {
                const auto start = Clock::now();
                // The largest peak of the iterations is the one reported.
                rss = std::max(rss, bench::addedPeakMb([&] {
                    if (data::writeXlsx(source, ours) != data::ExportResult::Written)
                        bench::fail(state, "the xlsx export did not finish");
                }));
                o.push_back(seconds(start));
            },
            [&] {
                const auto start = Clock::now();
                rawXlsx(raw, captions, texts, numbers, rows, 2, 11);
                w.push_back(seconds(start));
            });
        // Whichever side went first, the last entry of `o` belongs to this iteration.
        state.SetIterationTime(o.back());
    }
    // A rough check that cells were really written: against a raw file of 40 MB, an export under
    // 20 MB fails. Compression and styles may differ, so the sizes are not compared exactly.
    if (QFileInfo(ours).size() < QFileInfo(raw).size() / 2)
        bench::fail(state, "the export is much smaller than the same cells alone");
    state.counters["rss_mb"] = rss;
    bench::figure("RSS_MB", "export_xlsx", rows, rss);
    finish(state, "export_xlsx", o, w);
}

void BM_ExportCsv(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Table &t = Fixtures::instance().use(rows);
    const data::GridTableSource source(*t.grid);
    const QString ours = Fixtures::instance().folder() + QStringLiteral("/ours.csv");
    const QString raw = Fixtures::instance().folder() + QStringLiteral("/raw.csv");
    std::vector<double> o, w;
    double rss = 0;
    bool first = true;
    for (auto _ : state) {
        bench::inTurn(
            first,
            [&] {
                const auto start = Clock::now();
                rss = std::max(rss, bench::addedPeakMb([&] {
                    if (data::writeCsv(source, ours) != data::ExportResult::Written)
                        bench::fail(state, "the csv export did not finish");
                }));
                o.push_back(seconds(start));
            },
            [&] {
                QProcess sqlite;
                // The program's output goes straight to the file, which is replaced at each start,
                // so no bytes pass through this process.
                sqlite.setStandardOutputFile(raw);
                const auto start = Clock::now();
                sqlite.start(QStringLiteral("sqlite3"),
                             {QStringLiteral("-csv"), QStringLiteral("-header"), t.path,
                              QStringLiteral("select * from tbyggz")});
                // Ten minutes, as the default wait of 30 seconds could end before a million rows
                // are written.
                if (!sqlite.waitForFinished(600000) || sqlite.exitCode() != 0)
                    bench::fail(state, "sqlite3 -csv failed");
                w.push_back(seconds(start));
            });
        state.SetIterationTime(o.back());
    }
    // One line for the header and one for each row: 10,000 rows make 10,001 lines. This holds
    // while no cell contains a line break.
    if (countLines(ours) != rows + 1 || countLines(raw) != rows + 1)
        bench::fail(state, "a csv file has not every row");
    state.counters["rss_mb"] = rss;
    bench::figure("RSS_MB", "export_csv", rows, rss);
    finish(state, "export_csv", o, w);
}

void BM_FindKeystroke(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Table &t = Fixtures::instance().use(rows);
    data::GridTools *tools = data::GridTools::of(t.grid.get());
    // The first keystroke reads every cell once into the find's text.
    tools->setFindText(QString());
    const auto firstStart = Clock::now();
    tools->setFindText(QStringLiteral("张"));
    const double firstKey = seconds(firstStart);
    // One row in eight, rounded up, since row 0 is among them: 10,000 rows give 1,250, and 10 rows
    // would give 2 (rows 0 and 8).
    const int expected = (rows + 7) / 8;
    // Rows() counts the header row too, hence the 1 taken off here and in the loop.
    if (t.grid->Rows() - 1 != expected)
        bench::fail(state, "the find left other rows than the 张 ones");
    // The raw side: the same search over the same text, with nothing around it.
    data::RowFinder finder;
    // The grid is still narrowed to the 张 rows here. The finder reads in the order of the records,
    // because the comparison in the loop needs it to search all the rows, not the ones shown.
    finder.build(data::GridTableSource(*t.grid, data::GridTableSource::Order::Records));
    std::vector<double> o, w;
    int i = 0;
    for (auto _ : state) {
        // A new needle every time, so nothing narrows on a shorter one.
        const QString needle = QStringLiteral("员工%1").arg(++i * 7 % 1000);
        // Emptying the find is left out of the time: only the step from no text to the needle is
        // measured. The needles run 员工7, 员工14, 员工21 and so on.
        tools->setFindText(QString());
        auto start = Clock::now();
        tools->setFindText(needle);
        o.push_back(seconds(start));
        start = Clock::now();
        const std::vector<int> raw = finder.match(needle);
        w.push_back(seconds(start));
        // Both sides must find the same number of rows, or the two times would be for different
        // work.
        if (int(raw.size()) != t.grid->Rows() - 1)
            bench::fail(state, "the grid shows other rows than the search found");
        state.SetIterationTime(o.back());
    }
    // Gives the shared grid its rows back for the next benchmark of this size.
    tools->clearFind();
    state.counters["first_ms"] = firstKey * 1000;
    bench::figure("MS", "find_first", rows, firstKey * 1000);
    bench::figure("MS", "find_keystroke", rows, bench::median(o) * 1000);
    finish(state, "find_keystroke", o, w);
}

void BM_SortNetPay(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Table &t = Fixtures::instance().use(rows);
    // Row numbers here are the recordset's own, the ones valueAt() takes below, so both sides sort
    // the same keys under the same numbers.
    const data::GridTableSource records(*t.grid, data::GridTableSource::Order::Records);
    const int column = 12; // 实发工资
    std::vector<double> o, w;
    for (auto _ : state) {
        std::vector<int> all(static_cast<size_t>(rows));
        std::iota(all.begin(), all.end(), 0);
        auto start = Clock::now();
        const std::vector<int> sorted = data::sortRows(records, all, column, Qt::AscendingOrder);
        o.push_back(seconds(start));
        // The same keys, extracted before the clock starts.
        std::vector<double> keys(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r)
            keys[size_t(r)] = t.rs.valueAt(r, column).toDouble();
        std::iota(all.begin(), all.end(), 0);
        start = Clock::now();
        // Equal keys must keep their record order: keys 5, 3, 5 have to give rows 1, 0, 2. That
        // leaves one right answer, so the two orders can be compared element by element.
        std::stable_sort(all.begin(), all.end(), [&keys](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        w.push_back(seconds(start));
        if (sorted != all)
            bench::fail(state, "the sort differs from std::stable_sort");
        state.SetIterationTime(o.back());
    }
    finish(state, "sort_net_pay", o, w);
}

// The argument is the row count, which the benchmarks read back with state.range(0).
void sizes(benchmark::internal::Benchmark *b)
{
    b->UseManualTime()->Unit(benchmark::kMillisecond);
    b->Arg(10000)->Arg(100000)->Arg(1000000);
}

// Benchmarks run in the order they are registered. In a full run this one builds the three tables,
// outside the timed part, and the others find them ready.
BENCHMARK(BM_ExportXlsx)->Apply(sizes)->Iterations(3);
BENCHMARK(BM_ExportCsv)->Apply(sizes)->Iterations(5);
BENCHMARK(BM_FindKeystroke)->Apply(sizes)->Iterations(10);
BENCHMARK(BM_SortNetPay)->Apply(sizes)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Fixtures is a static object and would outlive `app`, but its grids are widgets and need the
    // application to be there when they are destroyed.
    Fixtures::instance().release();
    return bench::finishRun();
}
