/*
 * Gives a test its own personnel database, as an encrypted-by-password file or on a PostgreSQL
 * server, and points the program's settings at it. The SQL helpers connect with the string that
 * config builds, not with one kept here, so SetUp or setUpOnOwnServer must have run before them.
 * Each helper call opens its own connection; scalar goes through column, and column and exec share
 * onOwnConnection.
 */
#include "PersonnelFixture.h"

#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "PersonnelSchema.h"
#include "Recordset.h"
#include "ConnectionString.h"
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

void createPersonnelDatabase(const QString &path, const QString &databasePassword)
{
    // Both statics last for the whole program: the folder holds the first file of each password,
    // the map its bytes by password.
    static QTemporaryDir made;
    static std::map<QString, QByteArray> copies;
    auto it = copies.find(databasePassword);
    if (it == copies.end()) {
        // The size is read before the new entry goes in, so names do not clash: the first password
        // gets 0.mdb, the second 1.mdb.
        const QString first = made.filePath(QStringLiteral("%1.mdb").arg(copies.size()));
        db::createPersonnelDatabase(first, databasePassword);
        QFile file(first);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the first personnel database of the run");
        it = copies.emplace(databasePassword, file.readAll()).first;
    }
    // O_EXCL makes a file already at `path` an error instead of overwriting it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot create the personnel database " + path.toStdString());
    const QByteArray &bytes = it->second;
    // A short write counts as failure. The result is kept so that the descriptor is closed before
    // the throw.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write the personnel database " + path.toStdString());
}

} // namespace testsupport

QString PersonnelFixture::connectionString(const QString &path, const QString &databasePassword)
{
    // The values go in raw and the builder joins them: DatabasePassword holds ';', '=' and a
    // quote, which would break a string joined by hand.
    return db::ConnectionString()
        .add(QStringLiteral("provider"), QStringLiteral("SQLite"))
        .add(QStringLiteral("Database Password"), databasePassword)
        .add(QStringLiteral("data source"), path)
        .toString();
}

QString PersonnelFixture::create(const testsupport::TestEnvironment &env, const QString &databasePassword)
{
    testsupport::createPersonnelDatabase(env.databasePath(), databasePassword);
    using config::DeploymentSettings;
    // write() takes all four settings at once, so the three login values are read back and passed
    // through unchanged.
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
    // The server comes first because PostgresDatabase keeps a reference to it.
    ownServer = testsupport::PostgresServer::startPrivate();
    serverDatabase = std::make_unique<testsupport::PostgresDatabase>(*ownServer);
    testsupport::usePersonnelDatabaseOnServer(*ownServer, *serverDatabase);
}

void PersonnelFixture::breakDatabasePassword()
{
    using config::DeploymentSettings;
    // Only the setting changes; the database keeps its real password, which is why
    // mendDatabasePassword can undo this.
    DeploymentSettings::write(QStringLiteral("wrong"), DeploymentSettings::loginDsn(), DeploymentSettings::loginUser(),
                              DeploymentSettings::loginPassword());
}

void PersonnelFixture::mendDatabasePassword()
{
    using config::DeploymentSettings;
    // The own server is asked first, since setUpOnOwnServer does not depend on engine(): with the
    // default engine, onServer() is false although the database is on a server. Without either
    // server, the file's password is restored.
    const testsupport::PostgresServer *server =
        ownServer ? ownServer.get() : onServer() ? &testsupport::PostgresServer::shared() : nullptr;
    DeploymentSettings::write(server ? server->password() : DatabasePassword,
                              DeploymentSettings::loginDsn(), DeploymentSettings::loginUser(),
                              DeploymentSettings::loginPassword());
}

void PersonnelFixture::TearDown()
{
    // Takes the handler out before the members are destroyed; the recorded calls stay readable.
    messages.stop();
}

namespace {

// Runs `sql` with its parameters on a connection of its own and hands the
// command to `use`.
template <class F> auto onOwnConnection(const QString &sql, const QVector<QVariant> &parameters, F use)
{
    // Connection and command end with this call, so `use` must return something that does not
    // depend on them.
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
    // The recordset is read out into plain values here, while its connection is still open.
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
    // An invalid QVariant stands for a query without rows. The query is still read in full, as
    // column does it.
    return values.isEmpty() ? QVariant() : values.first();
}

void PersonnelFixture::dropSalaryUniqueKey()
{
    // The rows of the old table are not carried over, so a test must insert its own afterwards.
    exec(QStringLiteral("drop table tbyggz"));
    exec(QStringLiteral(
        "create table tbyggz (vcssbm TEXT, vcxm TEXT, fdx REAL, fbt REAL, fjj REAL, fjb REAL,"
        " fzfbt REAL, ffz REAL, fylj REAL, fylbx REAL, fzfgjj REAL, fsds REAL, fsfgz REAL)"));
}
