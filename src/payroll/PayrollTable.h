#pragma once

#include "Dialect.h"
#include <QStringList>

namespace db { class Connection; }

namespace payroll {

// tbgzff (工资发放), what was paid: one row per month and employee name
// (a unique key), copied from tbyggz at the month's close.
//   cyf     the month paid, "YYYY-MM"
//   vcssbm  department, vcxm employee name
//   fdx ... fsds  the ten components, fsfgz net pay, exactly as in tbyggz
//   vcjsr   the operator who closed the month, djssj when (date and time)
class PayrollTable {
public:
    static QString name() { return QStringLiteral("tbgzff"); }
    // The columns in the table's order.
    static const QStringList &columns();
    // The statements that add the table to a personnel database of `engine`.
    static QStringList createStatements(db::Dialect::Engine engine);
    // Runs them on `connection`, in the caller's transaction if any. Throws DbError.
    static void create(db::Connection &connection);
};

} // namespace payroll
