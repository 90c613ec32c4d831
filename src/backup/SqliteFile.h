#pragma once

#include "Sqlite.h"

#include <QString>

struct sqlite3;

namespace backup {

// The backup's own connections, on the program's low-level SQLite layer;
// their failures become BackupError.
using Sqlite = db::SqliteHandle;

// Throws BackupError: `what` followed by the engine's failure `rc` on `db`
// as the operator reads it, marked as damage when it says the file is broken.
[[noreturn]] void failWith(const QString &what, sqlite3 *db, int rc);

// Opens an existing file (never creates one), read-only when `flags` holds
// SQLITE_OPEN_READONLY, with a busy timeout. Throws BackupError starting with `what`.
Sqlite openFile(const QString &path, int flags, const QString &what = {});

} // namespace backup
