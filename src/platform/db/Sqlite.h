#pragma once

#include <QString>
#include <QStringList>
#include <memory>

struct sqlite3;

namespace db {

// The one low-level SQLite layer of the program: the handle, the statement
// (SqliteStatement.h), a transaction, the online backup and the quoting of
// names. Every failure becomes a DbError through SqliteError (SqliteError.h).

struct SqliteCloser {
    void operator()(sqlite3 *db) const noexcept;
};
// An open sqlite3 connection, closed by its owner.
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens an existing file (never creates one) with extended result codes;
// `busyTimeoutMs` waits out another connection's write lock. Throws DbError.
SqliteHandle openSqliteFile(const QString &path, bool readOnly = false, int busyTimeoutMs = 0);
// The page cache of the program's one handle to its file, in KiB: the
// payroll history's report index takes a month's rows at pages spread over
// the file, which the engine's default 2 MB cannot hold at 100k employees.
constexpr int ProgramCacheKiB = 64 * 1024;
// "PRAGMA cache_size=..." for ProgramCacheKiB.
QString programCachePragma();
// A private database in memory.
SqliteHandle openSqliteMemory();
// Runs statements without parameters. Throws DbError.
void sqliteExec(sqlite3 *db, const char *sql);
void sqliteExec(sqlite3 *db, const QString &sql);
// The first column of every row of a statement without parameters, as text.
// Throws DbError.
QStringList sqliteFirstColumn(sqlite3 *db, const QString &sql);

// Makes the row tap's SQL function (RowTap.h) known to the handle.
void installRowTap(sqlite3 *db);
// The type under which a statement binds a RowTap (sqlite3_bind_pointer).
extern const char *const RowTapPointerType;

// "name" with inner quotes doubled: a table or column name in a statement.
QString quoteIdentifier(const QString &name);

// A write transaction (BEGIN IMMEDIATE) that rolls back when it goes
// uncommitted. Throws DbError.
class SqliteTransaction {
public:
    explicit SqliteTransaction(sqlite3 *db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;
    void commit();

private:
    sqlite3 *m_db;
    bool m_done = false;
};

// Copies every page of `from` into `to` with the engine's online backup in
// one step, a consistent moment while writers on other connections go on;
// waits out a busy source for a few seconds. Returns SQLITE_DONE or the
// failing result code (SqliteError names it).
int sqliteBackup(sqlite3 *to, sqlite3 *from);

} // namespace db
