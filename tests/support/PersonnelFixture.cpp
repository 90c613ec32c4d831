#include "PersonnelFixture.h"

#include "TestEnvironment.h"
#if __has_include("PersonnelSchema.h")
#include "PersonnelSchema.h"
#include "detail/ConnectionString.h"
#define HAVE_DB 1
#endif
#if __has_include("DeploymentSettings.h")
#include "DeploymentSettings.h"
#define HAVE_CONFIG 1
#endif

namespace testsupport {

#ifdef HAVE_DB
QString PersonnelFixture::connectionString(const QString &path, const QString &databasePassword)
{
    return db::ConnectionString()
        .add(QStringLiteral("provider"), QStringLiteral("SQLite"))
        .add(QStringLiteral("Database Password"), databasePassword)
        .add(QStringLiteral("data source"), path)
        .toString();
}

QString PersonnelFixture::create(const TestEnvironment &env, const QString &databasePassword)
{
    db::createPersonnelDatabase(env.databasePath(), databasePassword);
#ifdef HAVE_CONFIG
    using config::DeploymentSettings;
    DeploymentSettings::write(databasePassword, DeploymentSettings::loginDsn(),
                              DeploymentSettings::loginUser(), DeploymentSettings::loginPassword());
#endif
    return connectionString(env.databasePath(), databasePassword);
}
#endif

} // namespace testsupport
