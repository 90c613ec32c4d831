/*
 * Program-wide values; the sign-in sets the operator, the main window shows it.
 */
#include "ProgramValues.h"

QString CurrentOperator;
qint16 SelectedAttendanceRow = 0;
