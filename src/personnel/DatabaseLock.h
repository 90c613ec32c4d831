#pragma once

#include <QString>
#include <optional>

namespace backup {

// An advisory lock (flock) on the lock file beside the database,
// "<database>.lock": every running Perlona holds it shared, a restore needs it
// exclusive. The file is opened close-on-exec, so programs that Perlona starts
// (dog outlives it) never inherit the lock.
class DatabaseLock {
public:
    // Waits for the shared lock (a restore in progress takes seconds).
    // Throws BackupError when the lock file cannot be made.
    static DatabaseLock shared(const QString &databasePath);
    // The exclusive lock without waiting: nothing when any holder is there.
    // Throws BackupError when the lock file cannot be made.
    static std::optional<DatabaseLock> tryExclusive(const QString &databasePath);

    static QString lockPath(const QString &databasePath);

    DatabaseLock(DatabaseLock &&other) noexcept;
    DatabaseLock &operator=(DatabaseLock &&other) noexcept;
    ~DatabaseLock(); // releases it
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

private:
    explicit DatabaseLock(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace backup
