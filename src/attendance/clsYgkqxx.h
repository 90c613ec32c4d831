#pragma once

#include "RecordController.h"

// The attendance window's record controller over tbygkqxx, keyed on vcxm:
// eight masked date boxes that travel as MM/DD/YYYY and are stored as dates.
class clsYgkqxx : public FullRecordController {
public:
    clsYgkqxx();

};
