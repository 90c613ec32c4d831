/*
 * Fills the personnel tables the reports read, one row per call through the fixture's exec, and
 * reads queries and reports back as plain containers. A test first adds its rows, then compares
 * what rows or figures return. Both reading helpers open a fresh connection per call, so they see
 * what is stored rather than the state of a window under test.
 */
#include "ReportsFixture.h"

#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "Recordset.h"

namespace {

// An invalid date is bound as a null variant, which is how an employee without a birth or start
// date gets Null.
QVariant date(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

} // namespace

void ReportsFixture::addEmployee(const Employee &e)
{
    // The braces evaluate left to right, so the number is raised for cbh before vcxm uses it: the
    // first employee is "0001" and 员工1. Swapping the two would pair number 0002 with 员工1.
    exec(QStringLiteral("insert into tbygjbxx (cbh, vcxm, vcszbm, cxb, vcxl, vczc, dcsrq, dcjgzsj)"
                        " values (?,?,?,?,?,?,?,?)"),
         {QStringLiteral("%1").arg(++m_next, 4, 10, QLatin1Char('0')), QStringLiteral("员工%1").arg(m_next),
          e.department, e.gender, e.education, e.title, date(e.birth), date(e.started)});
}

void ReportsFixture::addPayroll(const QString &month, const QVariant &department, const QString &name, double base)
{
    QVector<QVariant> values{month, department, name};
    double net = 0;
    // The first five amounts are added and the last five subtracted. With base 1000 that is 5010 -
    // 5035 = -25, and the base cancels out, so the net is -25 for every row.
    for (int i = 0; i < 10; ++i) {
        const double amount = base + i;
        values << amount;
        net += i < 5 ? amount : -amount;
    }
    values << net << QStringLiteral("admin") << QDateTime(QDate(2025, 1, 1), QTime(9, 0));
    exec(QStringLiteral("insert into tbgzff (cyf, vcssbm, vcxm, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, fylbx, fzfgjj,"
                        " fsds, fsfgz, vcjsr, djssj) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
         values);
    // The month close keeps the totals the trend reports read; rows written
    // here get them as the upgrade to the totals makes them.
    if (!m_keepTotals)
        return;
    // Rebuilt whole from the history after each row, so repeated calls do not count earlier rows
    // twice.
    exec(QStringLiteral("delete from tbgzffhz"));
    exec(QStringLiteral("insert into tbgzffhz (cyf, vcssbm, irs, fsfgz)"
                        " select cyf, vcssbm, count(*), sum(fsfgz) from tbgzff group by cyf, vcssbm"));
}

void ReportsFixture::addLeave(const QVariant &department, const QString &name, const QDate &leave,
                              const QDateTime &cancelled, const QVariant &days)
{
    exec(QStringLiteral("insert into tbxjjl (vcssbm, vcxm, dqjsj, dxjsj, iqjts) values (?,?,?,?,?)"),
         {department, name, date(leave), cancelled, days});
}

QVector<QVariantList> ReportsFixture::rows(const QString &sql, const QVector<QVariant> &parameters)
{
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    db::Command command(connection);
    command.setText(sql);
    for (const QVariant &p : parameters)
        command.addParameter(p);
    db::Recordset rs = command.executeQuery();
    QVector<QVariantList> result;
    for (int r = 0; r < rs.recordCount(); ++r) {
        QVariantList row;
        for (int c = 0; c < rs.fieldCount(); ++c)
            row << rs.valueAt(r, c);
        result << row;
    }
    return result;
}

QMap<QString, QVector<double>> ReportsFixture::figures(reports::Report report, const reports::Options &options)
{
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    db::Recordset rs = reports::run(connection, report, options);
    const bool series = reports::info(report).seriesColumn;
    QMap<QString, QVector<double>> result;
    for (int r = 0; r < rs.recordCount(); ++r) {
        QString key = rs.valueAt(r, 0).toString();
        // A report with a series column gives keys such as "2025-06|研发部", and its values then
        // start at column 2.
        int first = 1;
        if (series) {
            key += QLatin1Char('|') + rs.valueAt(r, 1).toString();
            first = 2;
        }
        // insert would replace an earlier row of the same key without a word, so a repeated label
        // is reported here.
        EXPECT_FALSE(result.contains(key)) << key.toStdString();
        QVector<double> values;
        for (int c = first; c < rs.fieldCount(); ++c)
            values << rs.valueAt(r, c).toDouble();
        result.insert(key, values);
    }
    return result;
}
