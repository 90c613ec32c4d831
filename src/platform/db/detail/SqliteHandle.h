#pragma once

#include <QString>
#include <memory>

struct sqlite3;

namespace db::detail {

struct SqliteCloser {
    void operator()(sqlite3 *db) const noexcept;
};
// An open sqlite3 connection, closed by its owner.
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;

// Opens an existing file (never creates one). Throws DbError.
SqliteHandle openSqliteFile(const QString &path, bool readOnly = false);
// Runs statements without parameters. Throws DbError.
void sqliteExec(sqlite3 *db, const char *sql);

} // namespace db::detail
