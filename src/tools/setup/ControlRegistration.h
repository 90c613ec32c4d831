#pragma once

#include <QString>

namespace setup {

// Registers the login control library of a program folder with the tool that
// ships beside it (`regsvr`), so the sign-in window can create the control.
class ControlRegistration {
public:
    enum class Outcome { Registered, Missing, Failed };
    struct Result {
        Outcome outcome;
        QString message; // what the operator reads
    };

    static Result registerIn(const QString &folder);
};

} // namespace setup
