#pragma once

#include "RecordController.h"

// The work evaluation window's record controller over tbyggzpj, keyed on the
// name. Every value is free text as the operator typed it.
class clsYggzpj : public FullRecordController {
public:
    clsYggzpj();
    // The table, its columns with their controls and captions, the key.
    static Setup setup();

    // The frame's display, then the four evaluation columns widened so that
    // their texts can be read in the grid.
    void DisplayContent() override;
};
