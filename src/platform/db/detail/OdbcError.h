#pragma once

#include "DbError.h"

namespace db::detail {

// The one place where an ODBC driver's SQLSTATE becomes a DbError number and
// an operator-readable description. The driver's text is used only where it
// cannot echo row data: a refused row comes back from PostgreSQL with a
// DETAIL line that holds every value of the row, photo bytes included.
class OdbcError {
public:
    // `state` the first SQLSTATE, `message` the driver's text, `what` in
    // Chinese what failed.
    static DbError make(const QString &state, const QString &message, const QString &what);
    // The server went away; the next operation connects anew.
    static DbError connectionLost();
    // The driver's first line with its "ERROR:" tags taken off.
    static QString firstLine(const QString &message);
};

} // namespace db::detail
