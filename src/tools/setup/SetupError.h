#pragma once

#include <QString>
#include <stdexcept>

namespace setup {

// Exit codes of the tool.
enum ExitCode { Success = 0, Failed = 1, BadArguments = 2, NotRegistered = 3 };

// A failure the operator must see: its message goes to stderr, its code is
// the tool's exit status.
class SetupError : public std::runtime_error {
public:
    SetupError(ExitCode code, const QString &message)
        : std::runtime_error(message.toStdString()), m_code(code), m_message(message) {}

    ExitCode code() const noexcept { return m_code; }
    const QString &message() const noexcept { return m_message; }

private:
    ExitCode m_code;
    QString m_message;
};

} // namespace setup
