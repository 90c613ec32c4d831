#include "DeploymentSettings.h"

#include "ProgramFolder.h"
#include "detail/ConnectionString.h"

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
    return QStringLiteral("dsn=") + quoted(DeploymentSettings::loginDsn())
        + QStringLiteral(";uid=") + quoted(DeploymentSettings::loginUser())
        + QStringLiteral(";pwd=") + quoted(DeploymentSettings::loginPassword());
}

} // namespace config
