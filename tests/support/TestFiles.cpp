/*
 * Reads, writes and damages files on disk and runs programs for the tests. The functions share no
 * state. The two database helpers each open an SQLite connection of their own, and corruptRootPage
 * closes its connection before it rewrites the raw bytes through contents and writeFile.
 */
#include "TestFiles.h"

#include <sqlite3.h>

#include "PersonnelTables.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace testsupport {

mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // The mask drops the file type bits: 0100600, a regular file, gives 0600.
    return st.st_mode & 0777;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // ASSERT_TRUE returns from this function alone, so the caller goes on after a failed open.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

ProgramRun runProgram(const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProgram(program);
    p.setArguments(arguments);
    p.setStandardInputFile(QProcess::nullDevice()); // not a terminal: no prompt
    p.start();
    ProgramRun r;
    // A program that cannot start or runs too long leaves r at its defaults, and the destructor of
    // p kills it if it still runs.
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    // Qt's own notes about the session (no runtime folder) are not the program's words.
    QStringList lines = QString::fromLocal8Bit(p.readAllStandardError()).split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) { return line.startsWith(QLatin1String("QStandardPaths: ")); });
    r.err = lines.join(QLatin1Char('\n'));
    return r;
}

void corruptRootPage(const QString &database, const char *table)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
    // A page left in the write-ahead log would be read in place of the damaged one in the main
    // file.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "select rootpage, (select page_size from pragma_page_size) from sqlite_master where name=?",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Pages count from 1: root page 5 with pages of 4096 bytes starts at 16384, and the + 1 skips
    // the type byte, giving 16385.
    const qint64 at = (sqlite3_column_int64(st, 0) - 1) * sqlite3_column_int64(st, 1) + 1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    QByteArray bytes = contents(database);
    ASSERT_GT(bytes.size(), at + 60);
    bytes.replace(at, 60, QByteArray(60, '\xff'));
    writeFile(database, bytes);
}

void makeFileBeforeVersions(const QString &database)
{
    sqlite3 *db = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file fails here instead of becoming a new, empty
    // database.
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    QStringList kept{QStringLiteral("perlona_gate")};
    for (const db::PersonnelTable &t : db::personnelTables())
        kept << t.name;
    // Names are gathered first and the statement finalized, because SQLite refuses DROP TABLE
    // while a SELECT on the same connection is unfinished.
    QStringList later;
    sqlite3_stmt *st = nullptr;
    // SQLite's internal tables, such as sqlite_sequence, are left out because they cannot be
    // dropped.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        if (!kept.contains(name))
            later << name;
    }
    sqlite3_finalize(st);
    for (const QString &table : later)
        EXPECT_EQ(sqlite3_exec(db, QStringLiteral("DROP TABLE \"%1\"").arg(table).toUtf8().constData(), nullptr,
                               nullptr, nullptr),
                  SQLITE_OK)
            << table.toStdString();
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

} // namespace testsupport
