#pragma once

#include "DbError.h"

struct sqlite3;

namespace db {

// The one place where SQLite's result codes become DbError numbers and
// operator-readable descriptions.
class SqliteError {
public:
    // `extendedCode` from sqlite3_extended_errcode, `message` from sqlite3_errmsg.
    static DbError make(int extendedCode, const QString &message);
    // The failure `rc` of a call on `db` (which may be null).
    static DbError of(sqlite3 *db, int rc);
    [[noreturn]] static void raise(sqlite3 *db, int rc);
    // Throws unless `rc` is SQLITE_OK, SQLITE_ROW or SQLITE_DONE.
    static void check(sqlite3 *db, int rc);
    // True for the codes that say the file itself is broken.
    static bool damagesFile(int rc);
};

} // namespace db
