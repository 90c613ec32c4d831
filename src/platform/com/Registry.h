#pragma once

#include "Registration.h"

#include <QString>
#include <optional>

namespace com {

// The per-user component registry: <config folder>/Perlona/components.conf
// (XDG_CONFIG_HOME honoured), file mode 0600, one group per control name.
class Registry {
public:
    static QString filePath();

    // Records or replaces the entry of registration.progId. Returns false when
    // the file cannot be written.
    static bool add(const Registration &registration);
    // Removes the entry; true when the file is writable (also when there was none).
    static bool remove(const QString &progId);
    static std::optional<Registration> lookup(const QString &progId);
};

} // namespace com
