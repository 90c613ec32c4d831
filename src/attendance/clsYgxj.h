#pragma once

#include "RecordController.h"

// The leave cancellation controller over tbygkqxx: shows the attendance row
// last clicked in the attendance grid (SelectedAttendanceRow, a position in
// its own fresh reading of the table, while that row still holds the employee
// clicked, SelectedAttendanceKey) and stamps the employee's rows with the
// cancellation time and the leave days. No add, modify, cancel or delete.
class clsYgxj : public RecordController {
public:
    clsYgxj();

    void DisplayContent() override;
    using RecordController::MoveFirst;
    using RecordController::MovePrecoius;
    using RecordController::MoveNext;
    using RecordController::MoveLast;
    // Stamps dxjsj with now and iqjts with the calendar days from each row's
    // own dqjsj to today, for every row of the name shown. With no row shown
    // it writes nothing and asks for a row of the attendance grid, or, when
    // the row clicked has changed since, to click it again.
    void SaveRecord() override;
    using RecordController::ClearScreen;
    using RecordController::LocateItems;

    // A row was clicked, but its position no longer holds that employee.
    bool rowChanged() const { return m_rowChanged; }

private:
    bool m_rowShown = false;
    bool m_rowChanged = false; // a row was clicked, but the position no longer holds its employee
};
