#pragma once

#include "RecordController.h"

// The salary window's record controller over tbyggz, keyed on the name.
class clsYggz : public FullRecordController {
public:
    clsYggz();
    // The table, its columns with their controls and captions, the key.
    static Setup setup();

    // Recomputes the net pay of every row in one statement (writing the rows
    // it changes), then shows the first row.
    void CalculateSalary();

protected:
    void reportSaveFailure(const db::DbError &error) override;
};
