#pragma once

#include "RecordController.h"

// The leave cancellation controller over tbygkqxx: shows the attendance row
// last clicked in the attendance grid (SelectedAttendanceRow, a position in
// its own fresh reading of the table) and stamps the employee's rows with the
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
    // it writes nothing and asks for a row of the attendance grid.
    void SaveRecord() override;
    using RecordController::ClearScreen;
    using RecordController::LocateItems;

private:
    bool m_rowShown = false;
};
