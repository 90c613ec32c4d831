#pragma once

#include <QString>

namespace setup {

// The user's ODBC configuration: $ODBCINI when set, else ~/.odbc.ini.
class OdbcIni {
public:
    static QString userIniPath();
    // Sets `Driver` and `Database` of the data source `dsn` in `iniPath`,
    // keeping every other section and key; the file ends up with mode 0600.
    // Throws SetupError.
    static void writeDsn(const QString &iniPath, const QString &dsn, const QString &driver,
                         const QString &database);
};

} // namespace setup
