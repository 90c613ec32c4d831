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

// tbgzff (工资发放), what was paid, added by layout version 2: one row per
// month and employee name (a unique key over both, no single key column).
//   cyf     the month paid, "YYYY-MM"
//   vcssbm  department, vcxm employee name
//   fdx ... fsds  the ten salary components, fsfgz net pay, as tbyggz held them
//   vcjsr   the operator who closed the month, djssj when (date and time)
const PersonnelTable &payrollHistoryTable();

// tbxjjl (销假记录), the leave history, added by layout version 3: one row
// per attendance row a leave cancellation stamped, no key.
//   vcssbm  department, vcxm employee name, as the attendance row held them
//   dqjsj   the leave date, dxjsj the cancellation (date and time)
//   iqjts   the days counted (Null without a leave date)
const PersonnelTable &leaveHistoryTable();

// What a column holds, told by its name's prefix: f number, d date (dxjsj and
// djssj a date and time), i whole number, izp bytes, the rest text.
enum class ColumnKind { Text, Number, Integer, Date, DateTime, Bytes };
ColumnKind columnKind(const QString &column);

} // namespace db
