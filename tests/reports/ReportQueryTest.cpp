// Each report's figures against a count the test makes itself from the rows,
// on the file and on the server.
#include "Connection.h"
#include "DeploymentSettings.h"
#include "Dialect.h"
#include "MonthClose.h"
#include "Recordset.h"
#include "ReportsFixture.h"
#include "SchemaVersion.h"
#include "TestFiles.h"
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <map>
#include <sqlite3.h>

using reports::Report;

namespace {

using ReportQuery = OnEngine<ReportsFixture>;
PERLONA_ON_BOTH_ENGINES(ReportQuery);

// What the test's own grouping makes of a text: trimmed, 未填 for Null or blank.
QString groupOf(const QVariant &value)
{
    // Only the outer blanks go. Letter case and character width stay, so Sales, sales and ＳＡＬＥＳ
    // remain three groups.
    const QString text = value.isNull() ? QString() : value.toString().trimmed();
    return text.isEmpty() ? reports::Unfilled : text;
}

// The test's own net pay trend over every row of the payroll history: by
// month, and by month and department ("month|department").
struct Trend {
    // Each value is a vector of one figure, the shape figures() returns, so the maps can be
    // compared directly. A month without payroll rows has no key at all, rather than a zero.
    QMap<QString, QVector<double>> total, perDepartment;
};

// Expects the columns of TrendRows in their order: month, department, net pay.
Trend trendOf(const QVector<QVariantList> &rows)
{
    Trend t;
    const auto add = [](QMap<QString, QVector<double>> &sums, const QString &key, const QVariant &value) {
        // A new key starts as an empty vector and resize gives it a zero to add to; on a later row
        // it changes nothing. A Null amount adds 0 but still creates the key.
        sums[key].resize(1);
        sums[key][0] += value.toDouble();
    };
    for (const QVariantList &row : rows) {
        add(t.total, row[0].toString(), row[2]);
        add(t.perDepartment, row[0].toString() + QLatin1Char('|') + groupOf(row[1]), row[2]);
    }
    return t;
}

// trendOf reads these columns by position, so a change of order here must be made there too.
const QString TrendRows = QStringLiteral("select cyf, vcssbm, fsfgz from tbgzff");

TEST_P(ReportQuery, EveryReportOfAnEmptyDatabaseHasNoRows)
{
    // The month serves the payroll report and the range the leave reports, so one set of options
    // can go to the whole list. The wide range makes sure that an empty answer comes from the
    // empty tables and not from the filter.
    reports::Options options;
    options.month = QStringLiteral("2025-01");
    options.fromMonth = QStringLiteral("2000-01");
    options.toMonth = QStringLiteral("2030-12");
    for (const reports::ReportInfo &r : reports::reportList()) {
        SCOPED_TRACE(r.title.toStdString());
        EXPECT_TRUE(figures(r.report, options).isEmpty());
    }
}

TEST_P(ReportQuery, HeadcountsMatchTheTestsOwnGroupingOfTrimmedTexts)
{
    // Names with blanks are one department; letter case and width make others.
    const Employee staff[] = {
        {QStringLiteral("研发部"), QStringLiteral("男"), QStringLiteral("本科"), QStringLiteral("工程师")},
        {QStringLiteral(" 研发部 "), QStringLiteral("女"), QStringLiteral("硕士"), QStringLiteral("高级工程师")},
        {QStringLiteral("Sales"), QStringLiteral("男"), QStringLiteral("本科"), QVariant()},
        {QStringLiteral("sales"), QStringLiteral("女"), QStringLiteral(""), QStringLiteral("工程师")},
        {QStringLiteral("ＳＡＬＥＳ"), QVariant(), QStringLiteral("大专"), QStringLiteral("  ")},
        {QStringLiteral(""), QStringLiteral("男"), QVariant(), QStringLiteral("工程师")},
        {QVariant(), QStringLiteral("男"), QStringLiteral("本科"), QStringLiteral("助理工程师")},
    };
    for (const Employee &e : staff)
        addEmployee(e);

    // Pairs each report with the column it groups by, so one loop can build the expected counts
    // for all four.
    const struct { Report report; const char *column; } cases[] = {
        {Report::HeadcountByDepartment, "vcszbm"},
        {Report::HeadcountByGender, "cxb"},
        {Report::HeadcountByEducation, "vcxl"},
        {Report::HeadcountByTitle, "vczc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        QMap<QString, QVector<double>> expected;
        // The SQL groups the raw texts and groupOf then merges what trimming makes equal: "研发部"
        // with 1 and " 研发部 " with 1 become 2, and the separate groups for blank and Null both end
        // up in 未填.
        for (const QVariantList &row : rows(QStringLiteral("select %1, count(*) from tbygjbxx group by %1").arg(c.column))) {
            QVector<double> &n = expected[groupOf(row[0])];
            n.resize(1);
            n[0] += row[1].toDouble();
        }
        EXPECT_EQ(figures(c.report), expected);
    }
    // A figure written out by hand, independent of the grouping above, in case that and the report
    // were wrong in the same way.
    EXPECT_EQ(figures(Report::HeadcountByDepartment).value(QStringLiteral("研发部")), QVector<double>{2});
    // 研发部, Sales, sales, ＳＡＬＥＳ and 未填 (blank and Null).
    EXPECT_EQ(figures(Report::HeadcountByDepartment).size(), 5);

    // One department: the rows of that department only, the blanks trimmed.
    reports::Options one;
    // The trimmed name must also find the employee stored with blanks around it, which gives one 男
    // and one 女.
    one.department = QStringLiteral("研发部");
    EXPECT_EQ(figures(Report::HeadcountByGender, one),
              (QMap<QString, QVector<double>>{{QStringLiteral("男"), {1}}, {QStringLiteral("女"), {1}}}));
    // The employee of "Sales" has no title and the one of "sales" is 工程师. If the filter ignored
    // letter case, a second group would appear here.
    one.department = QStringLiteral("Sales");
    EXPECT_EQ(figures(Report::HeadcountByTitle, one),
              (QMap<QString, QVector<double>>{{reports::Unfilled, {1}}}));
}

// Ages and years of service at the edges of their bands, each employee alone.
TEST_P(ReportQuery, AgeAndServiceBandsChangeOnTheBirthdayItself)
{
    // A fixed day handed to the report through its options, so the expected bands do not depend on
    // when the test runs.
    const QDate today(2026, 6, 15);
    // Each case gives the day of the report, the employee's date and the one band expected. Born
    // on 1996-06-15, someone is 30 on 2026-06-15 and falls in 30-39岁; born a day later, they are
    // still 29 and fall in 20-29岁. 1900-01-01 stands for no date, so it must give 未填 and not an
    // age of 126.
    const struct {
        const char *name;
        Report report;
        QDate today, date;
        QString band;
    } cases[] = {
        {"thirty today", Report::HeadcountByAge, today, today.addYears(-30), QStringLiteral("30-39岁")},
        {"thirty yesterday", Report::HeadcountByAge, today, today.addYears(-30).addDays(-1), QStringLiteral("30-39岁")},
        {"thirty tomorrow", Report::HeadcountByAge, today, today.addYears(-30).addDays(1), QStringLiteral("20-29岁")},
        {"nineteen", Report::HeadcountByAge, today, today.addYears(-20).addDays(1), QStringLiteral("20岁以下")},
        {"sixty today", Report::HeadcountByAge, today, today.addYears(-60), QStringLiteral("60岁及以上")},
        {"born today", Report::HeadcountByAge, today, today, QStringLiteral("20岁以下")},
        {"born tomorrow", Report::HeadcountByAge, today, today.addDays(1), reports::AfterToday},
        {"no birth date", Report::HeadcountByAge, today, QDate(), reports::Unfilled},
        {"1900 placeholder", Report::HeadcountByAge, today, QDate(1900, 1, 1), reports::Unfilled},
        // Born on 29 February: thirty from 1 March in a year without one.
        {"29 Feb on 28 Feb", Report::HeadcountByAge, QDate(2026, 2, 28), QDate(1996, 2, 29), QStringLiteral("20-29岁")},
        {"29 Feb on 1 Mar", Report::HeadcountByAge, QDate(2026, 3, 1), QDate(1996, 2, 29), QStringLiteral("30-39岁")},
        {"29 Feb on 29 Feb", Report::HeadcountByAge, QDate(2024, 2, 29), QDate(1984, 2, 29), QStringLiteral("40-49岁")},
        {"28 Feb on 29 Feb", Report::HeadcountByAge, QDate(2024, 2, 29), QDate(1994, 2, 28), QStringLiteral("30-39岁")},
        {"1 Mar on 29 Feb", Report::HeadcountByAge, QDate(2024, 2, 29), QDate(1994, 3, 1), QStringLiteral("20-29岁")},
        {"five years today", Report::HeadcountByService, today, today.addYears(-5), QStringLiteral("5-9年")},
        {"five years tomorrow", Report::HeadcountByService, today, today.addYears(-5).addDays(1), QStringLiteral("不满5年")},
        {"ten years yesterday", Report::HeadcountByService, today, today.addYears(-10).addDays(-1), QStringLiteral("10-14年")},
        {"thirty-five years", Report::HeadcountByService, today, today.addYears(-35), QStringLiteral("35年及以上")},
        {"started 29 Feb on 28 Feb", Report::HeadcountByService, QDate(2021, 2, 28), QDate(2016, 2, 29), QStringLiteral("不满5年")},
        {"started 29 Feb on 1 Mar", Report::HeadcountByService, QDate(2021, 3, 1), QDate(2016, 2, 29), QStringLiteral("5-9年")},
        {"not started", Report::HeadcountByService, today, QDate(), reports::Unfilled},
        {"started in 1900", Report::HeadcountByService, today, QDate(1900, 1, 1), reports::Unfilled},
        {"starts next week", Report::HeadcountByService, today, today.addDays(7), reports::AfterToday},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the case's own employee as the only row, so the report must return exactly one
        // band with a count of 1.
        exec(QStringLiteral("delete from tbygjbxx"));
        // The date goes into the birth or the start field, whichever the report reads; the other
        // stays at its default.
        Employee e;
        (c.report == Report::HeadcountByAge ? e.birth : e.started) = c.date;
        addEmployee(e);
        reports::Options options;
        options.today = c.today;
        // Compares the whole map, so a band listed with a count of zero would fail as well as a
        // wrong one.
        EXPECT_EQ(figures(c.report, options), (QMap<QString, QVector<double>>{{c.band, {1}}}));
    }
}

TEST_P(ReportQuery, BandsComeYoungestFirstAndUnfilledLast)
{
    // The report below runs with default options, so the ages have to be counted from the real
    // current date.
    const QDate today = QDate::currentDate();
    // Added out of order on purpose: rows returned as they were inserted would start with 40-49岁.
    for (int years : {45, 25, 62, 33, 25})
        addEmployee({QStringLiteral("研发部"), {}, {}, {}, today.addYears(-years)});
    addEmployee({QStringLiteral("研发部"), {}, {}, {}, QDate()});
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    // Read straight from the recordset, because figures() returns a QMap, which sorts by key and
    // would lose the order under test.
    db::Recordset rs = reports::run(connection, Report::HeadcountByAge, {});
    QStringList labels;
    for (int r = 0; r < rs.recordCount(); ++r)
        labels << rs.valueAt(r, 0).toString() + QLatin1Char(':') + rs.valueAt(r, 1).toString();
    // The two employees of 25 share a band, and 50-59岁, which nobody is in, is left out rather
    // than shown with 0.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("20-29岁:2"), QStringLiteral("30-39岁:1"), QStringLiteral("40-49岁:1"),
                                   QStringLiteral("60岁及以上:1"), QStringLiteral("未填:1")}));
}

