// Opening a snapshot of a whole table, beside the engine floor (raw sqlite3
// on the same warm connection: step every row and read the same columns,
// the photo's length included, without keeping them) and beside
// QSqlQueryModel loading the same rows, all in the same run; memory as
// resident memory on both sides. Then the save and delete cycles of the data
// layer (statement, requery, move, read the row) beside the raw commit of the
// same statement alone, on a copy of the table in a file of its own. Besides
// the table, one line per figure for scripts: "RATIO <name> <rows> <ours/raw>"
// and "EXCESS <name> <rows> <ms above the raw commit>".

#include "BenchFigures.h"
#include "support/CoreMain.h"
#include "NetPay.h"
#include "Command.h"
#include "Connection.h"
#include "PersonnelSchema.h"
#include "Recordset.h"
#include "ConnectionString.h"
#include "detail/Snapshot.h"
#include "detail/SqliteProvider.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <string>
#include <vector>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const QString Password = QStringLiteral("bench");

// Fixture files are kept in the temporary folder, one per table and size.
QString fixturePath(const QString &table, int rows)
{
    // The name carries the table and the size, such as perlona-bench-tbyggz-10000.mdb, but nothing
    // of the contents. After a change to the rows that ensureFixture writes, the old files must be
    // deleted by hand.
    return QDir::tempPath() + QStringLiteral("/perlona-bench-%1-%2.mdb").arg(table).arg(rows);
}

