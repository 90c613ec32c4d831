#pragma once

#include "DbError.h"

struct sqlite3;

namespace db::detail {

// The one place where SQLite's result codes become DbError numbers and
// operator-readable descriptions.
class SqliteError {
public:
    // `extendedCode` from sqlite3_extended_errcode, `message` from sqlite3_errmsg.
    static DbError make(int extendedCode, const QString &message);
    [[noreturn]] static void raise(sqlite3 *db, int rc);
};

} // namespace db::detail
