#pragma once

#include <QString>

namespace setup {

// Where the tool's passwords come from: a file, the terminal, or chance.
class Secrets {
public:
    // The first line of `path` without its line end. Throws SetupError
    // (BadArguments) when the file cannot be read or the line is empty.
    static QString firstLine(const QString &option, const QString &path);
    // True when a password can be asked for on the terminal.
    static bool canPrompt();
    // Asks twice on the terminal without echo. Throws SetupError when the two
    // differ, the answer is empty or input ends.
    static QString prompt(const QString &label);
    // `length` characters drawn uniformly from letters and digits that are
    // hard to confuse, from libsodium's generator.
    static QString randomPassword(int length);
};

} // namespace setup
