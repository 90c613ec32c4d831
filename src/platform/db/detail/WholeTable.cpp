/*
 * Recognises a bare whole-table select with one anchored pattern.
 */
#include "WholeTable.h"

#include <QRegularExpression>

namespace db::detail {

QString wholeTableOf(const QString &sql, const QVector<QVariant> &parameters)
{
    static const QRegularExpression wholeTable(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!parameters.isEmpty())
        return QString();
    // A column list, a where clause or a quoted name fails the match; "SELECT * FROM Users;" gives
    // "Users".
    const auto m = wholeTable.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace db::detail
