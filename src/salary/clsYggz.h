#pragma once

#include "RecordController.h"

// The salary window's record controller over tbyggz, keyed on the name.
class clsYggz : public FullRecordController {
public:
    clsYggz();

    // Recomputes the net pay of every row in one statement (writing the rows
    // it changes), then shows the first row.
    void CalculateSalary();

protected:
    void reportSaveFailure(const db::DbError &error) override;
};
