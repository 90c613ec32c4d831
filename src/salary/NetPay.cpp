#include "NetPay.h"

#include "ChangeHistory.h"
#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "Dialect.h"
#include "Recordset.h"
#include "SideRead.h"
#include <QStringList>
#include <algorithm>

namespace salary {

namespace {

QString sumOf(bool deductions)
{
    QStringList columns;
    for (const Component &c : components())
        if (c.deduction == deductions)
            columns << c.column;
    return QLatin1Char('(') + columns.join(QLatin1Char('+')) + QLatin1Char(')');
}

} // namespace

const QVector<Component> &components()
{
    static const QVector<Component> list{
        {QStringLiteral("fdx"), QStringLiteral("底薪"), false},
        {QStringLiteral("fbt"), QStringLiteral("补贴"), false},
        {QStringLiteral("fjj"), QStringLiteral("奖金"), false},
        {QStringLiteral("fjb"), QStringLiteral("加班"), false},
        {QStringLiteral("fzfbt"), QStringLiteral("住房补贴"), false},
        {QStringLiteral("ffz"), QStringLiteral("房租"), true},
        {QStringLiteral("fylj"), QStringLiteral("养老金"), true},
        {QStringLiteral("fylbx"), QStringLiteral("医疗保险"), true},
        {QStringLiteral("fzfgjj"), QStringLiteral("住房公积金"), true},
        {QStringLiteral("fsds"), QStringLiteral("所得税"), true},
    };
    return list;
}

QString additionsSql()
{
    return sumOf(false);
}

QString deductionsSql()
{
    return sumOf(true);
}

QString netPayFormula()
{
    return additionsSql() + QLatin1Char('-') + deductionsSql();
}

QString netPayEveryRow()
{
    return QStringLiteral("update tbyggz set fsfgz=") + netPayFormula();
}

QString netPayRecomputation(const db::Dialect &dialect)
{
    const QString formula = netPayFormula();
    return netPayEveryRow() + QStringLiteral(" where ") + dialect.differs(QStringLiteral("fsfgz"), formula);
}

namespace {

// Where the engine cannot hand over the rows it changes (the server): the
// rows due are locked as they are read, in the order of their identity as
// every recomputation takes them, with what they will hold, then exactly
// those are written by their identity. Saves of the other rows go on
// meanwhile; a row another desk saves first is read as that save left it,
// and holds still until the end, so the write gives it what was read.
int readThenWrite(db::Connection &connection, history::RowDigest &before, history::RowDigest &after)
{
    // In as few statements as a value of its size allows: the change log takes
    // a statement that wrote most of the table as a change of all of it, and
    // a window then reads it whole instead of row by row.
    constexpr int Chunk = 1000000;
    const QString formula = netPayFormula();
    db::Command read(connection);
    read.setText(QStringLiteral("select vcxm, fsfgz, %1, rowid as ih from tbyggz where %2 order by rowid for update")
                     .arg(formula, connection.dialect().differs(QStringLiteral("fsfgz"), formula)));
    const db::Recordset changing = read.executeQuery();
    const int due = changing.recordCount();
    for (int r = 0; r < due; ++r) {
        before.add({changing.valueAt(r, 0), changing.valueAt(r, 1)});
        after.add({changing.valueAt(r, 0), changing.valueAt(r, 2)});
    }
    int rows = 0;
    db::Command update(connection);
    update.setText(netPayEveryRow() + QStringLiteral(" where rowid = any(cast(? as bigint[]))"));
    for (int from = 0; from < due; from += Chunk) {
        QStringList ids;
        for (int r = from; r < std::min(due, from + Chunk); ++r)
            ids << QString::number(changing.valueAt(r, 3).toLongLong());
        update.clearParameters();
        update.addParameter(QLatin1Char('{') + ids.join(QLatin1Char(',')) + QLatin1Char('}'));
        rows += update.execute();
    }
    if (rows != due)
        throw db::DbError(db::Err::Fail, QStringLiteral("重新计算锁定了 %1 行，却改动了 %2 行").arg(due).arg(rows));
    return rows;
}

} // namespace

int recomputeNetPay(db::Connection &connection, const QString &window)
{
    auto before = std::make_unique<history::RowDigest>(), after = std::make_unique<history::RowDigest>();
    int rows = 0;
    const db::Dialect &dialect = connection.dialect();
    if (dialect.taps()) {
        // Each row that changes goes to the digests with its name, the net pay
        // it holds and the one it gets, handed over by the engine as it writes
        // the row. Past a few rows that costs more than reading them on a
        // thread of their own, over what this transaction sees, while the
        // engine writes: the statement is stopped (and undone) and run again so.
        constexpr qint64 FewRows = 256;
        const QString formula = netPayFormula();
        const QString changing = dialect.differs(QStringLiteral("fsfgz"), formula);
        const QString values =
            dialect.tapped({QStringLiteral("rowid"), QStringLiteral("vcxm"), QStringLiteral("fsfgz"), formula});
        auto tap = std::make_unique<history::DigestTap>(before.get(), *after, 1, 1);
        tap->stopAfter(FewRows);
        db::Command update(connection);
        update.setText(QStringLiteral("update tbyggz set fsfgz=%1 where %2").arg(values, changing));
        update.addTap(*tap);
        try {
            rows = update.execute();
        } catch (const db::DbError &) {
            if (!tap->stopped())
                throw;
            before = std::make_unique<history::RowDigest>();
            after = std::make_unique<history::RowDigest>();
            tap = std::make_unique<history::DigestTap>(before.get(), *after, 1, 1);
            db::Command read(connection);
            read.setText(QStringLiteral("select %1 from tbyggz where %2 order by rowid").arg(values, changing));
            read.addTap(*tap);
            const std::unique_ptr<db::SideRead> aside = read.readAside();
            update.clearParameters();
            if (aside) {
                update.setText(netPayRecomputation(dialect));
            } else {
                update.addTap(*tap);
            }
            rows = update.execute();
            if (aside)
                aside->finish();
        }
        if (tap->rows() != rows)
            throw db::DbError(db::Err::Fail,
                              QStringLiteral("重新计算改动了 %1 行，摘要却记下了 %2 行").arg(rows).arg(tap->rows()));
    } else {
        rows = readThenWrite(connection, *before, *after);
    }
    if (rows > 0) {
        history::Change change;
        change.window = window;
        change.action = QStringLiteral("重新计算");
        change.table = QStringLiteral("tbyggz");
        change.rows = rows;
        change.digest = history::beforeAfter(before->hex(), after->hex());
        history::record(connection, change);
    }
    return rows;
}

} // namespace salary
