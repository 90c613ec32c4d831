/*
 * Builds the connection strings that the data layer opens, from the stored settings and the
 * program folder. A personnel data source name, when one is set, selects the ODBC form; otherwise
 * the SQLite file is named. Every variable value goes through the same quoting, so a password
 * a;b'c is written 'a;b''c' and stays one value.
 */
#include "DeploymentSettings.h"

#include "ProgramFolder.h"
#include "ConnectionString.h"

namespace config {

namespace {

// Quoted as the data layer's parser reads them back.
QString quoted(const QString &value)
{
    return db::ConnectionString::quote(value);
}

} // namespace

QString personnelDatabasePath()
{
    return programFolder() + QStringLiteral("/vemo.mdb");
}

QString personnelConnectionString()
{
    const QString dsn = DeploymentSettings::personnelDsn();
    // The data source name alone decides: a PersonnelUser stored without one is ignored, and
    // DatabasePassword serves both forms.
    if (!dsn.isEmpty())
        return dataSourceConnectionString(dsn, DeploymentSettings::personnelUser(),
                                          DeploymentSettings::databasePassword());
    return personnelConnectionString(personnelDatabasePath(),
                                     DeploymentSettings::databasePassword());
}

QString personnelConnectionString(const QString &databasePath, const QString &databasePassword)
{
    return QStringLiteral("provider=SQLite;Database Password=")
        + quoted(databasePassword) + QStringLiteral(";data source=")
        + quoted(databasePath);
}

QString loginConnectionString()
{
    return dataSourceConnectionString(DeploymentSettings::loginDsn(), DeploymentSettings::loginUser(),
                                      DeploymentSettings::loginPassword());
}

QString dataSourceConnectionString(const QString &dsn, const QString &user, const QString &password)
{
    return QStringLiteral("dsn=") + quoted(dsn) + QStringLiteral(";uid=") + quoted(user)
        + QStringLiteral(";pwd=") + quoted(password);
}

} // namespace config
