/*
 * Converts between dates and the text of masked date boxes, with one format.
 */
#include "MaskedDate.h"

namespace {
const QString Format = QStringLiteral("MM/dd/yyyy");
} // namespace

QDate parseMaskedDate(const QString &text)
{
    return QDate::fromString(text, Format);
}

QString maskedDateText(const QDate &date)
{
    return date.toString(Format);
}
