/*
 * Opens its own SQLite connection and leaves an exclusive transaction open on it; closing the
 * connection rolls that back and frees the lock.
 */
#include "WriteLock.h"

#include <sqlite3.h>
#include <stdexcept>

namespace testsupport {

WriteLock::WriteLock(const QString &path)
{
    if (sqlite3_open(path.toUtf8().constData(), &m_db) != SQLITE_OK ||
        sqlite3_exec(m_db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot take the write lock");
}

WriteLock::~WriteLock()
{
    sqlite3_close_v2(m_db);
}

} // namespace testsupport
