/*
 * Scans typed text character by character, to trim it or to refuse it.
 */
#include "Blanks.h"

namespace forms {

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    // Bounded by begin, so text of blanks alone ends with both equal and gives an empty string.
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

bool breaksSingleLine(const QString &text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            return true;
    return false;
}

} // namespace forms
