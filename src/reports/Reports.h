#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace db {
class Connection;
class Dialect;
class Recordset;
} // namespace db

// The figures of 统计报表: each report is one GROUP BY over the personnel
// tables, the payroll history (tbgzff) or the leave history (tbxjjl), whose
// rows are the report's table and its chart.
namespace reports {

enum class Report {
    HeadcountByDepartment,
    HeadcountByGender,
    HeadcountByEducation,
    HeadcountByTitle,
    HeadcountByAge,
    HeadcountByService,
    PayrollByDepartment,   // one closed month: additions, deductions, net pay
    NetPayByMonth,         // the last 12 or 24 closed months, in total
    NetPayByMonthAndDepartment,
    LeaveDaysByMonth,
    LeaveDaysByDepartment,
};

// How a report is drawn: bars for counts, a pie for the parts of a whole that
// are few, lines for months.
enum class Chart { Bar, Pie, Line };

// What the options above the chart ask for.
enum Needs {
    NeedsNothing = 0,
    NeedsDepartment = 1,  // all departments or one
    NeedsClosedMonth = 2, // one closed month
    NeedsMonthCount = 4,  // the last 12 or 24 closed months
    NeedsMonthRange = 8,  // from a month to a month
};

struct ReportInfo {
    Report report;
    QString title;
    Chart chart;
    int needs;
    // By column of the result: the captions. A result is
    //   label, value[, value...]            one series per value column, or
    //   label, series, value                one series per distinct series
    //                                       (seriesColumn true)
    QStringList captions;
    bool seriesColumn = false;
    int charted = 0; // the value columns the chart draws, from the first; 0: all
};

// Every report in the order the window lists them.
const QVector<ReportInfo> &reportList();
const ReportInfo &info(Report report);

struct Options {
    QDate today = QDate::currentDate(); // the day the ages and service years are counted to
    QString department;                 // empty: every department
    QString month;                      // a closed month "YYYY-MM"
    int monthCount = 12;                // 12 or 24
    QString fromMonth, toMonth;         // "YYYY-MM", both included
};

// What a text column holds when it is Null or blank, and a date column
// when it is Null or the 1 January 1900 placeholder.
inline const QString Unfilled = QStringLiteral("未填");

struct Query {
    QString sql;
    QVector<QVariant> parameters;
};

// The report's one statement on that engine; every option is bound.
Query query(Report report, const db::Dialect &dialect, const Options &options);
// Runs it. Throws db::DbError.
db::Recordset run(db::Connection &connection, Report report, const Options &options);

// The closed months, newest first, and the departments of the employees,
// for the options. Throw db::DbError.
QStringList closedMonths(db::Connection &connection);
QStringList departments(db::Connection &connection);

// The age bands (ten years) and the service bands (five years): the lower
// edge of band k in years, and its caption.
int ageBandYears(int k);
QString ageBandCaption(int k);
int serviceBandYears(int k);
QString serviceBandCaption(int k);
int ageBandCount();
int serviceBandCount();
// The caption of a birth or start date later than the day counted to.
inline const QString AfterToday = QStringLiteral("晚于今天");

} // namespace reports
