#pragma once

#include "RecordController.h"

// The salary window's record controller over tbyggz, keyed on the name.
class clsYggz : public RecordController {
public:
    clsYggz();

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

    using RecordController::DisplayContent;
    using RecordController::ClearScreen;
    // Recomputes the net pay of every row in one statement, then shows the first row.
    void CalculateSalary();

protected:
    void reportSaveFailure(const db::DbError &error) override;
};
