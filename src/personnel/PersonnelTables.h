#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace db {

// The personnel database's tables as both engines' schemas build them: the
// columns in the table's order and the column that carries a unique key.
// These are the five tables of layout version 1 and stay so: a later layout
// changes by a step of its own (SchemaSteps.cpp).
struct PersonnelTable {
    QString name;
    QStringList columns;
    QString key;
};
const QVector<PersonnelTable> &personnelTables();

// What a column holds, told by its name's prefix: f number, d date (dxjsj a
// date and time), i whole number, izp bytes, the rest text.
enum class ColumnKind { Text, Number, Integer, Date, DateTime, Bytes };
ColumnKind columnKind(const QString &column);

} // namespace db
