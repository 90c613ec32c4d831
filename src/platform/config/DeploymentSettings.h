#pragma once

#include <QString>

namespace config {

// The four deployment settings, kept in one store in the user's configuration
// folder ($XDG_CONFIG_HOME/Perlona/Perlona.conf), file mode 0600.
class DeploymentSettings {
public:
    static QString databasePassword();
    static QString loginDsn();        // default "vemo"
    static QString loginUser();
    static QString loginPassword();
    // Hours between automatic backups (BackupInterval, default 24; 0 = at every start).
    static double backupIntervalHours();
    // Good backup copies kept (BackupKeep, default 14, at least 1).
    static int backupKeep();

    // Writes all four at once and makes the file 0600 (its folder 0700).
    // Throws std::runtime_error when the folder or the file cannot be written.
    static void write(const QString &databasePassword, const QString &loginDsn,
                      const QString &loginUser, const QString &loginPassword);

    // The personnel database on a server: an ODBC data source and the role it
    // signs in as, with DatabasePassword as the role's password. Empty: the
    // SQLite file in the program folder.
    static QString personnelDsn();
    static QString personnelUser();
    // Writes both (empty names the file again); the file stays 0600.
    // Throws std::runtime_error.
    static void writePersonnelServer(const QString &dsn, const QString &user);

    // Any other value of the store (e.g. "HelpViewer"), `fallback` when absent.
    static QString value(const QString &key, const QString &fallback = {});
    // Writes one such value (e.g. "OrganisationName"); the file stays 0600.
    // Throws std::runtime_error.
    static void setValue(const QString &key, const QString &value);

    static QString filePath();
    // Test seam: the folder that stands for the user's configuration folder
    // (empty = the real one).
    static void setConfigFolder(const QString &folder);
};

// <program folder>/vemo.mdb
QString personnelDatabasePath();
// provider=SQLite;Database Password='...';data source='<program folder>/vemo.mdb',
// or dsn=...;uid=...;pwd=... when the personnel database is on a server;
// values quoted so that no value can add or change a key.
QString personnelConnectionString();
// The same for a given file and gate password (the setup tool works on a
// folder of its choice).
QString personnelConnectionString(const QString &databasePath, const QString &databasePassword);

// The login control's connection string: keys dsn, uid, pwd in that order;
// values quoted so that no value can add or change a key.
QString loginConnectionString();
// dsn=...;uid=...;pwd=... for any data source, user and password.
QString dataSourceConnectionString(const QString &dsn, const QString &user, const QString &password);

} // namespace config
