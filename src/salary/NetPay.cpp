#include "NetPay.h"

#include "Dialect.h"

namespace salary {

QString netPayFormula()
{
    return QStringLiteral("(fdx+fbt+fjj+fjb+fzfbt)-(ffz+fylj+fylbx+fzfgjj+fsds)");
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
