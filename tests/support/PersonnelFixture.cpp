#include "PersonnelFixture.h"

#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "PersonnelSchema.h"
#include "Recordset.h"
#include "ConnectionString.h"

QString PersonnelFixture::connectionString(const QString &path, const QString &databasePassword)
{
    return db::ConnectionString()
        .add(QStringLiteral("provider"), QStringLiteral("SQLite"))
        .add(QStringLiteral("Database Password"), databasePassword)
        .add(QStringLiteral("data source"), path)
        .toString();
}

QString PersonnelFixture::create(const testsupport::TestEnvironment &env, const QString &databasePassword)
{
    db::createPersonnelDatabase(env.databasePath(), databasePassword);
    using config::DeploymentSettings;
    DeploymentSettings::write(databasePassword, DeploymentSettings::loginDsn(),
                              DeploymentSettings::loginUser(), DeploymentSettings::loginPassword());
    return connectionString(env.databasePath(), databasePassword);
}

void PersonnelFixture::SetUp()
{
    if (!onServer()) {
        create(env);
        return;
    }
    serverDatabase = std::make_unique<testsupport::PostgresDatabase>(testsupport::PostgresServer::shared());
    testsupport::usePersonnelDatabaseOnServer(testsupport::PostgresServer::shared(), *serverDatabase);
}

void PersonnelFixture::setUpOnOwnServer()
{
    ownServer = testsupport::PostgresServer::startPrivate();
    serverDatabase = std::make_unique<testsupport::PostgresDatabase>(*ownServer);
    testsupport::usePersonnelDatabaseOnServer(*ownServer, *serverDatabase);
}

void PersonnelFixture::breakDatabasePassword()
{
    using config::DeploymentSettings;
    DeploymentSettings::write(QStringLiteral("wrong"), DeploymentSettings::loginDsn(), DeploymentSettings::loginUser(),
                              DeploymentSettings::loginPassword());
}

void PersonnelFixture::mendDatabasePassword()
{
    using config::DeploymentSettings;
    const testsupport::PostgresServer *server =
        ownServer ? ownServer.get() : onServer() ? &testsupport::PostgresServer::shared() : nullptr;
    DeploymentSettings::write(server ? server->password() : DatabasePassword,
                              DeploymentSettings::loginDsn(), DeploymentSettings::loginUser(),
                              DeploymentSettings::loginPassword());
}

void PersonnelFixture::TearDown()
{
    messages.stop();
}

namespace {

// Runs `sql` with its parameters on a connection of its own and hands the
// command to `use`.
template <class F> auto onOwnConnection(const QString &sql, const QVector<QVariant> &parameters, F use)
{
    db::Connection connection;
    connection.open(config::personnelConnectionString());
    db::Command command(connection);
    command.setText(sql);
    for (const QVariant &p : parameters)
        command.addParameter(p);
    return use(command);
}

} // namespace

void PersonnelFixture::exec(const QString &sql, const QVector<QVariant> &parameters)
{
    onOwnConnection(sql, parameters, [](db::Command &command) { return command.execute(); });
}

QVariantList PersonnelFixture::column(const QString &sql, const QVector<QVariant> &parameters)
{
    return onOwnConnection(sql, parameters, [](db::Command &command) {
        db::Recordset rs = command.executeQuery();
        QVariantList values;
        for (int row = 0; row < rs.recordCount(); ++row)
            values << rs.valueAt(row, 0);
        return values;
    });
}

QVariant PersonnelFixture::scalar(const QString &sql, const QVector<QVariant> &parameters)
{
    const QVariantList values = column(sql, parameters);
    return values.isEmpty() ? QVariant() : values.first();
}

void PersonnelFixture::dropSalaryUniqueKey()
{
    exec(QStringLiteral("drop table tbyggz"));
    exec(QStringLiteral(
        "create table tbyggz (vcssbm TEXT, vcxm TEXT, fdx REAL, fbt REAL, fjj REAL, fjb REAL,"
        " fzfbt REAL, ffz REAL, fylj REAL, fylbx REAL, fzfgjj REAL, fsds REAL, fsfgz REAL)"));
}
