#pragma once

#include "RecordController.h"

// The attendance window's record controller over tbygkqxx, keyed on vcxm:
// eight masked date boxes that travel as MM/DD/YYYY and are stored as dates.
class clsYgkqxx : public RecordController {
public:
    clsYgkqxx();

    using RecordController::DisplayContent;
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
    using RecordController::ClearScreen;
    using RecordController::LocateItems;
};