TEST_P(ReportQuery, PayrollPerDepartmentOfAClosedMonthMatchesTheRowsSummed)
{
    addPayroll(QStringLiteral("2025-03"), QStringLiteral("研发部"), QStringLiteral("甲"), 1000);
    addPayroll(QStringLiteral("2025-03"), QStringLiteral(" 研发部"), QStringLiteral("乙"), 2000.5);
    addPayroll(QStringLiteral("2025-03"), QStringLiteral("Sales"), QStringLiteral("丙"), 300);
    addPayroll(QStringLiteral("2025-03"), QVariant(), QStringLiteral("丁"), 10);
    // Another month with a large amount, which would stand out in the sums if the month filter let
    // it through.
    addPayroll(QStringLiteral("2025-04"), QStringLiteral("研发部"), QStringLiteral("甲"), 99999);

    QMap<QString, QVector<double>> expected;
    for (const QVariantList &row : rows(QStringLiteral("select vcssbm, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, fylbx,"
                                                       " fzfgjj, fsds, fsfgz from tbgzff where cyf='2025-03'"))) {
        // Three figures per department, filled by the position of the selected columns: 1 to 5 go
        // into the first, 6 to 10 into the second, and column 11, the net pay, into the third.
        QVector<double> &sums = expected[groupOf(row[0])];
        sums.resize(3);
        for (int i = 1; i <= 10; ++i)
            sums[i <= 5 ? 0 : 1] += row[i].toDouble();
        sums[2] += row[11].toDouble();
    }
    reports::Options options;
    options.month = QStringLiteral("2025-03");
    EXPECT_EQ(figures(Report::PayrollByDepartment, options), expected);
    // 研发部 with both its spellings, Sales, and 未填 for the Null department.
    EXPECT_EQ(expected.size(), 3);
    // The first five amounts of a row are its base plus 0 to 4, so the two rows of 研发部 give 5000 +
    // 10002.5 + 20 = 15022.5. This checks the test's own sums against a number worked out by hand.
    EXPECT_DOUBLE_EQ(expected[QStringLiteral("研发部")][0], 5 * 1000 + 5 * 2000.5 + 2 * (0 + 1 + 2 + 3 + 4));
}