// Accepts the success codes of all the calls used here: SQLITE_OK, SQLITE_DONE for a finished step
// and SQLITE_ROW for one with a row. `db` must be the connection that made the call, since its
// last error is printed.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// Returns the fixture's path and builds the file if it is missing. The rows go into a .part file
// that gets its real name at the end, so an interrupted build is started over, not taken for a
// finished fixture.
QString ensureFixture(const QString &table, int rows)
{
    const QString path = fixturePath(table, rows);
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    // A log left by an interrupted build must not be found beside the new .part file.
    QFile::remove(partial + "-wal");
    QFile::remove(partial + "-shm");
    db::createPersonnelDatabase(partial, Password);
    sqlite3 *raw = nullptr;
    check(sqlite3_open(partial.toUtf8().constData(), &raw), raw);
    check(sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr), raw);
    sqlite3_stmt *st = nullptr;
    // Any table name other than tbyggz gets the second statement. Neither statement names its
    // columns, so the 13 or 20 values must match the table's columns in number and order.
    const bool salary = table == QLatin1String("tbyggz");
    const char *sql = salary ? "insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)"
                             : "insert into tbygjbxx values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    check(sqlite3_prepare_v2(raw, sql, -1, &st, nullptr), raw);
    const QByteArray photo(50 * 1000, 'p');
    const char *departments[] = {"人事处", "财务处", "教务处", "后勤处"};
    for (int i = 0; i < rows; ++i) {
        const QByteArray name = QStringLiteral("员工%1").arg(i).toUtf8();
        const char *dept = departments[i % 4];
        if (salary) {
            sqlite3_bind_text(st, 1, dept, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            for (int c = 3; c <= 12; ++c)
                sqlite3_bind_double(st, c, 100.0 * c + i % 97);
            sqlite3_bind_double(st, 13, 3000.5 + i % 1000);
        } else {
            const QByteArray number = QByteArray::number(100000 + i);
            // Row 100 gives 1950-05-17: 50 + 0, 1 + 4 and 1 + 16. Days stop at 28, so the date
            // exists in whichever month it falls.
            const QByteArray date = QStringLiteral("19%1-%2-%3")
                                        .arg(50 + i % 50)
                                        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                        .toUtf8();
            sqlite3_bind_text(st, 1, number.constData(), int(number.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, i % 2 ? "男" : "女", -1, SQLITE_STATIC);
            // These six date columns, the nine of the next loop and parameters 1, 2, 3, 19 and 20
            // make up all twenty. Each is bound again for every row, because a reset keeps the old
            // values.
            for (int c : {4, 9, 10, 11, 12, 14})
                sqlite3_bind_text(st, c, date.constData(), int(date.size()), SQLITE_TRANSIENT);
            for (int c : {5, 6, 7, 8, 13, 15, 16, 17, 18})
                sqlite3_bind_text(st, c, dept, -1, SQLITE_STATIC);
            if (i % 10 == 0)
                sqlite3_bind_blob(st, 19, photo.constData(), int(photo.size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(st, 19);
            sqlite3_bind_text(st, 20, "备注：工作认真负责。", -1, SQLITE_STATIC);
        }
        check(sqlite3_step(st), raw);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The checkpoint needs the transaction to be over. It brings the log into the main file, and
    // only that file is renamed below and copied by cycleCopy.
    check(sqlite3_exec(raw, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), raw);
    sqlite3_close(raw);
    QFile::rename(partial, path);
    QFile::remove(partial + "-wal");
    QFile::remove(partial + "-shm");
    return path;
}

// The cast holds only for a connection opened with the SQLite provider, as open() below does. The
// handle stays the connection's: do not close it, and do not use it after the connection is gone.
sqlite3 *handleOf(db::Connection &conn)
{
    return static_cast<db::detail::SqliteProvider *>(conn.provider().get())->handle();
}

// Returns the connection it was given, so that opening can stand inside another call, as with the
// Command in BM_Snapshot.
db::Connection &open(db::Connection &conn, const QString &path)
{
    conn.open(db::ConnectionString()
                  .add(QStringLiteral("provider"), QStringLiteral("SQLite"))
                  .add(QStringLiteral("Database Password"), Password)
                  .add(QStringLiteral("data source"), path)
                  .toString());
    return conn;
}

// The columns a table snapshot reads: the rowid, every column, and only the
// length of long binary ones.
QByteArray floorSql(sqlite3 *raw, const QString &table)
{
    sqlite3_stmt *info = nullptr;
    check(sqlite3_prepare_v2(raw, ("select name, type from pragma_table_info('" + table + "')").toUtf8().constData(),
                             -1, &info, nullptr),
          raw);
    QByteArray sql = "select rowid";
    int rc;
    while ((rc = sqlite3_step(info)) == SQLITE_ROW) {
        // The bytes are copied here because the column's pointer is no longer valid after the next
        // step.
        const QByteArray name = reinterpret_cast<const char *>(sqlite3_column_text(info, 0));
        const QByteArray type = reinterpret_cast<const char *>(sqlite3_column_text(info, 1));
        // A column declared BLOB is asked for its length, so its contents are not handed over;
        // every other column is read as it is. A column izp of that type adds ", length(izp)".
        sql += type.toUpper() == "BLOB" ? ", length(" + name + ")" : ", " + name;
    }
    // The loop also ends on an error, which would otherwise pass as a shorter list of columns.
    check(rc, raw);
    sqlite3_finalize(info);
    return sql + " from " + table.toUtf8();
}

// The engine floor on the given connection: every row stepped, the same
// columns read, nothing kept.
double engineFloor(sqlite3 *raw, const QByteArray &sql)
{
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(raw, sql.constData(), -1, &st, nullptr), raw);
    const int n = sqlite3_column_count(st);
    qint64 sink = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            // Each value is read as the type it is stored in, so SQLite has nothing to convert and
            // the floor holds reading alone.
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sink += qint64(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: sink += *sqlite3_column_text(st, c) + sqlite3_column_bytes(st, c); break;
            case SQLITE_BLOB: {
                const void *b = sqlite3_column_blob(st, c);
                // A blob of no bytes gives a null pointer, so the pointer is tested and not
                // followed.
                sink += sqlite3_column_bytes(st, c) + (b ? 1 : 0);
                break;
            }
            default: break;
            }
        }
    }
    check(rc, raw);
    // The sum has no other use; without this the compiler might drop the work that makes it.
    benchmark::DoNotOptimize(sink);
    sqlite3_finalize(st);
    return t.nsecsElapsed() / 1e9;
}

using bench::residentBytes;

// QSqlQueryModel over Qt's SQLite driver, every row fetched; memory as RSS growth.
double qtModel(const QString &path, const QString &table, size_t &bytes)
{
    double seconds = 0;
    {
        // The inner block ends the life of `qdb` before removeDatabase, which expects no object to
        // be using the connection any more. The model has a block of its own for the same reason:
        // it must be gone before the close.
        QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        qdb.setDatabaseName(path);
        qdb.open();
        // Hands freed heap pages back to the system first. Otherwise the model could fill pages
        // left by earlier work, and its growth would look smaller than it is.
        malloc_trim(0);
        const size_t before = residentBytes();
        QElapsedTimer t;
        t.start();
        {
            QSqlQueryModel model;
            model.setQuery(QSqlQuery(QStringLiteral("select * from ") + table, qdb));
            // The SQLite driver does not report a result's size, so the model loads a portion at a
            // time and must be asked until nothing is left.
            while (model.canFetchMore())
                model.fetchMore();
            seconds = t.nsecsElapsed() / 1e9;
            const size_t after = residentBytes();
            // The values are unsigned: a fall in memory would wrap to a huge number, so it counts
            // as 0.
            bytes = after > before ? after - before : 0;
            benchmark::DoNotOptimize(model.rowCount());
        }
        qdb.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return seconds;
}

// One iteration measures the floor, opens the snapshot, makes it read everything again after
// another connection's commit, and loads the same rows in Qt's model. Only the opening sets the
// benchmark's time. Memory is kept as the largest growth seen, times as medians, except for Qt's,
// which are summed.
void BM_Snapshot(benchmark::State &state, const QString &table)
{
    const int rows = int(state.range(0));
    const QString path = ensureFixture(table, rows);
    db::Connection conn;
    open(conn, path);
    sqlite3 *warm = handleOf(conn);
    const QByteArray sql = floorSql(warm, table);
    engineFloor(warm, sql); // both sides then meet a warm cache
    std::vector<double> snapshotSeconds, floorSeconds;
    double qtSeconds = 0;
    size_t snapshotBytes = 0, snapshotRss = 0, qtBytes = 0, requeryRss = 0;
    for (auto _ : state) {
        floorSeconds.push_back(engineFloor(warm, sql));
        // As in qtModel, free heap left from the iteration before would hide part of the
        // snapshot's growth.
        malloc_trim(0);
        const size_t before = residentBytes();
        QElapsedTimer t;
        t.start();
        db::Recordset rs;
        rs.open(QStringLiteral("select * from ") + table, conn);
        const double s = t.nsecsElapsed() / 1e9;
        snapshotSeconds.push_back(s);
        state.SetIterationTime(s);
        snapshotBytes = rs.snapshot()->memoryBytes();
        const size_t after = residentBytes();
        snapshotRss = std::max(snapshotRss, after > before ? after - before : 0);
        if (rs.recordCount() != rows)
            bench::fail(state, "wrong row count");
        // A whole re-read (this connection's record says nothing of the
        // other's commit) must give the old rows' memory back.
        {
            // The update sets a value to itself, so the rows stay the same, yet it is a commit by
            // another connection. Its block closes that connection before the requery and the
            // memory reading.
            db::Connection other;
            db::Command touch(open(other, path));
            touch.setText(QStringLiteral("update %1 set rowid=rowid where rowid=1").arg(table));
            touch.execute();
        }
        rs.requery();
        const size_t requeried = residentBytes();
        // Measured from the same starting point as the opening. If opening adds 100 MB and the
        // requery ends at 102 MB, the ratio is 1.02; keeping the old rows beside the new would
        // bring it near 2.
        requeryRss = std::max(requeryRss, requeried > before ? requeried - before : 0);
        size_t b = 0;
        qtSeconds += qtModel(path, table, b);
        qtBytes = std::max(qtBytes, b);
    }
    const double ours = bench::median(snapshotSeconds), floor = bench::median(floorSeconds);
    state.counters["x_floor"] = ours / floor;
    // qtSeconds is a sum, so the median is multiplied by the iterations: 0.2 s x 3 / 1.2 s = 0.5,
    // half of Qt's time.
    state.counters["x_qt_time"] = ours * double(state.iterations()) / qtSeconds;
    state.counters["B_per_row"] = double(snapshotBytes) / rows;
    state.counters["rss_B_per_row"] = double(snapshotRss) / rows;
    state.counters["requery_rss_B_per_row"] = double(requeryRss) / rows;
    state.counters["qt_B_per_row"] = double(qtBytes) / rows;
    state.counters["x_qt_mem"] = qtBytes ? double(snapshotRss) / double(qtBytes) : 0;
    state.counters["floor_ms"] = floor * 1000.0;
    bench::figure("RATIO", ("snapshot_" + table).toStdString(), rows, ours / floor);
    bench::figure("RATIO", ("snapshot_memory_vs_qt_" + table).toStdString(), rows,
                  qtBytes ? double(snapshotRss) / double(qtBytes) : 0);
    bench::figure("RATIO", ("requery_memory_vs_open_" + table).toStdString(), rows,
                  snapshotRss ? double(requeryRss) / double(snapshotRss) : 0);
}

// A copy of the salary fixture for each side of a cycle, made once per size.
QString cycleCopy(int rows, const char *side)
{
    // Static, so the copies last until the program ends and every cycle of one size works on the
    // same two files. Rows that one benchmark adds are there for the next, while the fixture
    // itself is not touched.
    static QTemporaryDir folder;
    const QString copy = folder.path() + QStringLiteral("/%1-%2.mdb").arg(QLatin1String(side)).arg(rows);
    if (!QFileInfo::exists(copy) && !QFile::copy(ensureFixture(QStringLiteral("tbyggz"), rows), copy))
        std::abort();
    return copy;
}

// Our connection with the salary table open, and the raw side's, each on its own copy.
struct Sides {
    explicit Sides(int rows)
    {
        open(conn, cycleCopy(rows, "ours"));
        open(rawConn, cycleCopy(rows, "raw"));
        raw = handleOf(rawConn);
        rs.open(QStringLiteral("select * from tbyggz"), conn);
    }
    // BM_Cycle and BM_Recompute unpack these members by position, so a change of order or a new
    // member must be made there too. The recordset stands last and is destroyed first, before its
    // connection. `raw` belongs to rawConn.
    db::Connection conn, rawConn;
    sqlite3 *raw = nullptr;
    db::Recordset rs;
};

// Thirteen columns, to be filled by the thirteen texts of salaryTexts.
const char *const InsertSql =
    "insert into tbyggz (vcssbm,vcxm,fdx,fbt,fjj,fjb,fzfbt,ffz,fylj,fylbx,fzfgjj,fsds,fsfgz)"
    " values (?,?,?,?,?,?,?,?,?,?,?,?,?)";

// The same statement on the raw side, with text parameters, committed alone.
double rawRun(sqlite3 *raw, const char *sql, const std::vector<QByteArray> &texts)
{
    // No transaction is open, so the statement commits by itself when stepped, and the time
    // includes that commit as well as preparing and finalizing. A parameter without a text would
    // be NULL.
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(raw, sql, -1, &st, nullptr), raw);
    for (size_t i = 0; i < texts.size(); ++i)
        check(sqlite3_bind_text(st, int(i) + 1, texts[i].constData(), int(texts[i].size()), SQLITE_TRANSIENT), raw);
    check(sqlite3_step(st), raw);
    sqlite3_finalize(st);
    return t.nsecsElapsed() / 1e9;
}

std::vector<QByteArray> salaryTexts(const QByteArray &name)
{
    std::vector<QByteArray> texts{"销售部", name};
    // resize() fills only the new places: the two texts stay and eleven times "100" follows.
    texts.resize(13, "100");
    return texts;
}

// Sends the same SQL through the data layer, with the values as text in the same order as rawRun.
// The callers keep their own clock and do not use the result.
double oursRun(db::Connection &conn, const char *sql, const std::vector<QByteArray> &texts)
{
    db::Command command(conn);
    command.setText(QString::fromUtf8(sql));
    for (const QByteArray &t : texts)
        command.addParameter(QString::fromUtf8(t));
    return command.execute();
}

// Reads every field of the row the recordset stands on, so the time covers what it takes to get
// the values out, not just to move there.
QVariantList currentRow(db::Recordset &rs)
{
    QVariantList values;
    for (int c = 0; c < rs.fieldCount(); ++c)
        values << rs.field(c).value();
    return values;
}

// Save: insert, requery, move to the last row, read it. Delete: delete,
// requery (first row), read it. `save` chooses which is timed; the delete
// cycle saves its row first, untimed.
void BM_Cycle(benchmark::State &state, bool save)
{
    const int rows = int(state.range(0));
    Sides sides(rows);
    auto &[conn, rawConn, raw, rs] = sides;
    // Static, so the number goes on through all sizes and both cycles. No name comes twice, and
    // the delete by name therefore removes one row.
    static int names = 0;
    std::vector<double> ours, floor;
    for (auto _ : state) {
        const QByteArray name = QStringLiteral("新员工%1").arg(++names).toUtf8();
        const QByteArray rawName = QStringLiteral("原始%1").arg(names).toUtf8();
        // Both sides get the row they are about to delete before any clock starts. The requery
        // puts it into the snapshot, so the timed requery really has a row to drop.
        if (!save) {
            oursRun(conn, InsertSql, salaryTexts(name));
            rs.requery();
            rawRun(raw, InsertSql, salaryTexts(rawName));
        }
        QElapsedTimer t;
        t.start();
        if (save) {
            oursRun(conn, InsertSql, salaryTexts(name));
            rs.requery();
            // A new row comes after the existing ones, so the last row is the one just saved; the
            // check after the timing relies on this.
            rs.moveLast();
        } else {
            oursRun(conn, "delete from tbyggz where vcxm=?", {name});
            rs.requery();
        }
        const QVariantList shown = currentRow(rs);
        const double s = t.nsecsElapsed() / 1e9;
        ours.push_back(s);
        state.SetIterationTime(s);
        floor.push_back(save ? rawRun(raw, InsertSql, salaryTexts(rawName))
                             : rawRun(raw, "delete from tbyggz where vcxm=?", {rawName}));
        // Position 1 is vcxm, the name. value() gives an empty QVariant if the row has fewer
        // fields, which then fails the check.
        if (save && shown.value(1).toString() != QString::fromUtf8(name))
            bench::fail(state, "the saved row is not the last");
    }
    const double o = bench::median(ours), r = bench::median(floor);
    const char *name = save ? "db_save_cycle" : "db_delete_cycle";
    state.counters["ours_ms"] = o * 1000.0;
    state.counters["raw_ms"] = r * 1000.0;
    // The excess is the time our layer adds to the commit: 2.5 ms against 2.0 ms is 0.5 ms, with a
    // ratio of 1.25.
    state.counters["excess_ms"] = (o - r) * 1000.0;
    bench::figure("RATIO", name, rows, o / r);
    bench::figure("EXCESS", name, rows, (o - r) * 1000.0);
}

// A count gives one row even for an empty table, so the step returns SQLITE_ROW, and the value
// must be read before the statement is finalized.
qint64 rowCount(sqlite3 *raw)
{
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(raw, "select count(*) from tbyggz", -1, &st, nullptr), raw);
    check(sqlite3_step(st), raw);
    const qint64 n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// Holds the characters that NetPaySql points to, so it must stay a named object and be defined
// first.
const std::string NetPayText = salary::netPayEveryRow().toStdString();
const char *const NetPaySql = NetPayText.c_str();

// The recomputation through the data layer, its update and its requery timed
// apart, beside the raw update alone; the two sides take turns at going first.
void BM_Recompute(benchmark::State &state)
{
    const int rows = int(state.range(0));
    Sides sides(rows);
    auto &[conn, rawConn, raw, rs] = sides;
    std::vector<double> ours, updates, requeries, floor;
    bool oursFirst = true;
    for (auto _ : state) {
        const auto oursSide = [&] {
            QElapsedTimer t;
            t.start();
            oursRun(conn, NetPaySql, {});
            const double update = t.nsecsElapsed() / 1e9;
            rs.requery();
            benchmark::DoNotOptimize(currentRow(rs));
            const double s = t.nsecsElapsed() / 1e9;
            ours.push_back(s);
            updates.push_back(update);
            // The clock runs through both parts, so the requery is the difference: 0.45 s in all
            // with 0.30 s for the update leaves 0.15 s. That part includes reading the current
            // row.
            requeries.push_back(s - update);
            state.SetIterationTime(s);
        };
        // The flag changes after each pass, so in ten iterations each side goes first five times.
        bench::inTurn(oursFirst, oursSide, [&] { floor.push_back(rawRun(raw, NetPaySql, {})); });
        // The cycles before left their own rows in the file: the count is the file's.
        if (rs.recordCount() != rowCount(handleOf(conn)))
            bench::fail(state, "wrong row count");
    }
    const double o = bench::median(ours), r = bench::median(floor);
    state.counters["ours_ms"] = o * 1000.0;
    state.counters["update_ms"] = bench::median(updates) * 1000.0;
    state.counters["requery_ms"] = bench::median(requeries) * 1000.0;
    state.counters["raw_ms"] = r * 1000.0;
    bench::figure("RATIO", "db_recompute", rows, o / r);
    // Compares the same update on both sides, without the requery, and so shows what the command
    // alone adds.
    bench::figure("RATIO", "db_recompute_update_alone", rows, bench::median(updates) / r);
}

} // namespace

BENCHMARK_CAPTURE(BM_Snapshot, tbyggz, QStringLiteral("tbyggz"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Args({10000})->Args({100000})->Args({1000000})->Iterations(3);
// Stops at 100,000 rows because of the photos: that is already 10,000 of them, about 500 MB, and a
// million rows would need about 5 GB.
BENCHMARK_CAPTURE(BM_Snapshot, tbygjbxx, QStringLiteral("tbygjbxx"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Args({10000})->Args({100000})->Iterations(3);
BENCHMARK_CAPTURE(BM_Cycle, save, true)
    ->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Args({10000})->Args({100000})->Args({1000000})->Iterations(20);
BENCHMARK_CAPTURE(BM_Cycle, delete, false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Args({10000})->Args({100000})->Args({1000000})->Iterations(20);
BENCHMARK(BM_Recompute)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Args({10000})->Args({100000})->Args({1000000})->Iterations(10);

int main(int argc, char **argv)
{
    return bench::runCore(argc, argv);
}
