#pragma once

#include <QString>
#include <QVector>
#include <utility>

namespace setup {

// The user's ODBC data sources, written and read through unixODBC's installer
// (libodbcinst) in its user configuration mode, so that they land in the file
// that the driver manager reads: $ODBCINI when set, else .odbc.ini in the home
// folder of the user's password entry (not $HOME).
class OdbcIni {
public:
    // The file of the user's data sources, as the installer looks it up.
    static QString userIniPath();
    // Sets Driver, Database and NoCreat=1 (the driver never makes a missing
    // database file) of the data source `dsn`, keeping its other keys and every
    // other section; the file ends up with mode 0600. Throws SetupError.
    static void writeDsn(const QString &dsn, const QString &driver, const QString &database);
    // Sets the keys of the data source `dsn` in order, keeping its other keys
    // and every other section; the file ends up with mode 0600. Throws SetupError.
    static void writeKeys(const QString &dsn, const QVector<std::pair<QString, QString>> &keys);
    // Removes the data source `dsn`; nothing when it is absent. Throws SetupError.
    static void removeDsn(const QString &dsn);
    // A key of the data source `dsn`, empty when the key or the source is absent.
    static QString value(const QString &dsn, const QString &key);
};

} // namespace setup