TEST_P(ReportQuery, NetPayTrendTakesTheLastClosedMonthsInTotalAndPerDepartment)
{
    // Fourteen closed months, 2024-11 to 2025-12.
    QStringList months;
    for (QDate d(2024, 11, 1); d <= QDate(2025, 12, 1); d = d.addMonths(1))
        months << d.toString(QStringLiteral("yyyy-MM"));
    // The departments come and go: 研发部 is paid in each month, 财务部 in every second one, and the
    // extra rows in every third. A month in which a department has no rows must be missing from
    // its trend.
    for (int i = 0; i < months.size(); ++i) {
        addPayroll(months[i], QStringLiteral("研发部"), QStringLiteral("甲"), 1000 + i);
        if (i % 2 == 0)
            addPayroll(months[i], QStringLiteral("财务部"), QStringLiteral("乙"), 500);
        // Names with blanks are the same department; Null is 未填.
        if (i % 3 == 0) {
            addPayroll(months[i], QStringLiteral(" 研发部 "), QStringLiteral("丙"), 7.25);
            addPayroll(months[i], QVariant(), QStringLiteral("丁"), 30);
            addPayroll(months[i], QStringLiteral(""), QStringLiteral("戊"), 40);
        }
    }
    const QVector<QVariantList> all = rows(TrendRows);
    const Trend own = trendOf(all);
    const QMap<QString, QVector<double>> &total = own.total, &perDepartment = own.perDepartment;
    // Filtered with the test's own trimming, so the rows stored as " 研发部 " belong to it too.
    QVector<QVariantList> researchRows;
    for (const QVariantList &row : all)
        if (groupOf(row[1]) == QStringLiteral("研发部"))
            researchRows << row;
    const QMap<QString, QVector<double>> research = trendOf(researchRows).total;
    // Takes the map by value because it erases from it; the full totals are needed again further
    // down.
    const auto last = [&](QMap<QString, QVector<double>> all, int count) {
        // With 14 months and a count of 12 this is months[2], 2025-01, so 2024-11 and 2024-12 drop
        // out.
        const QString first = months[months.size() - count];
        // The first seven characters are the month in both kinds of key, "2025-01" and
        // "2025-01|研发部", and yyyy-MM texts compare in date order.
        for (auto it = all.begin(); it != all.end();)
            it = it.key().left(7) < first ? all.erase(it) : std::next(it);
        return all;
    };
    reports::Options options;
    // The month count is left at its default here, which has to be 12.
    EXPECT_EQ(figures(Report::NetPayByMonth, options), last(total, 12));
    EXPECT_EQ(figures(Report::NetPayByMonthAndDepartment, options), last(perDepartment, 12));
    // More months than there are: the report returns the 14 it has and does not fill up the rest.
    options.monthCount = 24;
    EXPECT_EQ(figures(Report::NetPayByMonth, options), total);
    EXPECT_EQ(figures(Report::NetPayByMonthAndDepartment, options), perDepartment);
    options.department = QStringLiteral("研发部");
    EXPECT_EQ(figures(Report::NetPayByMonth, options), research);
    EXPECT_EQ(total.size(), 14);
    // Each row's net pay is -25: two rows each in 2025-11.
    EXPECT_EQ(perDepartment.value(QStringLiteral("2025-11|研发部")), QVector<double>{-50});
    // The rows of 丁 (Null) and 戊 (blank) together. 2025-11 is i = 12, divisible by both 2 and 3,
    // so that month has all five rows.
    EXPECT_EQ(perDepartment.value(QStringLiteral("2025-11|") + reports::Unfilled), QVector<double>{-50});
}

