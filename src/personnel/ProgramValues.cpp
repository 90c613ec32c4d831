/*
 * Gives the program-wide variables their one definition and their starting values.
 */
#include "ProgramValues.h"

QString CurrentOperator;
qint32 SelectedAttendanceRow = 0;
QString SelectedAttendanceKey;
