#pragma once

#include <QtGlobal>

namespace db {

// The type a column has in the program, taken from its declared type.
enum class FieldType {
    Text,     // TEXT, CHAR, VARCHAR ...
    Number,   // REAL, FLOAT, DOUBLE, NUMERIC: QVariant double
    Integer,  // INTEGER, INT: QVariant qlonglong
    Date,     // DATE: QVariant QDate
    DateTime, // DATETIME, TIMESTAMP: QVariant QDateTime
    Binary,   // BLOB: QVariant QByteArray, kept out of the snapshot
};

// A cell as a snapshot holds it, for a pass over a whole column without a
// QVariant per cell (a sort, a find's index). Other: a value stored with
// another type than its column's, one written back since the read, or a long
// binary value; it is read with Recordset::valueAt.
struct CellView {
    enum Kind : quint8 { Null, Real, Integer, Day, Seconds, Text, Other };
    Kind kind = Null;
    double real = 0;             // Real
    qint64 integer = 0;          // Integer; Day: Julian day; Seconds: from Julian day 0, wall clock
    const char *utf8 = nullptr;  // Text, valid while the rows stand
    qsizetype size = 0;
};

} // namespace db