// Months closed, and one closed again after a raise, through the month close:
// the trend reads the totals it kept, and they are the payroll rows summed.
TEST_P(ReportQuery, NetPayTrendOfMonthsClosedThroughTheMonthCloseIsThePayrollRowsSummed)
{
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    // Fills the current salary table, not the payroll history; the rows get into the history only
    // through the month close. The ten amounts are base to base + 9.
    const auto salary = [&](const QVariant &department, const QString &name, double base) {
        QVector<QVariant> values{department, name};
        for (int i = 0; i < 10; ++i)
            values << base + i;
        exec(QStringLiteral("insert into tbyggz (vcssbm, vcxm, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, fylbx, fzfgjj,"
                            " fsds) values (?,?,?,?,?,?,?,?,?,?,?,?)"),
             values);
    };
    salary(QStringLiteral("研发部"), QStringLiteral("甲"), 1000.5);
    salary(QStringLiteral(" 研发部"), QStringLiteral("乙"), 20.25);
    salary(QVariant(), QStringLiteral("丙"), 300);
    salary(QStringLiteral("财务部"), QStringLiteral("丁"), 4);
    const QDateTime at(QDate(2026, 1, 5), QTime(9, 0));
    // Reads the month's closed state just before closing and passes it on, so the same lambda
    // serves a first close and a repeated one. The ASSERT leaves only the lambda, not the test.
    const auto close = [&](const QString &month) {
        payroll::MonthClose monthClose(connection, std::nullopt);
        const payroll::MonthClose::Result result =
            monthClose.close(month, QStringLiteral("admin"), at, monthClose.closed(month));
        ASSERT_EQ(result.outcome, payroll::MonthClose::Outcome::Closed);
    };
    // The raise after each close makes the months differ: 甲 has fdx 1000.5 in October, 1101 in
    // November and 1201.5 in December. A total filed under the wrong month would therefore show.
    for (const QString &month : {QStringLiteral("2025-10"), QStringLiteral("2025-11"), QStringLiteral("2025-12")}) {
        close(month);
        exec(QStringLiteral("update tbyggz set fdx = fdx + 100.5 where vcxm = ?"), {QStringLiteral("甲")});
    }
    // 2025-11 again, after a raise and a move: its totals are replaced, not added to.
    exec(QStringLiteral("update tbyggz set fdx = fdx + 1000, vcssbm = ? where vcxm = ?"),
         {QStringLiteral("财务部 "), QStringLiteral("乙")});
    // This close sees 甲 at 1302 and 乙 at 1020.25 under "财务部 ", whose trailing blank must still
    // count as 财务部. Totals left over from the first close would keep 乙 in 研发部.
    close(QStringLiteral("2025-11"));

    // Taken after the repeated close, so the expected figures come from the rows as they now
    // stand.
    const Trend own = trendOf(rows(TrendRows));
    ASSERT_EQ(own.total.size(), 3);
    reports::Options options;
    EXPECT_EQ(figures(Report::NetPayByMonth, options), own.total);
    EXPECT_EQ(figures(Report::NetPayByMonthAndDepartment, options), own.perDepartment);
    options.department = QStringLiteral("财务部");
    QMap<QString, QVector<double>> finance;
    // The bar in the searched text keeps out a department whose longer name merely ends in 财务部.
    // Cutting the key to seven characters leaves the month, as in the report's own keys.
    for (auto it = own.perDepartment.begin(); it != own.perDepartment.end(); ++it)
        if (it.key().endsWith(QStringLiteral("|财务部")))
            finance.insert(it.key().left(7), it.value());
    EXPECT_EQ(figures(Report::NetPayByMonth, options), finance);
    // The totals count each month's rows once.
    EXPECT_EQ(rows(QStringLiteral("select cyf, sum(irs) from tbgzffhz group by cyf order by cyf")),
              rows(QStringLiteral("select cyf, count(*) from tbgzff group by cyf order by cyf")));
}

