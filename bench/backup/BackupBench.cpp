// The backup of a personnel database of 100k employees, a tenth of them with
// a 50 KB photo, beside the same copy made with the raw sqlite3 backup API,
// `cp` of the file and the sqlite3 program's ".backup", all in the same run;
// and the start-up to the sign-in window with and without a due backup.
// Columns: *_ms per run, ratio_* = ours / other.

#include "Backup.h"
#include "BackupAtStart.h"

#include "DeploymentSettings.h"
#include "MsgBox.h"
#include "PasswordHash.h"
#include "PersonnelSchema.h"
#include "ProgramEnd.h"
#include "ProgramFolder.h"
#include "ShowWindow.h"
#include "frmTlct.h"
#include "modStart.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>

namespace {

using Clock = std::chrono::steady_clock;
const QString Password = QStringLiteral("bench");
constexpr int Employees = 100000;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// One test serves all the raw calls: SQLITE_OK comes from open, exec and prepare, SQLITE_DONE from
// a finished step, SQLITE_ROW from a step that has a row. Pass the connection the call was made
// on, because the message is read from it.
void check(int rc, sqlite3 *db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
}

// The program folder of the run: the database is kept between runs.
QString folder()
{
    return QDir::tempPath() + QStringLiteral("/perlona-bench-backup-%1").arg(Employees);
}

QString database()
{
    return folder() + QStringLiteral("/vemo.mdb");
}

// The database is built under a partial name and renamed last. The existence test is the only sign
// of a finished file, so a run broken off halfway leaves partial.mdb to be rebuilt, not a
// half-filled vemo.mdb. After a change to the rows below, the kept folder must be deleted by hand
// or the old file stays in use.
void ensureDatabase()
{
    QDir().mkpath(folder());
    if (QFileInfo::exists(database()))
        return;
    const QString partial = folder() + QStringLiteral("/partial.mdb");
    // An old log must not lie beside a new file of the same name, so the side files go too.
    for (const char *side : {"", "-wal", "-shm"})
        QFile::remove(partial + QLatin1String(side));
    db::createPersonnelDatabase(partial, Password);
    sqlite3 *raw = nullptr;
    check(sqlite3_open(QFile::encodeName(partial).constData(), &raw), raw);
    // One transaction for all the inserts; otherwise each row would be a commit with its own
    // flush.
    check(sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr), raw);
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(raw, "insert into tbygjbxx (cbh, vcxm, cxb, dcsrq, vcszbm, vcxl, izp, vcbz)"
                                  " values (?, ?, '男', '1980-05-01', '人事处', '本科', ?, '备注')",
                             -1, &st, nullptr), raw);
    // The photo outlives the statement, so it is bound without a copy; key and name end with each
    // pass and are copied. With every tenth row holding it, 10,000 photos of 50,000 bytes make
    // about 500 MB.
    const QByteArray photo(50 * 1000, 'p');
    for (int i = 0; i < Employees; ++i) {
        const QByteArray key = QByteArray::number(100000 + i);
        const QByteArray name = QStringLiteral("员工%1").arg(i).toUtf8();
        sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        if (i % 10 == 0)
            sqlite3_bind_blob(st, 3, photo.constData(), int(photo.size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(st, 3);
        check(sqlite3_step(st), raw);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    check(sqlite3_exec(raw, "insert into tbdlxx (vcyhm, vcmm) values ('admin', 'x'); COMMIT", nullptr, nullptr, nullptr), raw);
    // This comes after the commit, since a checkpoint cannot run inside a transaction. It moves
    // the log into the main file, which is all that the rename below and `cp` take along.
    check(sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), raw);
    sqlite3_close(raw);
    QFile::rename(partial, database());
}

// Deletes the earlier copy as well as naming it, so each side writes to a path with no file.
QString target(const char *name)
{
    const QString path = folder() + QStringLiteral("/copy-%1.mdb").arg(QLatin1String(name));
    QFile::remove(path);
    return path;
}

void rawBackup(const QString &from, const QString &to)
{
    sqlite3 *src = nullptr;
    sqlite3 *dst = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(from).constData(), &src, SQLITE_OPEN_READWRITE, nullptr), src);
    check(sqlite3_open(QFile::encodeName(to).constData(), &dst), dst);
    sqlite3_backup *b = sqlite3_backup_init(dst, "main", src, "main");
    // -1 copies all the pages in one step, which then returns SQLITE_DONE; finishing the backup
    // must come before either connection is closed.
    check(sqlite3_backup_step(b, -1), dst);
    check(sqlite3_backup_finish(b), dst);
    sqlite3_close(dst);
    sqlite3_close(src);
}

