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
    // `message` with the value of every PWD= or password= key replaced by
    // "***": a password stands nowhere else in a driver's text, and masking
    // it inside other words would spell it out.
    static QString masked(const QString &message);
};

} // namespace db::detail
