/*
 * Closes a payroll month by copying the salary table tbyggz into the history table tbgzff, and
 * reports what the history holds for a month. close() drives the rest: for a first close it takes
 * the backup before it opens the transaction, then compares the month with what the operator saw,
 * looks for unusable names and digests the old rows before it changes anything. After that it
 * deletes, recomputes, inserts and rebuilds the department totals, in that order. The change
 * record is written before the commit and so shares the fate of the rows; the program log follows
 * the commit.
 */
#include "MonthClose.h"

#include "Backup.h"
#include "ChangeHistory.h"
#include "BackupError.h"
#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "Dialect.h"
#include "NetPay.h"
#include "PersonnelTables.h"
#include "ProgramLog.h"
#include "Recordset.h"
#include "Transaction.h"
#include <QRegularExpression>

namespace payroll {

namespace {

const QString Window = QStringLiteral("工资发放");

// Values are bound to the ? marks in list order.
db::Recordset query(db::Connection &connection, const QString &sql, const QVariantList &parameters = {})
{
    db::Command command(connection);
    command.setText(sql);
    for (const QVariant &p : parameters)
        command.addParameter(p);
    return command.executeQuery();
}

int execute(db::Connection &connection, const QString &sql, const QVariantList &parameters = {})
{
    db::Command command(connection);
    command.setText(sql);
    for (const QVariant &p : parameters)
        command.addParameter(p);
    return command.execute();
}

// A Null gives an empty text, so a row without a department still fills its place in a log line.
QString text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

MonthClose::MonthClose(db::Connection &connection, std::optional<backup::AutomaticBackup::Plan> backupFirst)
    : m_connection(connection), m_backupFirst(std::move(backupFirst))
{
}

QString MonthClose::monthOf(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM"));
}

bool MonthClose::isMonth(const QString &text)
{
    // The month part admits 01 to 12: "2026-12" matches, "2026-00", "2026-13" and "2026-1" do not.
    // The pattern is built once and kept for later calls.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{4}-(0[1-9]|1[0-2])$"));
    return pattern.match(text).hasMatch();
}

int MonthClose::employeeCount()
{
    db::Recordset rs = query(m_connection, QStringLiteral("select count(*) from tbyggz"));
    return rs.valueAt(0, 0).toInt();
}

std::optional<ClosedMonth> MonthClose::closed(const QString &month)
{
    // The count comes first because a month without rows has no first row to read the operator and
    // time from.
    db::Recordset count = query(m_connection, QStringLiteral("select count(*) from tbgzff where cyf=?"), {month});
    const int rows = count.valueAt(0, 0).toInt();
    if (rows == 0)
        return std::nullopt;
    // One row can speak for the month because close() stamps the same operator and time on the
    // whole month. With the row count they form the value that close() later compares with `seen`.
    db::Recordset first = query(
        m_connection, QStringLiteral("select vcjsr, djssj from tbgzff where cyf=? order by rowid limit 1"), {month});
    return ClosedMonth{month, rows, text(first.valueAt(0, 0)), first.valueAt(0, 1).toDateTime()};
}

QStringList MonthClose::badNames()
{
    QStringList names;
    // A name held by three rows is listed once. Nulls are left out here because grouping would
    // gather them into one group; they are counted below, and one empty entry stands for them all.
    // tbgzff demands a name and takes it once a month, so these rows would make the insert in
    // close() fail.
    db::Recordset twice = query(
        m_connection, QStringLiteral("select vcxm from tbyggz where vcxm is not null group by vcxm having count(*)>1"));
    for (int r = 0; r < twice.recordCount(); ++r)
        names << twice.valueAt(r, 0).toString();
    db::Recordset missing = query(m_connection, QStringLiteral("select count(*) from tbyggz where vcxm is null"));
    if (missing.valueAt(0, 0).toInt() > 0)
        names << QString();
    return names;
}

QStringList MonthClose::replacedRows(const QString &month)
{
    // Must run before the month's rows are deleted, since the log lines are built from them.
    QStringList lines;
    db::Recordset rs = query(
        m_connection,
        QStringLiteral("select vcxm, vcssbm, fsfgz, vcjsr, djssj from tbgzff where cyf=? order by rowid"), {month});
    for (int r = 0; r < rs.recordCount(); ++r)
        lines << QStringLiteral("%1（%2）实发工资 %3，原结算人 %4 %5")
                     .arg(text(rs.valueAt(r, 0)), text(rs.valueAt(r, 1)), text(rs.valueAt(r, 2)),
                          text(rs.valueAt(r, 3)),
                          rs.valueAt(r, 4).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return lines;
}

// A copy of the file that passed its integrity check, else why there is none.
QString MonthClose::backupBeforeFirstClose(const QString &month)
{
    // Needs m_backupFirst to be set, which close() tests before calling. An empty return means
    // success.
    const backup::AutomaticBackup::Plan &plan = *m_backupFirst;
    try {
        const backup::CopyResult copy =
            backup::Backup::takeInto(plan.database, plan.folder, plan.keep, QDateTime::currentDateTime());
        // A copy that was written but failed its check counts as no backup, and the text names its
        // path so that it can be found.
        if (!copy.good)
            return QStringLiteral("备份 %1 没有通过检查：%2").arg(copy.path, copy.problem);
        backup::ProgramLog::writeTo(plan.log, QStringLiteral("月结 %1 前的备份：%2").arg(month, copy.path));
        return QString();
    } catch (const backup::BackupError &e) {
        return e.message();
    }
}

QString MonthClose::monthDigest(const QString &month)
{
    // The rows go in by rowid and the values in the order of paid.columns, so the same rows are
    // fed the same way on each run. The rowid itself is not part of the digest here.
    const db::PersonnelTable &paid = db::payrollHistoryTable();
    const db::Recordset rows =
        query(m_connection, QStringLiteral("select %1 from tbgzff where cyf=? order by rowid").arg(paid.columns.join(QLatin1Char(','))),
              {month});
    history::RowDigest digest;
    for (int r = 0; r < rows.recordCount(); ++r) {
        QVector<QVariant> row;
        for (int c = 0; c < paid.columns.size(); ++c)
            row << rows.valueAt(r, c);
        digest.add(row);
    }
    return digest.hex();
}

MonthClose::Result MonthClose::close(const QString &month, const QString &operatorName, const QDateTime &at,
                                     const std::optional<ClosedMonth> &seen)
{
    Result result;
    // `seen` is empty for a first close only, so a re-close skips the backup. The transaction is
    // not open yet, so the tables are not held while the file is copied.
    if (!seen && m_backupFirst) {
        result.backupProblem = backupBeforeFirstClose(month);
        if (!result.backupProblem.isEmpty()) {
            result.outcome = Outcome::BackupFailed;
            return result;
        }
    }

    const db::PersonnelTable &paid = db::payrollHistoryTable();
    db::Transaction transaction(m_connection, {paid.name, QStringLiteral("tbyggz"), QStringLiteral("tbgzffhz")});
    // Another desk may have closed or replaced the month since the operator
    // confirmed; its rows stay and the operator is told.
    const std::optional<ClosedMonth> now = closed(month);
    // Two empty values are equal; otherwise month, row count, operator and time must all agree. If
    // the operator saw no close but 52 rows now stand, `other` carries those 52; if the rows seen
    // are gone, `other` is empty.
    if (now != seen) {
        result.outcome = Outcome::ClosedByOther;
        result.other = now;
        return result;
    }
    result.badNames = badNames();
    if (!result.badNames.isEmpty()) {
        result.outcome = Outcome::BadNames;
        return result;
    }
    QStringList replaced;
    // Taken before the delete; on a first close it covers no rows.
    const QString before = monthDigest(month);
    // The old rows must go before the insert, because month and name together are unique in tbgzff
    // and the same employees would clash.
    if (seen) {
        replaced = replacedRows(month);
        execute(m_connection, QStringLiteral("delete from tbgzff where cyf=?"), {month});
    }
    // Must precede the insert, which copies fsfgz as tbyggz stores it.
    salary::recomputeNetPay(m_connection, Window);
    // What remains are the columns that tbyggz supplies under the same names. The three removals
    // rely on cyf standing first and vcjsr, djssj last in the list; their values are bound as
    // parameters instead.
    QStringList copied = paid.columns;
    copied.removeFirst(); // cyf
    copied.removeLast();  // djssj
    copied.removeLast();  // vcjsr
    // Where the engine can, each row goes to the digest as it is written.
    const QString tapped = m_connection.dialect().tapped(QStringList{QStringLiteral("rowid")} + paid.columns);
    history::RowDigest written;
    history::DigestTap tap(nullptr, written, int(paid.columns.size()));
    db::Command insert(m_connection);
    insert.setText(QStringLiteral("insert into tbgzff (%1) select ?, %2, ?, ? from tbyggz order by rowid%3")
                       .arg(paid.columns.join(QLatin1Char(',')), copied.join(QLatin1Char(',')),
                            tapped.isEmpty() ? QString() : QStringLiteral(" returning ") + tapped));
    // The order follows the three ? marks: month, operator, time. The time is cut to whole
    // seconds, so 18:30:05.250 is stored as 18:30:05.000.
    for (const QVariant &p : QVariantList{month, operatorName, at.addMSecs(-at.time().msec())})
        insert.addParameter(p);
    if (!tapped.isEmpty())
        insert.addTap(tap);
    result.rows = insert.execute();
    // A digest that missed a row would not describe the history. Throwing here comes before the
    // commit and before the change is recorded.
    if (!tapped.isEmpty() && tap.rows() != result.rows)
        throw db::DbError(db::Err::Fail,
                          QStringLiteral("结算写入了 %1 行，摘要却记下了 %2 行").arg(result.rows).arg(tap.rows()));
    // The month's totals by department, for the trend reports; a re-close
    // replaces them with those of the rows just written.
    execute(m_connection, QStringLiteral("delete from tbgzffhz where cyf=?"), {month});
    // Computed from tbgzff and not from tbyggz, so the totals agree with the history. Rows without
    // a department form one group of their own.
    execute(m_connection,
            QStringLiteral("insert into tbgzffhz (cyf, vcssbm, irs, fsfgz)"
                           " select cyf, vcssbm, count(*), sum(fsfgz) from tbgzff where cyf=? group by cyf, vcssbm"),
            {month});
    // Without a tap the rows just written are read back for the digest.
    const QString after = tapped.isEmpty() ? monthDigest(month) : written.hex();
    history::Change change;
    change.window = Window;
    change.action = seen ? QStringLiteral("重新结算") : QStringLiteral("月末结账");
    change.table = paid.name;
    change.key = month;
    change.rows = result.rows;
    change.digest = history::beforeAfter(before, after);
    history::record(m_connection, change);
    transaction.commit();

    // Logged after the commit, so a close that fails leaves no line saying that rows were
    // replaced.
    for (const QString &line : replaced)
        backup::ProgramLog::write(QStringLiteral("月结 %1 替换：%2；操作员 %3").arg(month, line, operatorName));
    backup::ProgramLog::write(seen ? QStringLiteral("月结 %1 重新结算：%2 名员工（替换 %3 行），操作员 %4")
                                         .arg(month).arg(result.rows).arg(replaced.size()).arg(operatorName)
                                   : QStringLiteral("月结 %1：%2 名员工，操作员 %3")
                                         .arg(month).arg(result.rows).arg(operatorName));
    return result;
}

} // namespace payroll
