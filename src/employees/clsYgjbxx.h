#pragma once

#include "RecordController.h"

// The employee window's record controller over tbygjbxx, keyed on cbh exactly
// as typed. Shows the photo with the photo routines; never saves it.
class clsYgjbxx : public RecordController {
public:
    clsYgjbxx();

    using RecordController::SaveRecord;
    using RecordController::MoveFirst;
    using RecordController::MovePrecoius;
    using RecordController::MoveNext;
    using RecordController::MoveLast;
    using RecordController::AddRecord;
    using RecordController::CancelOperating;
    using RecordController::ModifyRecord;
    using RecordController::dataSource;
    using RecordController::DeleteRecord;
    using RecordController::LocateItems;

    // The current row into the controls, its photo into Image1, the grid.
    void DisplayContent() override;
    // Empties the boxes, leaves the date pickers, shows the blank photo
    // "clear.bmp" of the program folder (no picture when it is missing).
    void ClearScreen() override;
};
