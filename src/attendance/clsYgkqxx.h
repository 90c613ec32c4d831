#pragma once

#include "RecordController.h"

// The attendance window's record controller over tbygkqxx, keyed on vcxm:
// eight masked date boxes that travel as MM/DD/YYYY and are stored as dates.
class clsYgkqxx : public FullRecordController {
public:
    clsYgkqxx();
    // The table, its columns with their controls and captions, the key.
    static Setup setup();

};
