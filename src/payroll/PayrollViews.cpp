/*
 * Writes the SQL, parameters and captions for the payroll grid without running anything. The
 * payslip views share one column list and one caption list, which must stay in the same order; the
 * year views turn months into columns through a union of one select per item. The caller's key is
 * bound as a parameter and not joined into the SQL.
 */
#include "PayrollViews.h"

#include "NetPay.h"

namespace payroll {

namespace {


QStringList componentColumns()
{
    QStringList columns;
    for (const salary::Component &c : salary::components())
        columns << c.column;
    return columns;
}

QStringList componentCaptions()
{
    QStringList captions;
    for (const salary::Component &c : salary::components())
        captions << c.caption;
    return captions;
}

// The columns of a payslip row: month, department, name, the ten
// components, the additions and deductions summed, the net pay.
QString payslipColumns(const QString &month, const QString &netPay)
{
    // Both arguments are SQL expressions, not values: a column name for closed months, a quoted
    // mark and the net pay formula for the current table. Payslip finds its columns by these
    // aliases, so renaming one here would leave that amount empty on the slip.
    return QStringLiteral("%1 as cyf, vcssbm, vcxm, %2, %3 as fyfhj, %4 as fkkhj, %5 as fsfgz")
        .arg(month, componentColumns().join(QStringLiteral(", ")), salary::additionsSql(), salary::deductionsSql(),
             netPay);
}

QStringList payslipCaptions()
{
    return QStringList{QStringLiteral("月份"), QStringLiteral("所属部门"), QStringLiteral("员工姓名")}
           + componentCaptions()
           + QStringList{QStringLiteral("应发合计"), QStringLiteral("扣款合计"), QStringLiteral("实发工资")};
}

// Per group (an employee or a department) and item (a component or the net
// pay): the twelve months of a year and their total.
// An employee's department is the one of their latest month in the year.
ViewQuery yearQuery(const QString &year, bool perEmployee)
{
    const QString group = perEmployee ? QStringLiteral("vcxm") : QStringLiteral("vcssbm");
    const QStringList groupColumns = perEmployee ? QStringList{QStringLiteral("vcxm"), QStringLiteral("vcssbm")}
                                                 : QStringList{QStringLiteral("vcssbm")};
    const QStringList groupCaptions = perEmployee
                                          ? QStringList{QStringLiteral("员工姓名"), QStringLiteral("所属部门")}
                                          : QStringList{QStringLiteral("所属部门")};
    // Someone paid in one department in March and in another in June appears under the June one
    // for the whole year. The alias d keeps the inner table apart from the outer row it is matched
    // with. The subquery brings a ? of its own.
    const QString selected =
        perEmployee ? QStringLiteral("vcxm, (select d.vcssbm from tbgzff d where d.vcxm=tbgzff.vcxm"
                                     " and substr(d.cyf, 1, 4)=? order by d.cyf desc limit 1) as vcssbm")
                    : QStringLiteral("vcssbm");
    QStringList items = componentColumns() << QStringLiteral("fsfgz");
    QStringList captions = componentCaptions() << QStringLiteral("实发工资");
    QStringList parts;
    QVariantList parameters;
    // One select per item. Its position goes out as xh, which restores the item order after the
    // union.
    for (qsizetype i = 0; i < items.size(); ++i) {
        QStringList months;
        // For March and net pay this gives "sum(case when substr(cyf, 6, 2)='03' then fsfgz end)
        // as m03". With no else branch, a month without a row sums to Null and not to 0.
        for (int m = 1; m <= 12; ++m)
            months << QStringLiteral("sum(case when substr(cyf, 6, 2)='%1' then %2 end) as m%1")
                          .arg(m, 2, 10, QLatin1Char('0'))
                          .arg(items[i]);
        // The captions are the program's own texts, never input.
        parts << QStringLiteral("select %1, %2 as xh, '%3' as xm, %4, sum(%5) as hj from tbgzff"
                                " where substr(cyf, 1, 4)=? group by %6")
                     .arg(selected)
                     .arg(i)
                     .arg(captions[i], months.join(QStringLiteral(", ")), items[i], group);
        // The ? in the select list comes before the one in the where clause, so the year is bound
        // twice per item for employees. With ten components and the net pay that makes 22
        // parameters, against 11 for departments.
        if (perEmployee)
            parameters << year;
        parameters << year;
    }
    // The outer select leaves out xh, so the rows can be sorted by it without the grid showing it.
    QStringList outer = groupColumns;
    outer << QStringLiteral("xm");
    for (int m = 1; m <= 12; ++m)
        outer << QStringLiteral("m%1").arg(m, 2, 10, QLatin1Char('0'));
    outer << QStringLiteral("hj");
    ViewQuery q;
    q.sql = QStringLiteral("select %1 from (%2) t order by %3, xh")
                .arg(outer.join(QStringLiteral(", ")), parts.join(QStringLiteral(" union all ")), group);
    q.parameters = parameters;
    // Captions are matched to columns by position and must follow the order of `outer`: group,
    // item, twelve months, total.
    q.captions = groupCaptions;
    q.captions << QStringLiteral("项目");
    for (int m = 1; m <= 12; ++m)
        q.captions << QStringLiteral("%1月").arg(m);
    q.captions << QStringLiteral("合计");
    return q;
}

} // namespace

ViewQuery viewQuery(View view, const QString &key)
{
    // This arg() fills %1 and leaves %2 open; the cases below put their condition and sort order
    // there.
    const QString history = QStringLiteral("select %1, vcjsr, djssj from tbgzff where %2")
                                .arg(payslipColumns(QStringLiteral("cyf"), QStringLiteral("fsfgz")));
    const QStringList historyCaptions = payslipCaptions() << QStringLiteral("结算人") << QStringLiteral("结算时间");
    switch (view) {
    case View::Month:
        return {history.arg(QStringLiteral("cyf=? order by rowid")), {key}, historyCaptions};
    // Months sort correctly as text because "YYYY-MM" has a fixed width with the year first.
    case View::Employee:
        return {history.arg(QStringLiteral("vcxm=? order by cyf")), {key}, historyCaptions};
    case View::YearByEmployee:
        return yearQuery(key, true);
    case View::YearByDepartment:
        return yearQuery(key, false);
    case View::Current:
        break;
    }
    // The current table has no month, operator or closing time, so a mark stands in for cyf and
    // the last two captions are absent. Net pay is worked out by the formula in the query, not
    // read from the stored column.
    return {QStringLiteral("select %1 from tbyggz order by rowid")
                .arg(payslipColumns(QStringLiteral("'未结算'"), salary::netPayFormula())),
            {}, payslipCaptions()};
}

QString closedMonthsSql()
{
    // close() gives a month's rows the same operator and time, so max() merely picks that value
    // out of the group.
    return QStringLiteral("select cyf, count(*) as irs, max(vcjsr) as vcjsr, max(djssj) as djssj from tbgzff"
                          " group by cyf order by cyf desc");
}

} // namespace payroll
