#pragma once

#include <QString>

namespace com {

// One registered control: its name, its class identity and the absolute path
// of the library that holds it.
struct Registration {
    QString progId;
    QString classId;
    QString libraryPath;
};

} // namespace com
