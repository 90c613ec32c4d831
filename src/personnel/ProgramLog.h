#pragma once

#include <QString>

namespace backup {

// The program's log, <program folder>/perlona.log (mode 0600): one line per
// event with its local time. It holds paths and reasons, never a password.
class ProgramLog {
public:
    static QString path();
    // Appends one line; a log that cannot be written is not worth a failure.
    static void write(const QString &line);
    // The same into the log at `logPath` (for threads, which leave the
    // program folder to the window thread).
    static void writeTo(const QString &logPath, const QString &line);
};

} // namespace backup
