#pragma once

#include <QString>

namespace forms {

// Removes leading and trailing blanks (U+0020) only: a tab, a line break or a
// full-width space is part of what was typed. Names are keyed this way
// everywhere, in the sign-in and in every record window.
QString trimBlanks(const QString &text);

// Whether `text` holds a line break (LF, CR, NEL, U+2028, U+2029) or another
// control character: a single-line box would store it but show a blank.
bool breaksSingleLine(const QString &text);

} // namespace forms
