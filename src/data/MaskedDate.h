#pragma once

#include <QDate>
#include <QString>

// The MM/DD/YYYY text of a masked date box is read and written here only, so
// that a date shown in the box reads back as the same date.

// The date the text names; an invalid QDate when it names none (prompt
// characters, a 13th month, 02/30, any other text).
QDate parseMaskedDate(const QString &text);

// The text the box shows for `date`.
QString maskedDateText(const QDate &date);
