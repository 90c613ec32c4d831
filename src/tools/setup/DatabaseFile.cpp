#include "DatabaseFile.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <memory>

namespace setup {

namespace {

const char *const sideFiles[] = {"-wal", "-shm", "-journal"};

struct SqliteCloser {
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};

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
    bool sideContent = false;
    for (const char *suffix : sideFiles)
        sideContent = sideContent || hasContent(path + QLatin1String(suffix));
    if (info.size() == 0 && !sideContent)
        return true;
    const std::optional<QStringList> names = tables(path);
    return names && names->isEmpty();
}

std::optional<QStringList> DatabaseFile::tables(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    sqlite3 *raw = nullptr;
    // Read-write but never created: a database in WAL mode cannot be read otherwise.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    std::unique_ptr<sqlite3, SqliteCloser> db(raw);
    if (rc != SQLITE_OK)
        return std::nullopt;
    // Closing must not write the log into the file either.
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_stmt *rawStatement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "select name from sqlite_master where type = 'table'", -1, &rawStatement,
                           nullptr) != SQLITE_OK)
        return std::nullopt;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(rawStatement, sqlite3_finalize);
    QStringList names;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0)));
    if (step != SQLITE_DONE)
        return std::nullopt;
    return names;
}

void DatabaseFile::remove(const QString &path)
{
    QFile::remove(path);
    for (const char *suffix : sideFiles)
        QFile::remove(path + QLatin1String(suffix));
}

} // namespace setup
