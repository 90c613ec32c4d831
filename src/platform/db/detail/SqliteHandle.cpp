/*
 * Opens and closes SQLite connections and runs plain SQL on them, passing each failed result code
 * to SqliteError::raise.
 */
#include "SqliteHandle.h"

#include "SqliteError.h"
#include <sqlite3.h>

namespace db::detail {

void SqliteCloser::operator()(sqlite3 *db) const noexcept
{
    // close_v2 defers the close until leftover statements are finalized.
    sqlite3_close_v2(db);
}

SqliteHandle openSqliteFile(const QString &path, bool readOnly)
{
    sqlite3 *raw = nullptr;
    // NOMUTEX drops the connection's own locking, so two threads must not use it at once.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    // Owned before the check: SQLite usually returns a handle even when opening fails, and it must
    // still be closed.
    SqliteHandle db(raw);
    if (rc != SQLITE_OK)
        SqliteError::raise(db.get(), rc);
    sqlite3_extended_result_codes(raw, 1);
    return db;
}

void sqliteExec(sqlite3 *db, const char *sql)
{
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        SqliteError::raise(db, rc);
}

} // namespace db::detail
