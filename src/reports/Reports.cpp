/*
 * Builds one SQL statement per report and runs it. query picks the statement for a report and
 * fills in its bound values, run passes both to a Command, and reportList describes each report to
 * the window and the chart. Placeholders are matched by position, so helpers that append to the
 * parameter vector must be called in the order in which their pieces stand in the statement. The
 * columns selected must likewise keep the order of the captions in reportList, because results are
 * read by column number.
 */
#include "Reports.h"

#include "Command.h"
#include "Connection.h"
#include "Dialect.h"
#include "NetPay.h"
#include "Recordset.h"
#include <iterator>
#include <stdexcept>

namespace reports {

namespace {

// Stands for a missing date in the stored rows: banded puts it with the unfilled ones and
// leaveDays leaves its days out.
const QDate Placeholder(1900, 1, 1);

// Lower edges in years. Band k runs from edge k up to, but not including, edge k + 1, and the last
// band is open. The captions and the SQL are both derived from these arrays, so an edge changed
// here changes both.
constexpr int AgeEdges[] = {0, 20, 30, 40, 50, 60};
constexpr int ServiceEdges[] = {0, 5, 10, 15, 20, 25, 30, 35};
// This number and the next lie above the band indexes, so ordering by k puts these two groups
// last, dates after today before unfilled ones.
constexpr int AfterTodayBand = 1000;
constexpr int UnfilledBand = 1001;

// A text column as a group: without surrounding blanks, 未填 for Null or blank.
QString group(const QString &column)
{
    // nullif turns an emptied text into Null and coalesce names it, so blank and Null rows fall
    // into one group. The column is pasted into the statement, so it must be a column name from
    // the code, never typed input.
    return QStringLiteral("coalesce(nullif(trim(%1), ''), '%2')").arg(column, Unfilled);
}

// The rows of one department, or every row.
QString departmentFilter(const QString &column, const Options &options, QVector<QVariant> &parameters,
                         const QString &joiner = QStringLiteral(" where "))
{
    // No text and no parameter: the two must be added together or not at all, or the later
    // placeholders would shift.
    if (options.department.isEmpty())
        return QString();
    parameters << options.department;
    // The stored name is trimmed because departments() offers trimmed names. The joiner is " and "
    // where the statement already has a where clause.
    return QStringLiteral("%1trim(%2)=?").arg(joiner, column);
}

Query headcount(const QString &column, const Options &options)
{
    Query q;
    const QString where = departmentFilter(QStringLiteral("vcszbm"), options, q.parameters);
    // The outer select only sorts: largest group first, with the label settling ties so that the
    // order does not vary between runs.
    q.sql = QStringLiteral("select label, n from (select %1 as label, count(*) as n from tbygjbxx%2 group by 1) t"
                           " order by n desc, label")
                .arg(group(column), where);
    return q;
}

// Bands of years to the day counted to: a date on or before today less the
// band's lower edge (QDate's years, so 29 February counts from 1 March in
// other years) lies in that band or an older one.
Query banded(const QString &column, const Options &options, const int *edges, int count,
             QString (*caption)(int))
{
    Query q;
    // The first condition that holds wins, so Null, placeholder and future dates are taken out
    // before the bands are tested.
    QString bands = QStringLiteral("case when %1 is null or %1 <= ? then %2 when %1 > ? then %3").arg(column)
                        .arg(UnfilledBand)
                        .arg(AfterTodayBand);
    q.parameters << Placeholder << options.today;
    // Goes from the youngest band to the oldest. Counted to 2024-06-15, a birth date of 2004-06-15
    // is not later than the limit for 20 years but is later than the one for 30, so k = 2 gives
    // band 1, 20 to 29: the birthday itself already counts.
    for (int k = 1; k < count; ++k) {
        bands += QStringLiteral(" when %1 > ? then %2").arg(column).arg(k - 1);
        q.parameters << options.today.addYears(-edges[k]);
    }
    // What is left is older than the limits above and belongs to the last, open band.
    bands += QStringLiteral(" else %1 end").arg(count - 1);
    // Captions are put on in the outer select, so the rows can be sorted by band number and not by
    // caption text. A band without employees gives no row.
    QString labels = QStringLiteral("case k");
    for (int k = 0; k < count; ++k)
        labels += QStringLiteral(" when %1 then '%2'").arg(k).arg(caption(k));
    labels += QStringLiteral(" when %1 then '%2' else '%3' end").arg(AfterTodayBand).arg(AfterToday, Unfilled);
    // Called after the band parameters because the where clause stands behind the case expression
    // in the statement.
    const QString where = departmentFilter(QStringLiteral("vcszbm"), options, q.parameters);
    q.sql = QStringLiteral("select %1 as label, n from (select %2 as k, count(*) as n from tbygjbxx%3 group by 1) t"
                           " order by k")
                .arg(labels, bands, where);
    return q;
}

// The closed months from the earliest of the last `count` on, read from the
// month close's totals.
QString lastClosedMonths(int count)
{
    // The innermost select takes the newest months and min finds where they begin; with fewer
    // closed months than asked for, all of them count. "YYYY-MM" sorts as text in the order of
    // time.
    return QStringLiteral("cyf >= (select min(cyf) from (select distinct cyf from tbgzffhz order by cyf desc limit %1) m)")
        .arg(count);
}

int monthCount(const Options &options)
{
    // The number is written into the statement and not bound, so anything other than 24 becomes
    // 12.
    return options.monthCount == 24 ? 24 : 12;
}

// The cancellations from the first day of `fromMonth` to the end of `toMonth`.
QString leaveRange(const Options &options, QVector<QVariant> &parameters)
{
    const QDate from = QDate::fromString(options.fromMonth + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(options.toMonth + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    // A month that does not parse stops the report before its range is bound.
    if (!from.isValid() || !to.isValid())
        throw std::invalid_argument("month range");
    // The end is exclusive: 2024-03 to 2024-05 means from 1 March 00:00 to before 1 June 00:00, so
    // the hours of 31 May are included.
    parameters << QDateTime(from, QTime(0, 0)) << QDateTime(to.addMonths(1), QTime(0, 0));
    return QStringLiteral(" where dxjsj >= ? and dxjsj < ?");
}

// Days counted from a real leave date; the placeholder's count is no leave.
QString leaveDays(QVector<QVariant> &parameters)
{
    // Belongs to a placeholder in the select list, so this has to be called before the helpers
    // that build the where clause.
    parameters << Placeholder;
    // A group without a real leave date gives 0 days and not Null, while its rows still count in
    // the number of cancellations.
    return QStringLiteral("coalesce(sum(case when dqjsj > ? then iqjts end), 0)");
}

} // namespace

int ageBandCount()
{
    return int(std::size(AgeEdges));
}

int serviceBandCount()
{
    return int(std::size(ServiceEdges));
}

// The bands are numbered from 0 to ageBandCount() - 1, and k must lie in that range; the same
// holds for the service bands with their own count.
int ageBandYears(int k)
{
    return AgeEdges[k];
}

int serviceBandYears(int k)
{
    return ServiceEdges[k];
}

// Band 0 reads 20岁以下, band 1 reads 20-29岁 and band 5 reads 60岁及以上. The upper figure is the next
// edge less one, because whole years are meant.
QString ageBandCaption(int k)
{
    if (k == 0)
        return QStringLiteral("%1岁以下").arg(AgeEdges[1]);
    if (k == ageBandCount() - 1)
        return QStringLiteral("%1岁及以上").arg(AgeEdges[k]);
    return QStringLiteral("%1-%2岁").arg(AgeEdges[k]).arg(AgeEdges[k + 1] - 1);
}

// Band 0 reads 不满5年, band 1 reads 5-9年 and band 7 reads 35年及以上.
QString serviceBandCaption(int k)
{
    if (k == 0)
        return QStringLiteral("不满%1年").arg(ServiceEdges[1]);
    if (k == serviceBandCount() - 1)
        return QStringLiteral("%1年及以上").arg(ServiceEdges[k]);
    return QStringLiteral("%1-%2年").arg(ServiceEdges[k]).arg(ServiceEdges[k + 1] - 1);
}

const QVector<ReportInfo> &reportList()
{
    // Built once and kept, so references handed out by info stay valid. The number of captions
    // matters beyond the table header: chartData derives the number of series from it.
    static const QVector<ReportInfo> list{
        {Report::HeadcountByDepartment, QStringLiteral("各部门人数"), Chart::Bar, NeedsNothing,
         {QStringLiteral("部门"), QStringLiteral("人数")}},
        {Report::HeadcountByGender, QStringLiteral("性别构成"), Chart::Pie, NeedsDepartment,
         {QStringLiteral("性别"), QStringLiteral("人数")}},
        {Report::HeadcountByEducation, QStringLiteral("学历构成"), Chart::Pie, NeedsDepartment,
         {QStringLiteral("学历"), QStringLiteral("人数")}},
        {Report::HeadcountByTitle, QStringLiteral("职称构成"), Chart::Pie, NeedsDepartment,
         {QStringLiteral("职称"), QStringLiteral("人数")}},
        {Report::HeadcountByAge, QStringLiteral("年龄段人数"), Chart::Bar, NeedsDepartment,
         {QStringLiteral("年龄段"), QStringLiteral("人数")}},
        {Report::HeadcountByService, QStringLiteral("工龄段人数"), Chart::Bar, NeedsDepartment,
         {QStringLiteral("工龄段"), QStringLiteral("人数")}},
        {Report::PayrollByDepartment, QStringLiteral("各部门工资（月份）"), Chart::Bar, NeedsClosedMonth,
         {QStringLiteral("部门"), QStringLiteral("应发合计"), QStringLiteral("扣除合计"), QStringLiteral("实发合计")}},
        {Report::NetPayByMonth, QStringLiteral("实发工资月度趋势"), Chart::Line, NeedsMonthCount | NeedsDepartment,
         {QStringLiteral("月份"), QStringLiteral("实发合计")}},
        {Report::NetPayByMonthAndDepartment, QStringLiteral("各部门实发工资月度趋势"), Chart::Line, NeedsMonthCount,
         {QStringLiteral("月份"), QStringLiteral("部门"), QStringLiteral("实发合计")}, true},
        {Report::LeaveDaysByMonth, QStringLiteral("每月销假天数"), Chart::Line, NeedsMonthRange | NeedsDepartment,
         {QStringLiteral("月份"), QStringLiteral("销假天数"), QStringLiteral("销假次数")}, false, 1},
        {Report::LeaveDaysByDepartment, QStringLiteral("各部门销假天数"), Chart::Bar, NeedsMonthRange,
         {QStringLiteral("部门"), QStringLiteral("销假天数"), QStringLiteral("销假次数")}, false, 1},
    };
    return list;
}

const ReportInfo &info(Report report)
{
    for (const ReportInfo &i : reportList())
        if (i.report == report)
            return i;
    throw std::invalid_argument("report");
}

Query query(Report report, const db::Dialect &dialect, const Options &options)
{
    Query q;
    switch (report) {
    case Report::HeadcountByDepartment: {
        // This report compares all departments, so a department still set in the options is
        // dropped before the shared helper can filter by it.
        Options all = options;
        all.department.clear();
        return headcount(QStringLiteral("vcszbm"), all);
    }
    case Report::HeadcountByGender:
        return headcount(QStringLiteral("cxb"), options);
    case Report::HeadcountByEducation:
        return headcount(QStringLiteral("vcxl"), options);
    case Report::HeadcountByTitle:
        return headcount(QStringLiteral("vczc"), options);
    case Report::HeadcountByAge:
        return banded(QStringLiteral("dcsrq"), options, AgeEdges, ageBandCount(), ageBandCaption);
    case Report::HeadcountByService:
        return banded(QStringLiteral("dcjgzsj"), options, ServiceEdges, serviceBandCount(), serviceBandCaption);
    case Report::PayrollByDepartment:
        // Grouped first by the stored department, in the order of the index on
        // the month and department, then the few sums of names that differ only
        // in blanks folded: no sort of every row by its caption.
        q.parameters << options.month;
        q.sql = QStringLiteral("select label, sum(a) as a, sum(b) as b, sum(c) as c from"
                               " (select %1 as label, sum(%2) as a, sum(%3) as b, sum(fsfgz) as c from tbgzff"
                               " where cyf=? group by vcssbm) t group by 1 order by 1")
                    .arg(group(QStringLiteral("vcssbm")), salary::additionsSql(), salary::deductionsSql());
        return q;
    case Report::NetPayByMonth: {
        // Joined with " and " because the month condition already opens the where clause.
        const QString where = departmentFilter(QStringLiteral("vcssbm"), options, q.parameters, QStringLiteral(" and "));
        q.sql = QStringLiteral("select cyf, sum(fsfgz) as c from tbgzffhz where %1%2 group by cyf order by cyf")
                    .arg(lastClosedMonths(monthCount(options)), where);
        return q;
    }
    case Report::NetPayByMonthAndDepartment:
        // Grouped by the stored name first, then names that differ only in blanks are added
        // together. Sorting by month matters to the chart, which keeps its categories in the order
        // the rows arrive.
        q.sql = QStringLiteral("select cyf, d, sum(c) as c from (select cyf, %1 as d, sum(fsfgz) as c from tbgzffhz"
                               " where %2 group by cyf, vcssbm) t group by 1, 2 order by 1, 2")
                    .arg(group(QStringLiteral("vcssbm")), lastClosedMonths(monthCount(options)));
        return q;
    case Report::LeaveDaysByMonth: {
        const QString days = leaveDays(q.parameters);
        // The parameters go in the order of the statement's text.
        QString where = leaveRange(options, q.parameters);
        where += departmentFilter(QStringLiteral("vcssbm"), options, q.parameters, QStringLiteral(" and "));
        q.sql = QStringLiteral("select %1 as m, %2 as days, count(*) as n from tbxjjl%3 group by 1 order by 1")
                    .arg(dialect.monthOf(QStringLiteral("dxjsj")), days, where);
        return q;
    }
    case Report::LeaveDaysByDepartment: {
        const QString days = leaveDays(q.parameters);
        const QString where = leaveRange(options, q.parameters);
        // The outer select sorts by the computed days, most first, and then by label.
        q.sql = QStringLiteral("select label, days, n from (select %1 as label, %2 as days, count(*) as n from tbxjjl%3"
                               " group by 1) t order by days desc, label")
                    .arg(group(QStringLiteral("vcssbm")), days, where);
        return q;
    }
    }
    // Each case above returns, so only a value outside the enum gets here.
    throw std::invalid_argument("report");
}

db::Recordset run(db::Connection &connection, Report report, const Options &options)
{
    // The statement is built before the command exists, so options that cannot be used throw
    // without reaching the database.
    const Query q = query(report, connection.dialect(), options);
    db::Command command(connection);
    command.setText(q.sql);
    for (const QVariant &p : q.parameters)
        command.addParameter(p);
    return command.executeQuery();
}

namespace {

QStringList firstColumn(db::Connection &connection, const QString &sql)
{
    db::Command command(connection);
    command.setText(sql);
    db::Recordset rs = command.executeQuery();
    QStringList values;
    for (int r = 0; r < rs.recordCount(); ++r)
        values << rs.valueAt(r, 0).toString();
    return values;
}

} // namespace

QStringList closedMonths(db::Connection &connection)
{
    // Newest first: the window takes the first entry when no valid month is chosen.
    return firstColumn(connection, QStringLiteral("select distinct cyf from tbgzff order by cyf desc"));
}

QStringList departments(db::Connection &connection)
{
    // The comparison also drops Null departments, since Null is not different from anything in
    // SQL.
    return firstColumn(connection, QStringLiteral("select distinct trim(vcszbm) from tbygjbxx"
                                                  " where trim(vcszbm) <> '' order by 1"));
}

} // namespace reports
