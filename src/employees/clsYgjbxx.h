#pragma once

#include "RecordController.h"

// The employee window's record controller over tbygjbxx, keyed on cbh exactly
// as typed. Shows the photo with the photo routines; never saves it.
class clsYgjbxx : public FullRecordController {
public:
    clsYgjbxx();
    // The table, its columns with their controls and captions, the key.
    static Setup setup();

    // The current row into the controls, its photo into Image1, the grid.
    void DisplayContent() override;
    // Empties the boxes, leaves the date pickers, shows the blank photo
    // "clear.bmp" of the program folder (no picture when it is missing).
    void ClearScreen() override;
    // Stores the photo file into the current row (ImageModal::StorePhoto)
    // with its entry in the change history, both or neither. False when
    // nothing was stored; the operator has been told why.
    bool StorePhoto(const QString &path);
};
