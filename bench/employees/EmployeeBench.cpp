// The employee window: ShowPhoto of a 50 KB and a 5 MB JPEG beside a raw blob
// read plus QImage::loadFromData of the same bytes, and the window's load over
// 10k and 100k employees of whom every tenth has a photo, beside the raw
// sqlite3 C API reading the same rows and decoding the first row's photo.
// Columns: ours (manual time), raw_ms, ratio = ours / raw; the load also
// prints the resident memory it added, for photos of two sizes.
#include "Connection.h"
#include "DeploymentSettings.h"
#include "ImageModal.h"
#include "PersonnelSchema.h"
#include "ProgramFolder.h"
#include "RecordController.h"
#include "Recordset.h"
#include "WindowBench.h"
#include "FlatRead.h"
#include "tbYgjbxx.h"
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const QString Password = QStringLiteral("bench");

using windowbench::timed;

// A JPEG of about `bytes` bytes: noise over a gradient, so that it neither
// compresses away nor decodes faster than a photo of its size would.
QByteArray jpegOf(qint64 bytes)
{
    int side = 256;
    QByteArray out;
    for (int attempt = 0; attempt < 6; ++attempt) {
        QImage image(side, side, QImage::Format_RGB32);
        QRandomGenerator random(side);
        for (int y = 0; y < side; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < side; ++x) {
                const int noise = int(random.bounded(64));
                line[x] = qRgb((x * 255 / side + noise) & 255, (y * 255 / side + noise) & 255, (noise * 3) & 255);
            }
        }
        out.clear();
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        const double ratio = double(bytes) / double(out.size());
        if (ratio > 0.95 && ratio < 1.05)
            break;
        side = std::max(16, int(side * std::sqrt(ratio)));
    }
    return out;
}

// One database per shape, built once per run in one transaction.
class Fixtures {
public:
    static Fixtures &instance()
    {
        static Fixtures f;
        return f;
    }
    // `rows` employees; every tenth, the first among them, has a photo of
    // `photoBytes` bytes (none when 0).
    QString use(int rows, qint64 photoBytes)
    {
        QString &path = m_paths[{rows, photoBytes}];
        if (path.isEmpty()) {
            const QString folder = m_root.path() + QStringLiteral("/%1-%2").arg(rows).arg(photoBytes);
            QDir().mkpath(folder);
            path = folder + QStringLiteral("/vemo.mdb");
            db::createPersonnelDatabase(path, Password);
            fill(path, rows, photoBytes ? jpegOf(photoBytes) : QByteArray());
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
    static void fill(const QString &path, int rows, const QByteArray &photo)
    {
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "insert into tbygjbxx values (?,?,'男','1970-05-02','人事部','北京','本科','会计',"
                               "'1992-07-01','1995-03-01','1995-03-01','1998-01-01','会计师','1990-07-01',?,"
                               "'干部','科员','财政局',?,?)", -1, &st, nullptr);
        for (int i = 0; i < rows; ++i) {
            const std::string number = std::to_string(100000 + i);
            const std::string name = "员工" + std::to_string(i);
            const std::string remark = "第一行\n第二行 " + number;
            sqlite3_bind_text(st, 1, number.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, number.c_str(), -1, SQLITE_TRANSIENT);
            if (i % 10 == 0 && !photo.isEmpty())
                sqlite3_bind_blob(st, 4, photo.constData(), int(photo.size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(st, 4);
            sqlite3_bind_text(st, 5, remark.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QTemporaryDir m_root;
    std::map<std::pair<int, qint64>, QString> m_paths;
};

// The raw engine's side, reading as the data layer does: typed columns, the
// photo's size only, and the bytes of one photo when it is shown.
class RawDb {
public:
    explicit RawDb(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_db, 5000);
    }
    ~RawDb() { sqlite3_close_v2(m_db); }

    size_t readAll(size_t expectedRows)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, "select rowid,cbh,vcxm,cxb,dcsrq,vcszbm,vcjg,vcxl,vczy,dcjgzsj,djrdwsj,dqxsj,ddrbmsj,"
                                 "vczc,drdsj,cdh,vcysf,vcyzw,vcygzdw,length(izp),vcbz from tbygjbxx",
                           -1, &st, nullptr);
        bench::FlatColumns columns;
        bench::readFlat(st, expectedRows, 200, columns);
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(columns.cells.data());
        return columns.rows;
    }
    QByteArray photo(sqlite3_int64 rowid)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, "select izp from tbygjbxx where rowid=?", -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, rowid);
        QByteArray bytes;
        if (sqlite3_step(st) == SQLITE_ROW)
            bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
        sqlite3_finalize(st);
        return bytes;
    }

private:
    sqlite3 *m_db = nullptr;
};

void BM_ShowPhoto(benchmark::State &state)
{
    const QString path = Fixtures::instance().use(1, state.range(0));
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    db::Recordset rs;
    rs.open(QStringLiteral("select * from tbygjbxx"), connection);
    QLabel picture;
    picture.resize(81, 81);
    RawDb rawDb(path);
    double ours = 0, raw = 0;
    for (auto _ : state) {
        const double t = timed([&] { ImageModal::ShowPhoto(picture, rs); });
        raw += timed([&] {
            QImage image;
            image.loadFromData(rawDb.photo(1));
            benchmark::DoNotOptimize(image.constBits());
        });
        state.SetIterationTime(t);
        ours += t;
    }
    windowbench::finish(state, "show_photo", int(state.range(0)), ours, raw);
    if (picture.pixmap().isNull())
        bench::fail(state, "no picture shown");
}

void BM_WindowLoad(benchmark::State &state)
{
    const int rows = int(state.range(0));
    const QString path = Fixtures::instance().use(rows, state.range(1));
    tbYgjbxx().show(); // the database password gate is checked once per process
    double ours = 0, raw = 0;
    size_t resident = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const size_t before = bench::residentBytes();
        std::unique_ptr<tbYgjbxx> window;
        const double t = timed([&] {
            window = std::make_unique<tbYgjbxx>();
            window->show();
        });
        resident = std::max(resident, bench::residentBytes() - std::min(before, bench::residentBytes()));
        state.SetIterationTime(t);
        ours += t;
        window.reset();
        raw += timed([&] {
            RawDb rawDb(path);
            if (rawDb.readAll(size_t(rows)) != size_t(rows))
                bench::fail(state, "the raw read did not read every row");
            QImage image;
            image.loadFromData(rawDb.photo(1));
            benchmark::DoNotOptimize(image.constBits());
        });
    }
    windowbench::finish(state, "employee_window_load", rows, ours, raw);
    state.counters["resident_MB"] = double(resident) / (1024.0 * 1024.0);
    state.counters["resident_B_per_row"] = double(resident) / rows;
}

BENCHMARK(BM_ShowPhoto)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Arg(50 * 1000)->Arg(5 * 1000 * 1000)->Iterations(40);
// Photos of 50 KB, and of 5 KB to show that the memory does not follow their bytes.
BENCHMARK(BM_WindowLoad)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Args({10000, 50 * 1000})->Args({100000, 50 * 1000})->Args({100000, 5 * 1000})->Iterations(4);

} // namespace

int main(int argc, char **argv)
{
    return windowbench::run(argc, argv);
}
