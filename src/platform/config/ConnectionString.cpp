/*
 * Builds the connection strings for the personnel database and the login source from the
 * deployment settings and the program folder. Every inserted value passes through
 * quoteConnectionValue().
 */
#include "ConnectionString.h"

#include "DeploymentSettings.h"
#include "ProgramFolder.h"

namespace config {

QString quoteConnectionValue(const QString &value)
{
    // A quote inside the value is doubled before the outer pair is added: a'b;c becomes 'a''b;c',
    // which keeps the semicolon inside the value.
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
    return QStringLiteral("provider=SQLite;Database Password=")
        + quoteConnectionValue(DeploymentSettings::databasePassword())
        + QStringLiteral(";data source=") + quoteConnectionValue(personnelDatabasePath());
}

QString loginConnectionString()
{
    return QStringLiteral("dsn=") + quoteConnectionValue(DeploymentSettings::loginDsn())
        + QStringLiteral(";uid=") + quoteConnectionValue(DeploymentSettings::loginUser())
        + QStringLiteral(";pwd=") + quoteConnectionValue(DeploymentSettings::loginPassword());
}

} // namespace config
