#include "NetPay.h"

#include "Dialect.h"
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

} // namespace salary
