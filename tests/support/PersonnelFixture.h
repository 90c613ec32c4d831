#pragma once

#include <QString>

namespace testsupport {

class TestEnvironment;

// A fresh personnel database (full schema, password gate) at the
// environment's vemo.mdb. When the settings layer is built in, its
// DatabasePassword is set too, so the program's own connection string opens it.
class PersonnelFixture {
public:
    static QString defaultPassword() { return QStringLiteral("门禁;pw='x'"); }
    // Returns the connection string that opens the new database.
    static QString create(const TestEnvironment &env, const QString &databasePassword = defaultPassword());
    // The connection string for any file and password.
    static QString connectionString(const QString &path, const QString &databasePassword);
};

} // namespace testsupport