TEST_P(ReportQuery, LeaveDaysPerMonthAndDepartmentCountTheCancellationsInTheRange)
{
    // A leave date of 1900-01-01 is treated like a missing one: the cancellation counts, its days
    // do not.
    const QDate placeholder(1900, 1, 1);
    // The rows sit on the edges of the range January to February 2025. The last second of 31
    // January belongs to January and midnight of 1 February to February, while the last second of
    // 2024 and midnight of 1 March fall outside.
    addLeave(QStringLiteral("人事部"), QStringLiteral("甲"), QDate(2025, 1, 20), QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59)), 11);
    addLeave(QStringLiteral(" 人事部"), QStringLiteral("乙"), QDate(2025, 1, 29), QDateTime(QDate(2025, 2, 1), QTime(0, 0)), 3);
    addLeave(QStringLiteral("财务部"), QStringLiteral("丙"), placeholder, QDateTime(QDate(2025, 2, 10), QTime(8, 0)), 45000);
    addLeave(QStringLiteral("财务部"), QStringLiteral("丁"), QDate(), QDateTime(QDate(2025, 2, 11), QTime(8, 0)), QVariant());
    addLeave(QStringLiteral("财务部"), QStringLiteral("戊"), QDate(2025, 2, 1), QDateTime(QDate(2025, 2, 28), QTime(17, 0)), 27);
    addLeave(QStringLiteral("财务部"), QStringLiteral("己"), QDate(2024, 12, 1), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), 30);
    addLeave(QStringLiteral("财务部"), QStringLiteral("庚"), QDate(2025, 2, 27), QDateTime(QDate(2025, 3, 1), QTime(0, 0)), 2);

    // The test's own count: by the cancellation's month, days only from a real leave date.
    const auto expected = [&](const QString &from, const QString &to, bool byDepartment, const QString &department) {
        QMap<QString, QVector<double>> result;
        for (const QVariantList &row : rows(QStringLiteral("select vcssbm, dqjsj, dxjsj, iqjts from tbxjjl"))) {
            const QString month = row[2].toDateTime().toString(QStringLiteral("yyyy-MM"));
            // Both ends are included, compared as yyyy-MM text. An empty department means no
            // filter.
            if (month < from || month > to || (!department.isEmpty() && groupOf(row[0]) != department))
                continue;
            QVector<double> &v = result[byDepartment ? groupOf(row[0]) : month];
            v.resize(2);
            // Skips the days of 丙, whose 45000 would swamp the sum, and of 丁, who has no leave
            // date. The line after it still counts both as cancellations.
            if (row[1].toDate().isValid() && row[1].toDate() != placeholder)
                v[0] += row[3].toDouble();
            v[1] += 1;
        }
        return result;
    };
    reports::Options options;
    options.fromMonth = QStringLiteral("2025-01");
    options.toMonth = QStringLiteral("2025-02");
    EXPECT_EQ(figures(Report::LeaveDaysByMonth, options), expected(options.fromMonth, options.toMonth, false, {}));
    EXPECT_EQ(figures(Report::LeaveDaysByDepartment, options), expected(options.fromMonth, options.toMonth, true, {}));
    // Four cancellations in February, 乙, 丙, 丁 and 戊, but days from only two of them: 3 + 27 = 30.
    EXPECT_EQ(figures(Report::LeaveDaysByMonth, options).value(QStringLiteral("2025-02")), (QVector<double>{30, 4}));
    options.department = QStringLiteral("人事部");
    EXPECT_EQ(figures(Report::LeaveDaysByMonth, options), expected(options.fromMonth, options.toMonth, false, options.department));
    options.department.clear();
    // A range of a single month, with both ends the same. January's 11 days must drop out, leaving
    // 人事部 with 3 days and 1 cancellation.
    options.fromMonth = options.toMonth = QStringLiteral("2025-02");
    EXPECT_EQ(figures(Report::LeaveDaysByDepartment, options), expected(options.fromMonth, options.toMonth, true, {}));
}

} // namespace

