#pragma once

#include <QString>

struct sqlite3;

namespace testsupport {

// Holds the database's write lock from another connection until destroyed,
// as another program writing to the file would.
class WriteLock {
public:
    explicit WriteLock(const QString &path);
    ~WriteLock();
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

private:
    sqlite3 *m_db = nullptr;
};

} // namespace testsupport
