#pragma once

#include <QString>
#include <stdexcept>

namespace backup {

// A copy that could not be made or a file that was refused; the message is
// meant for the operator. `databaseDamaged` says the source itself is broken.
class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString &message, bool databaseDamaged = false)
        : std::runtime_error(message.toStdString()), m_message(message),
          m_databaseDamaged(databaseDamaged) {}
    const QString &message() const noexcept { return m_message; }
    bool databaseDamaged() const noexcept { return m_databaseDamaged; }

private:
    QString m_message;
    bool m_databaseDamaged;
};

} // namespace backup
