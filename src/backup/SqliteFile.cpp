#include "SqliteFile.h"

#include "BackupError.h"

#include "DbError.h"
#include "SqliteError.h"

#include <sqlite3.h>

namespace backup {

void failWith(const QString &what, sqlite3 *db, int rc)
{
    throw BackupError(what + db::SqliteError::of(db, rc).description(), db::SqliteError::damagesFile(rc));
}

Sqlite openFile(const QString &path, int flags, const QString &what)
{
    try {
        return db::openSqliteFile(path, (flags & SQLITE_OPEN_READONLY) != 0, 5000);
    } catch (const db::DbError &e) {
        throw BackupError(what + e.description());
    }
}

} // namespace backup
