#pragma once

#include "RecordController.h"

// The password change's record controller over tbdlxx: the reduced one, with
// only rs, flag, rowNumber, Form, SaveRecord and LocateItems. The account it
// changes is the signed-in operator's (CurrentOperator).
class clsXgmm : public RecordController {
public:
    clsXgmm();

    using RecordController::Form;
    // Compares the two entries (exactly) and, when they agree, are not empty
    // and hold no line break or control character, stores the argon2id hash of the new password for the operator's
    // account. Only a change that really changed a row sets the OK button's
    // tooltip and pointer; every refusal and failure is told in a message box.
    void SaveRecord() override;
    using RecordController::LocateItems;

protected:
    QString recordKey() const override;
    void reportSaveFailure(const db::DbError &error) override;
};