double integrityCheck(const QString &path)
{
    const auto t0 = Clock::now();
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    check(sqlite3_exec(db, "PRAGMA integrity_check", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    return seconds(t0);
}

// Any exit code but 0 aborts, and so does a program that cannot start. The time includes starting
// the process.
double run(const QString &program, const QStringList &arguments)
{
    const auto t0 = Clock::now();
    if (QProcess::execute(program, arguments) != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
        std::abort();
    }
    return seconds(t0);
}

// Only our copy sets the benchmark's time; the other three are summed and shown as counters. The
// integrity check is timed on the raw copy, so that its cost can be taken off ours in
// ratio_cli_copy_only.
void BM_Backup(benchmark::State &state)
{
    ensureDatabase();
    double ours = 0, raw = 0, cp = 0, cli = 0, checking = 0;
    for (auto _ : state) {
        const QString oursPath = target("ours");
        auto t0 = Clock::now();
        const backup::CopyResult copy = backup::Backup::copyTo(database(), oursPath);
        const double t = seconds(t0);
        if (!copy.good)
            std::abort();
        ours += t;
        state.SetIterationTime(t);

        const QString rawPath = target("raw");
        t0 = Clock::now();
        rawBackup(database(), rawPath);
        raw += seconds(t0);
        checking += integrityCheck(rawPath);

        // target() is evaluated before run() starts its clock, so deleting the old copy is not
        // timed.
        cp += run(QStringLiteral("cp"), {database(), target("cp")});
        const QString cliPath = target("cli");
        cli += run(QStringLiteral("sqlite3"), {database(), QStringLiteral(".backup '%1'").arg(cliPath)});
    }
    // The counters are means over the iterations: 6 s in 3 iterations gives 2000 ms. The ratios
    // divide the sums, as the count cancels out.
    const double n = double(state.iterations());
    state.counters["size_mb"] = double(QFileInfo(database()).size()) / 1e6;
    state.counters["ours_ms"] = ours * 1000.0 / n;
    state.counters["raw_ms"] = raw * 1000.0 / n;
    state.counters["check_ms"] = checking * 1000.0 / n;
    state.counters["cp_ms"] = cp * 1000.0 / n;
    state.counters["cli_ms"] = cli * 1000.0 / n;
    state.counters["ratio_cli"] = ours / cli;
    state.counters["ratio_raw"] = ours / raw;
    state.counters["ratio_cp"] = ours / cp;
    // The copy alone, without the integrity check that the others do not make.
    state.counters["ratio_cli_copy_only"] = (ours - checking) / cli;
    for (const char *name : {"ours", "raw", "cp", "cli"})
        QFile::remove(target(name));
}

// The sign-in window needs the real login control over a data source on the
// same file, as Perlona has it.
void prepareStartUp()
{
    ensureDatabase();
    const QString config = folder() + QStringLiteral("/config");
    QDir().mkpath(config);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    const QString ini = folder() + QStringLiteral("/odbc.ini");
    QFile file(ini);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The section name must be the data source name given to DeploymentSettings::write below.
    file.write(QStringLiteral("[vemo]\nDriver=SQLite3\nDatabase=%1\n").arg(database()).toUtf8());
    file.close();
    qputenv("ODBCINI", QFile::encodeName(ini));
    config::setProgramFolder(folder());
    config::DeploymentSettings::setConfigFolder(config);
    config::DeploymentSettings::write(Password, QStringLiteral("vemo"), QString(), QString());
    QLibrary library(QStringLiteral(PERLONA_BUILD_BIN_DIR "/libvemoTlct.so"));
    // resolve() loads the library and gives null if that fails, hence the test before the call.
    // The library stays loaded when `library` goes out of scope.
    auto registerServer = reinterpret_cast<int (*)()>(library.resolve("DllRegisterServer"));
    if (!registerServer || registerServer() != 0) {
        std::fprintf(stderr, "cannot register the login control: %s\n", qPrintable(library.errorString()));
        std::abort();
    }
    // Closing the sign-in window ends the program, as Cancel does; here it only closes.
    shell::setProgramEnder([](int) {});
    // Answers each message with OK and prints it, so no box waits for a click.
    forms::setMsgBoxHandler([](const forms::MsgCall &call) {
        std::fprintf(stderr, "message: %s\n", qPrintable(call.text));
        return forms::Answer::OK;
    });
}

void closeWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
    // processEvents alone does not carry out deleteLater outside an event loop. Windows left from
    // one start-up could otherwise satisfy the isWindowOpen test of the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Clears the copies folder, so that a backup is due, or puts an empty file named for the present
// moment there, so that none is. The time ends when the sign-in window is open; the copy itself is
// waited for afterwards.
double startUp(bool due)
{
    const QString copies = backup::Backup::folderFor(folder());
    QDir(copies).removeRecursively();
    if (!due) {
        QDir().mkpath(copies);
        QFile fresh(backup::Backup::newCopyPath(copies, QDateTime::currentDateTime()));
        fresh.open(QIODevice::WriteOnly);
    }
    const auto t0 = Clock::now();
    if (modStart::startUp(std::chrono::milliseconds(0)) != 0 || !forms::isWindowOpen<frmTlct>())
        std::abort();
    const double t = seconds(t0);
    // Read before the wait, which would leave nothing running to see. A start-up whose backup did
    // not match `due` aborts, as its time would count for the wrong case.
    const bool started = shell::backupRunning();
    shell::waitForBackup();
    if (started != due)
        std::abort();
    closeWindows();
    return t;
}

void BM_StartUpToSignIn(benchmark::State &state)
{
    prepareStartUp();
    double without = 0, with = 0;
    for (auto _ : state) {
        without += startUp(false);
        const double t = startUp(true);
        with += t;
        state.SetIterationTime(t);
    }
    const double n = double(state.iterations());
    state.counters["no_backup_ms"] = without * 1000.0 / n;
    state.counters["due_backup_ms"] = with * 1000.0 / n;
    state.counters["ratio"] = with / without;
    QDir(backup::Backup::folderFor(folder())).removeRecursively();
}

} // namespace

BENCHMARK(BM_Backup)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpToSignIn)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The platform is chosen when QApplication is constructed, so this must come first.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // closeWindows() closes everything between start-ups; that must not ask the application to
    // quit.
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
