#pragma once

#include "RecordController.h"

// The employee window's record controller over tbygjbxx, keyed on cbh as typed.
class clsYgjbxx : public RecordController {
public:
    clsYgjbxx();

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
    void ClearScreen() override;

protected:
    void prepareSave(db::Command &command, bool inserting, const QString &updateKey) override;
};