namespace {

// What the engine says it will do for `sql`, every line of its plan.
QString planOf(sqlite3 *db, const QString &sql)
{
    // Stays null if the statement cannot be prepared. The loop then ends at once and the plan
    // comes back empty, with the engine's error already recorded by the EXPECT.
    sqlite3_stmt *st = nullptr;
    const QByteArray text = (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8();
    EXPECT_EQ(sqlite3_prepare_v2(db, text.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    QStringList lines;
    // A plan has one row per step, and column 3 holds its readable text. The query itself is not
    // run.
    while (sqlite3_step(st) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
    sqlite3_finalize(st);
    return lines.join(QLatin1Char('\n'));
}

// A file of the layout before the payroll reports' index, with closed months:
// the upgrade keeps every row; the payroll report per department then reads
// the index alone, with the same figures as before, and the trend reads the
// totals the upgrade made of those months, with the figures of their rows.
using PayrollIndexUpgrade = ReportsFixture;

TEST_F(PayrollIndexUpgrade, AnOlderFileWithClosedMonthsIsAnsweredFromTheIndexAndTheTotalsWithTheSameFigures)
{
    const QString path = env.databasePath();
    testsupport::makeFileBeforeVersions(path);
    const QVector<personnel::SchemaStep> &steps = personnel::schemaSteps();
    // Looked up by name, so steps added before or after it do not move the starting point of this
    // test.
    const auto step = std::find_if(steps.begin(), steps.end(), [](const personnel::SchemaStep &s) {
        return s.name == QStringLiteral("工资报表索引");
    });
    ASSERT_NE(step, steps.end());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // Applies only the steps before the index, leaving the file as it was just short of it.
    personnel::upgradeFile(db, QVector<personnel::SchemaStep>(steps.begin(), step));
    // The recorded version is the number of steps applied: if the index is at position 3 in the
    // list, the file must now say 3.
    ASSERT_EQ(personnel::recordedFileVersion(db), int(step - steps.begin()));

    // The totals have to come from the upgrade below, made from rows that were there before it.
    m_keepTotals = false;
    for (const QString &month : {QStringLiteral("2025-11"), QStringLiteral("2025-12")}) {
        addPayroll(month, QStringLiteral("研发部"), QStringLiteral("甲"), 1000.5);
        addPayroll(month, QStringLiteral(" 研发部"), QStringLiteral("乙"), 20);
        addPayroll(month, QVariant(), QStringLiteral("丙"), 300);
        addPayroll(month, QStringLiteral("Sales"), QStringLiteral("丁"), 4);
    }
    reports::Options options;
    options.month = QStringLiteral("2025-12");
    const QMap<QString, QVector<double>> before = figures(Report::PayrollByDepartment, options);
    // Without this, two empty results would pass as "the same figures" after the upgrade.
    EXPECT_FALSE(before.isEmpty());
    // Every column in rowid order, so a changed value, a lost row or a new order would all show up
    // in the comparison.
    const QVector<QVariantList> rowsBefore = rows(QStringLiteral("select * from tbgzff order by rowid"));

    // Without a list of steps it brings the file up to the current version, starting from what the
    // file has recorded.
    personnel::upgradeFile(db);

    EXPECT_EQ(personnel::recordedFileVersion(db), personnel::currentSchemaVersion());
    EXPECT_EQ(rows(QStringLiteral("select * from tbgzff order by rowid")), rowsBefore);
    EXPECT_EQ(figures(Report::PayrollByDepartment, options), before);
    const QString payrollPlan = planOf(db, reports::query(Report::PayrollByDepartment, db::Dialect::sqlite(), options).sql);
    // A covering index holds each column the query needs, so SQLite can answer without going to
    // the table.
    EXPECT_TRUE(payrollPlan.contains(QStringLiteral("COVERING INDEX tbgzff_cyf_vcssbm"))) << payrollPlan.toStdString();
    // The table's own rows are never read.
    for (const QString &line : payrollPlan.split(QLatin1Char('\n'))) {
        // Steps that do not name the table, such as a temporary B-tree for sorting, have no index
        // to show and are passed over.
        if (line.contains(QStringLiteral("tbgzff"))) {
            EXPECT_TRUE(line.contains(QStringLiteral("USING COVERING INDEX"))) << payrollPlan.toStdString();
        }
    }

    const Trend own = trendOf(rows(TrendRows));
    // Both months must be there before the trends are compared, so that two empty maps cannot
    // agree.
    ASSERT_EQ(own.total.size(), 2);
    EXPECT_EQ(figures(Report::NetPayByMonth, options), own.total);
    EXPECT_EQ(figures(Report::NetPayByMonthAndDepartment, options), own.perDepartment);
    for (Report r : {Report::NetPayByMonth, Report::NetPayByMonthAndDepartment}) {
        SCOPED_TRACE(reports::info(r).title.toStdString());
        const QString plan = planOf(db, reports::query(r, db::Dialect::sqlite(), options).sql);
        // The name of the totals table begins with that of the payroll table, so the check after
        // this one uses word boundaries: \btbgzff\b does not match inside tbgzffhz.
        EXPECT_TRUE(plan.contains(QStringLiteral("tbgzffhz"))) << plan.toStdString();
        // Not a payroll row is read.
        EXPECT_FALSE(plan.contains(QRegularExpression(QStringLiteral("\\btbgzff\\b")))) << plan.toStdString();
    }
    sqlite3_close(db);
}

} // namespace
