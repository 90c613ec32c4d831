/*
 * Turns a cell's typed value into the text that a page or a find shows.
 */
#include "TableSource.h"

#include "RecordsetModel.h"
#include <QDate>
#include <QDateTime>

namespace data {

QString TableSource::plainText(const QVariant &value, CellKind kind)
{
    // Comes before the Null test, so a Null presence cell reads 无 instead of staying empty.
    if (kind == CellKind::Presence)
        return value.toBool() ? QStringLiteral("有") : QStringLiteral("无");
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        // Numbers as the grid shows them.
        return forms::RecordsetModel::plainText(value);
    }
}

} // namespace data
