// Opening a snapshot of a whole table, beside the engine floor (raw sqlite3:
// step every row and read every column without keeping it) and beside
// QSqlQueryModel loading the same rows, all in the same run.

#include "Connection.h"
#include "PersonnelSchema.h"
#include "Recordset.h"
#include "detail/ConnectionString.h"
#include "detail/Snapshot.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

namespace {

const QString Password = QStringLiteral("bench");

// Fixture files are kept in the temporary folder, one per table and size.
QString fixturePath(const QString &table, int rows)
{
    return QDir::tempPath() + QStringLiteral("/perlona-bench-%1-%2.mdb").arg(table).arg(rows);
}

void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

QString ensureFixture(const QString &table, int rows)
{
    const QString path = fixturePath(table, rows);
    if (QFileInfo::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    QFile::remove(partial + "-wal");
    QFile::remove(partial + "-shm");
    db::createPersonnelDatabase(partial, Password);
    sqlite3 *raw = nullptr;
    check(sqlite3_open(partial.toUtf8().constData(), &raw), raw);
    check(sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr), raw);
    sqlite3_stmt *st = nullptr;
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
            const QByteArray date = QStringLiteral("19%1-%2-%3")
                                        .arg(50 + i % 50)
                                        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                        .toUtf8();
            sqlite3_bind_text(st, 1, number.constData(), int(number.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, i % 2 ? "男" : "女", -1, SQLITE_STATIC);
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
    check(sqlite3_exec(raw, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), raw);
    sqlite3_close(raw);
    QFile::rename(partial, path);
    QFile::remove(partial + "-wal");
    QFile::remove(partial + "-shm");
    return path;
}

// The engine floor: every row stepped, every column read, nothing kept.
double engineFloor(const QString &path, const QString &table)
{
    sqlite3 *raw = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), raw);
    QElapsedTimer t;
    t.start();
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(raw, ("select * from " + table).toUtf8().constData(), -1, &st, nullptr), raw);
    const int n = sqlite3_column_count(st);
    qint64 sink = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sink += qint64(sqlite3_column_double(st, c)); break;
            case SQLITE_TEXT: sink += *sqlite3_column_text(st, c) + sqlite3_column_bytes(st, c); break;
            case SQLITE_BLOB: {
                const void *b = sqlite3_column_blob(st, c);
                sink += sqlite3_column_bytes(st, c) + (b ? 1 : 0);
                break;
            }
            default: break;
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    sqlite3_finalize(st);
    const double seconds = t.nsecsElapsed() / 1e9;
    sqlite3_close(raw);
    return seconds;
}

size_t residentBytes()
{
    long pages = 0, resident = 0;
    FILE *f = fopen("/proc/self/statm", "r");
    if (f) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// QSqlQueryModel over Qt's SQLite driver, every row fetched; memory as RSS growth.
double qtModel(const QString &path, const QString &table, size_t &bytes)
{
    double seconds = 0;
    {
        QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        qdb.setDatabaseName(path);
        qdb.open();
        malloc_trim(0);
        const size_t before = residentBytes();
        QElapsedTimer t;
        t.start();
        {
            QSqlQueryModel model;
            model.setQuery(QSqlQuery(QStringLiteral("select * from ") + table, qdb));
            while (model.canFetchMore())
                model.fetchMore();
            seconds = t.nsecsElapsed() / 1e9;
            const size_t after = residentBytes();
            bytes = after > before ? after - before : 0;
            benchmark::DoNotOptimize(model.rowCount());
        }
        qdb.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return seconds;
}

void BM_Snapshot(benchmark::State &state, const QString &table)
{
    const int rows = int(state.range(0));
    const QString path = ensureFixture(table, rows);
    db::Connection conn;
    conn.open(db::ConnectionString()
                  .add(QStringLiteral("provider"), QStringLiteral("SQLite"))
                  .add(QStringLiteral("Database Password"), Password)
                  .add(QStringLiteral("data source"), path)
                  .toString());
    double snapshotSeconds = 0, floorSeconds = 0, qtSeconds = 0;
    size_t snapshotBytes = 0, snapshotRss = 0, qtBytes = 0;
    for (auto _ : state) {
        floorSeconds += engineFloor(path, table);
        malloc_trim(0);
        const size_t before = residentBytes();
        QElapsedTimer t;
        t.start();
        db::Recordset rs;
        rs.open(QStringLiteral("select * from ") + table, conn);
        const double s = t.nsecsElapsed() / 1e9;
        snapshotSeconds += s;
        state.SetIterationTime(s);
        snapshotBytes = rs.snapshot()->memoryBytes();
        // Measured the way QSqlQueryModel's memory is, as a check on the count above.
        const size_t after = residentBytes();
        snapshotRss = std::max(snapshotRss, after > before ? after - before : 0);
        if (rs.recordCount() != rows)
            state.SkipWithError("wrong row count");
        size_t b = 0;
        qtSeconds += qtModel(path, table, b);
        qtBytes = std::max(qtBytes, b);
    }
    state.counters["x_floor"] = snapshotSeconds / floorSeconds;
    state.counters["x_qt_time"] = snapshotSeconds / qtSeconds;
    state.counters["B_per_row"] = double(snapshotBytes) / rows;
    state.counters["rss_B_per_row"] = double(snapshotRss) / rows;
    state.counters["qt_B_per_row"] = double(qtBytes) / rows;
    state.counters["x_qt_mem"] = qtBytes ? double(snapshotBytes) / double(qtBytes) : 0;
    state.counters["floor_s"] = floorSeconds / double(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(BM_Snapshot, tbyggz, QStringLiteral("tbyggz"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Args({10000})->Args({100000})->Args({1000000})->Iterations(3);
BENCHMARK_CAPTURE(BM_Snapshot, tbygjbxx, QStringLiteral("tbygjbxx"))
    ->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Args({10000})->Args({100000})->Iterations(3);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
