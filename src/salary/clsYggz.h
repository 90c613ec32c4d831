#pragma once

#include "RecordController.h"

// The salary window's record controller over tbyggz, keyed on vcxm.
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

    void DisplayContent() override;
    using RecordController::ClearScreen;
    // Recomputes the net pay of every row in one statement, then shows the first row.
    void CalculateSalary();

protected:
    void prepareSave(db::Command &command, bool inserting, const QString &updateKey) override;
    void reportSaveFailure(const db::DbError &error) override;
};
