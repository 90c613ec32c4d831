#pragma once

#include "RecordController.h"

// The work evaluation window's record controller over tbyggzpj, keyed on the
// name. Every value is free text as the operator typed it.
class clsYggzpj : public RecordController {
public:
    clsYggzpj();

    using RecordController::MoveFirst;
    using RecordController::MovePrecoius;
    using RecordController::MoveNext;
    using RecordController::MoveLast;
    using RecordController::AddRecord;
    using RecordController::CancelOperating;
    using RecordController::ModifyRecord;
    using RecordController::dataSource;
    using RecordController::SaveRecord;
    using RecordController::DeleteRecord;
    using RecordController::LocateItems;
    using RecordController::ClearScreen;

    // The frame's display, then the four evaluation columns widened so that
    // their texts can be read in the grid.
    void DisplayContent() override;
};
