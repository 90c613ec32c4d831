/*
 * Tells a database file without tables from one that holds data, and deletes a database with its
 * side files. holdsNoTables() settles the 0-byte case from file sizes and leaves the rest to
 * tables(), which asks SQLite itself.
 */
#include "DatabaseFile.h"

#include <QFile>
#include <QFileInfo>

#include "DbError.h"
#include "Sqlite.h"

#include <sqlite3.h>

namespace setup {

namespace {

const char *const sideFiles[] = {"-wal", "-shm", "-journal"};

bool hasContent(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.size() > 0;
}

} // namespace

bool DatabaseFile::holdsNoTables(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // A 0-byte main file can still have its tables in the -wal file, so the shortcut below also
    // needs side files without content.
    bool sideContent = false;
    for (const char *suffix : sideFiles)
        sideContent = sideContent || hasContent(path + QLatin1String(suffix));
    if (info.size() == 0 && !sideContent)
        return true;
    // No value means unreadable rather than empty, and gives false here.
    const std::optional<QStringList> names = tables(path);
    return names && names->isEmpty();
}

std::optional<QStringList> DatabaseFile::tables(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    try {
        // Read-write but never created: a database in WAL mode cannot be read otherwise.
        const db::SqliteHandle db = db::openSqliteFile(path);
        // Closing must not write the log into the file either.
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        return db::sqliteFirstColumn(db.get(), QStringLiteral("select name from sqlite_master where type = 'table'"));
    } catch (const db::DbError &) {
        return std::nullopt;
    }
}

void DatabaseFile::remove(const QString &path)
{
    QFile::remove(path);
    // A -wal or -journal left behind could be applied to a new database made under the same name.
    for (const char *suffix : sideFiles)
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace setup
