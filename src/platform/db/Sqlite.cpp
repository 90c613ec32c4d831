/*
 * Opens and closes SQLite handles, runs parameterless statements on them, scopes a write
 * transaction and copies whole databases. Result codes go through SqliteError and are thrown,
 * except in the backup, which returns its code, and in the closing and rollback paths, which
 * ignore theirs.
 */
#include "Sqlite.h"

#include "SqliteError.h"
#include "SqliteStatement.h"
#include <sqlite3.h>

namespace db {

void SqliteCloser::operator()(sqlite3 *db) const noexcept
{
    // close_v2 defers the close until leftover statements are finalized.
    sqlite3_close_v2(db);
}

SqliteHandle openSqliteFile(const QString &path, bool readOnly, int busyTimeoutMs)
{
    sqlite3 *raw = nullptr;
    // Without SQLITE_OPEN_CREATE a missing file is an error. NOMUTEX drops the engine's own
    // locking, so two threads must not use one handle at the same time.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    // Owned before the check, because a failed open usually still yields a handle that has to be
    // closed.
    SqliteHandle db(raw);
    SqliteError::check(db.get(), rc);
    sqlite3_extended_result_codes(raw, 1);
    if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(raw, busyTimeoutMs);
    return db;
}

QString programCachePragma()
{
    // A negative cache_size counts KiB rather than pages: 64 * 1024 gives -65536.
    return QStringLiteral("PRAGMA cache_size=-%1").arg(ProgramCacheKiB);
}

SqliteHandle openSqliteMemory()
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteHandle db(raw);
    SqliteError::check(db.get(), rc);
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

void sqliteExec(sqlite3 *db, const char *sql)
{
    SqliteError::check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

void sqliteExec(sqlite3 *db, const QString &sql)
{
    sqliteExec(db, sql.toUtf8().constData());
}

QStringList sqliteFirstColumn(sqlite3 *db, const QString &sql)
{
    SqliteStatement st(db, sql);
    QStringList values;
    while (st.step())
        values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), 0)));
    return values;
}

QString quoteIdentifier(const QString &name)
{
    // For example, a"b becomes "a""b".
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

SqliteTransaction::SqliteTransaction(sqlite3 *db) : m_db(db)
{
    // IMMEDIATE takes the write lock now, so a competing writer shows up here and not at the first
    // write.
    sqliteExec(m_db, "BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction()
{
    // A commit that threw left m_done false, so it is rolled back here. The result is ignored, as
    // a destructor must not throw.
    if (!m_done)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit()
{
    sqliteExec(m_db, "COMMIT");
    m_done = true;
}

int sqliteBackup(sqlite3 *to, sqlite3 *from)
{
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        return sqlite3_extended_errcode(to);
    // One step copies every page under one read transaction.
    int rc = SQLITE_OK;
    // Only a busy or locked source is tried again: 250 rounds of 20 ms make about 5 seconds of
    // sleep.
    for (int waits = 0; waits < 250; ++waits) {
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        sqlite3_sleep(20);
    }
    sqlite3_backup_finish(b);
    return rc;
}

} // namespace db
