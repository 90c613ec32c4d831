#pragma once

#include <QVariant>

class QDateTimeEdit;

namespace forms {

// A date picker that may hold no date: it then shows "未填" and gives a Null
// date. Its lowest date stands for "no date", so a real date is one after
// it. Delete clears the picker; the calendar of a picker without a date opens
// at today's month, and a digit or arrow typed into it starts from today.
// Safe to call more than once.
void allowNoDate(QDateTimeEdit *picker);

// Clears the picker (it shows "未填"); prepares it when needed.
void clearDate(QDateTimeEdit *picker);
bool hasNoDate(const QDateTimeEdit *picker);

// The picker's date, or a Null date when it has none.
QVariant pickedDate(const QDateTimeEdit *picker);
// Shows `date`; a Null or invalid one clears the picker.
void showDate(QDateTimeEdit *picker, const QVariant &date);

inline constexpr const char *NoDateText = "未填";

} // namespace forms
