#pragma once

#include "TestEnvironment.h"

#include <QString>
#include <vector>

namespace testsupport {

// Root reads and writes whatever the modes say. Run as root, this hands the
// files under `root` to an unprivileged user and makes this thread's file
// accesses as that user (setfsuid) until it goes, so that modes that keep an
// operator out keep the program out too. Run as anyone else, the modes apply
// as they are and it does nothing.
class AnotherUser {
public:
    explicit AnotherUser(const QString &root);
    ~AnotherUser();
    AnotherUser(const AnotherUser &) = delete;
    AnotherUser &operator=(const AnotherUser &) = delete;

    // Makes `path` a file the user may not read: root's, mode 0600 (mode 0
    // when not run as root).
    void keepOut(const QString &path);
    // Takes the write permission of the folder `path` away from the user.
    void makeReadOnly(const QString &path);

private:
    bool m_switched = false;
};

// What keeps the operator out of the environment's database file, and the
// word the program must say for it.
struct AccessCase {
    const char *name;
    void (*fault)(AnotherUser &user, const TestEnvironment &env);
    const char *cause;
};
const std::vector<AccessCase> &databaseAccessCases();

} // namespace testsupport
