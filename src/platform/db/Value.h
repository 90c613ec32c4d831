#pragma once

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

} // namespace db
