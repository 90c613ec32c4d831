#include "NetPay.h"

#include "ChangeHistory.h"
#include "Command.h"
#include "Connection.h"
#include "Dialect.h"
#include "Recordset.h"
#include <QStringList>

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

int recomputeNetPay(db::Connection &connection, const QString &window)
{
    constexpr int FewRows = 1000;
    const QString formula = netPayFormula();
    db::Command read(connection);
    // The rows the statement will change, read with what they will hold.
    read.setText(QStringLiteral("select vcxm, fsfgz, %1, rowid as ih from tbyggz where %2 order by rowid")
                     .arg(formula, connection.dialect().differs(QStringLiteral("fsfgz"), formula)));
    const db::Recordset changing = read.executeQuery();
    if (changing.recordCount() == 0)
        return 0;
    history::RowDigest before, after;
    for (int r = 0; r < changing.recordCount(); ++r) {
        before.add({changing.valueAt(r, 0), changing.valueAt(r, 1)});
        after.add({changing.valueAt(r, 0), changing.valueAt(r, 2)});
    }
    int rows = 0;
    db::Command update(connection);
    if (changing.recordCount() <= FewRows) {
        // A few rows are written by their identity: one scan of the table, not two.
        update.setText(netPayEveryRow() + QStringLiteral(" where rowid=?"));
        for (int r = 0; r < changing.recordCount(); ++r) {
            update.clearParameters();
            update.addParameter(changing.valueAt(r, 3));
            rows += update.execute();
        }
    } else {
        update.setText(netPayRecomputation(connection.dialect()));
        rows = update.execute();
    }
    if (rows > 0) {
        history::Change change;
        change.window = window;
        change.action = QStringLiteral("重新计算");
        change.table = QStringLiteral("tbyggz");
        change.rows = rows;
        change.digest = history::beforeAfter(before.hex(), after.hex());
        history::record(connection, change);
    }
    return rows;
}

} // namespace salary
