#include "DeploymentSettings.h"

#include "ProgramFolder.h"

namespace config {

QString quoteConnectionValue(const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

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
        + quoteConnectionValue(databasePassword) + QStringLiteral(";data source=")
        + quoteConnectionValue(databasePath);
}

QString loginConnectionString()
{
    return QStringLiteral("dsn=") + quoteConnectionValue(DeploymentSettings::loginDsn())
        + QStringLiteral(";uid=") + quoteConnectionValue(DeploymentSettings::loginUser())
        + QStringLiteral(";pwd=") + quoteConnectionValue(DeploymentSettings::loginPassword());
}

} // namespace config
