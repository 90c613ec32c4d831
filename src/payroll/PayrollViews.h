#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace payroll {

// What the payroll window's grid can show, each as one query over tbgzff
// (or tbyggz for the salaries not yet closed) with the grid's captions.
enum class View {
    Month,            // the rows of one closed month
    Employee,         // every month one employee was paid
    YearByEmployee,   // a year: per employee and component, the twelve months and the total
    YearByDepartment, // the same per department
    Current,          // the salary table as it stands, not closed (未结算)
};

struct ViewQuery {
    QString sql;
    QVariantList parameters;
    QStringList captions; // by column, from the first
};

// `key` is the month ("YYYY-MM"), the employee's name or the year ("YYYY");
// unused for Current.
ViewQuery viewQuery(View view, const QString &key);

// Whether the rows of a view are payslips (one per employee and month).
inline bool showsPayslips(View view)
{
    return view == View::Month || view == View::Employee || view == View::Current;
}

// The closed months, newest first: cyf, the rows, who closed it and when.
QString closedMonthsSql();

} // namespace payroll
