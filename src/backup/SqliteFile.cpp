#include "SqliteFile.h"

#include "BackupError.h"

#include "detail/SqliteError.h"

#include <QFile>
#include <sqlite3.h>

namespace backup {

void SqliteCloser::operator()(sqlite3 *db) const noexcept
{
    sqlite3_close_v2(db);
}

namespace {

// The handle's code can be stale for some calls; rc's primary code decides.
int usedCode(sqlite3 *db, int rc)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    return (code & 0xff) == (rc & 0xff) ? code : rc;
}

} // namespace

QString engineProblem(sqlite3 *db, int rc)
{
    return db::detail::SqliteError::make(usedCode(db, rc), db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString())
        .description();
}

bool damagesFile(int rc)
{
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

void failWith(const QString &what, sqlite3 *db, int rc)
{
    throw BackupError(what + engineProblem(db, rc), damagesFile(rc));
}

Sqlite openFile(const QString &path, int flags, const QString &what)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Sqlite db(raw);
    if (rc != SQLITE_OK)
        failWith(what, db.get(), rc);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

} // namespace backup
