#pragma once

#include "Value.h"
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace db {

class Recordset;

// A column of the recordset's current row. A light handle: valid while its
// recordset lives; every call reads the row that is current at the time.
class Field {
public:
    QString name() const;
    FieldType type() const;

    // The current row's value: Null for an empty column; dates as QDate/QDateTime,
    // numbers as double or qlonglong, text as QString, bytes as QByteArray.
    // Throws DbError (NoCurrentRow) at BOF or EOF.
    QVariant value() const;
    // Stages a new value for the current row; Recordset::update() writes it.
    void setValue(const QVariant &value);

    // Size in bytes of the current value (0 for Null). Throws at BOF/EOF.
    qint64 actualSize() const;
    // The next `size` bytes of a long binary value, in order from the start
    // (restarted when the row changes); fewer at the end, empty when done.
    QByteArray getChunk(qint64 size);
    // The first append after the row changed replaces the value, later ones add.
    void appendChunk(const QByteArray &bytes);

private:
    friend class Recordset;
    Field(Recordset *rs, int column) : m_rs(rs), m_column(column) {}
    Recordset *m_rs;
    int m_column;
};

} // namespace db
