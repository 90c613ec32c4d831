#pragma once

#include <QString>
#include <QtGlobal>

// Program-wide values of Perlona, visible to every window and controller.

// The signed-in operator's user name as stored in tbdlxx.vcyhm; empty until the
// sign-in admits someone, written only by the sign-in window.
extern QString CurrentOperator;

// The attendance grid row last clicked (1 = first data row), 0 at start; written
// by the attendance window, read by leave cancellation. 32 bits, so that a
// row past 32767 of a large table is not taken for another.
extern qint32 SelectedAttendanceRow;

// The employee (vcxm as stored) of that row when it was clicked, written with
// it: leave cancellation takes the row at that position only while it still
// holds this employee, since rows above it may have been deleted since.
extern QString SelectedAttendanceKey;
