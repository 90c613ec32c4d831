#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A private world for one test: a temporary program folder, configuration
// folder (XDG_CONFIG_HOME) and ODBC configuration (ODBCINI), so that a test
// never touches the user's data. Restores the environment when destroyed.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    TestEnvironment(const TestEnvironment &) = delete;
    TestEnvironment &operator=(const TestEnvironment &) = delete;

    QString root() const { return m_root.path(); }
    QString programFolder() const { return m_root.path() + QStringLiteral("/bin"); }
    QString configFolder() const { return m_root.path() + QStringLiteral("/config"); }
    QString odbcIni() const { return m_root.path() + QStringLiteral("/odbc.ini"); }
    QString databasePath() const { return programFolder() + QStringLiteral("/vemo.mdb"); }

    // The folder where the built programs lie (build/bin).
    static QString buildProgramFolder();

private:
    QTemporaryDir m_root;
    QByteArray m_oldXdg, m_oldOdbcIni;
    bool m_hadXdg, m_hadOdbcIni;
};

} // namespace testsupport
