/*
 * Runs throwaway PostgreSQL servers through an external script and makes databases on them for
 * tests. The script leaves a state file of key=value lines, from which a PostgresServer learns how
 * to connect; later commands name the same file. A PostgresDatabase first writes its ODBC data
 * sources, then creates its database through the admin one. usePersonnelDatabaseOnServer finally
 * adds the schema and directs the program's settings there. The server must outlive its databases,
 * which hold a reference to it.
 */
#include "PostgresServer.h"

#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "PostgresDataSource.h"
#include "PostgresSchema.h"
#include "ConnectionString.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

QString scriptPath()
{
    return QStringLiteral(PERLONA_PG_SCRIPT);
}

QString stateValue(const QString &text, const QString &key)
{
    // The '=' is part of the match, so "port" does not find a line "portal=x". For "port=5432" the
    // value starts at index 5, giving "5432"; a further '=' would stay in the value. A missing key
    // throws.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    throw std::runtime_error(("server state lacks " + key).toStdString());
}

// Sets the data source `dsn` in $ODBCINI, replacing a section of that name.
void writeDataSource(const QString &dsn, const QVector<std::pair<QString, QString>> &keys)
{
    const QString path = qEnvironmentVariable("ODBCINI");
    if (path.isEmpty())
        throw std::runtime_error("ODBCINI is not set: make a TestEnvironment first");
    QFile file(path);
    QString text;
    // A file that does not exist yet is fine: the text stays empty and the append below creates
    // it.
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(file.readAll());
    file.close();
    QString section = QLatin1Char('[') + dsn + QStringLiteral("]\n");
    for (const auto &[key, value] : keys)
        section += key + QLatin1Char('=') + value + QLatin1Char('\n');
    // A name may be written only once per file; a second time throws. The closing bracket keeps
    // "[x]" from matching "[x_admin]".
    if (text.contains(QLatin1Char('[') + dsn + QLatin1Char(']')))
        throw std::runtime_error(("data source written twice: " + dsn).toStdString());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::runtime_error(("cannot write " + path).toStdString());
    // The leading newline keeps the header on a line of its own even if the file does not end with
    // one.
    file.write(QStringLiteral("\n").toUtf8() + section.toUtf8());
}

int executeOn(const QString &connectionString, const QString &sql)
{
    db::Connection connection;
    connection.open(connectionString);
    db::Command command(connection);
    command.setText(sql);
    return command.execute();
}

} // namespace

PostgresServer::PostgresServer(QString stateFile, bool owned) : m_stateFile(std::move(stateFile)), m_owned(owned)
{
    QFile file(m_stateFile);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("cannot read the server state " + m_stateFile).toStdString());
    const QString text = QString::fromUtf8(file.readAll());
    m_host = stateValue(text, QStringLiteral("host"));
    m_port = stateValue(text, QStringLiteral("port"));
    m_user = stateValue(text, QStringLiteral("user"));
    m_password = stateValue(text, QStringLiteral("password"));
    // The key is optional and stateValue throws on a missing one, hence the test first. It needs a
    // line before it to be found.
    if (text.contains(QStringLiteral("\ntls=")))
        m_tls = stateValue(text, QStringLiteral("tls"));
    // The server's copy of the driver list, whose driver writes no log file.
    if (!qEnvironmentVariableIsSet("ODBCSYSINI"))
        qputenv("ODBCSYSINI", QFile::encodeName(stateValue(text, QStringLiteral("folder"))));
}

PostgresServer::~PostgresServer()
{
    // The shared server is not owned and keeps running for other test programs. An exception must
    // not leave a destructor, so a failed stop is swallowed.
    if (m_owned) {
        try {
            run(QStringLiteral("stop"));
        } catch (const std::exception &) {
        }
    }
}

const PostgresServer &PostgresServer::shared()
{
    // Made at the first call and reused. If the lambda throws, the static stays unset and the next
    // call tries again, so each test that needs the server gets the message.
    static const std::unique_ptr<PostgresServer> server = [] {
        const QString state = QStringLiteral(PERLONA_PG_STATE);
        if (!QFile::exists(state))
            throw std::runtime_error("no PostgreSQL server for this run: run the test through ctest, "
                                     "whose fixture starts it");
        // The constructor is private, so make_unique cannot reach it.
        return std::unique_ptr<PostgresServer>(new PostgresServer(state, false));
    }();
    return *server;
}

std::unique_ptr<PostgresServer> PostgresServer::startPrivate()
{
    // An empty environment means that the script inherits this process's own.
    return startPrivateWith({});
}

std::unique_ptr<PostgresServer> PostgresServer::startPrivateWithTls(const QString &certificateName)
{
    // A port no one listens on now; the script fails if another takes it first.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind lets the system choose a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("no free port on the loopback address");
    ::close(s);
    // Starts from a full copy because setProcessEnvironment replaces the whole environment, PATH
    // included.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The port is in network byte order: 40000 is stored as bytes 9C 40, which a little-endian
    // machine would read as 16540 without ntohs.
    environment.insert(QStringLiteral("PERLONA_PG_TLS_PORT"), QString::number(ntohs(address.sin_port)));
    environment.insert(QStringLiteral("PERLONA_PG_TLS_NAME"), certificateName);
    return startPrivateWith(environment);
}

std::unique_ptr<PostgresServer> PostgresServer::startPrivateWith(const QProcessEnvironment &environment)
{
    // The state file lives as long as the server: its folder is kept.
    static QTemporaryDir folder;
    // A fresh name per server lets one test program run several private servers.
    const QString state = folder.filePath(QUuid::createUuid().toString(QUuid::Id128));
    QProcess p;
    if (!environment.isEmpty())
        p.setProcessEnvironment(environment);
    p.start(scriptPath(), {QStringLiteral("start"), state});
    // Waits up to 60 seconds for the script to end, because the constructor below reads the state
    // file it writes.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        throw std::runtime_error(("cannot start a server: " + p.readAllStandardError()).toStdString());
    return std::unique_ptr<PostgresServer>(new PostgresServer(state, true));
}

void PostgresServer::run(const QString &command) const
{
    QProcess p;
    p.start(scriptPath(), {command, m_stateFile});
    // waitForFinished also returns false if the script could not be started. The exit status is
    // checked before the code, which means nothing after a crash.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(
            ("server " + command.toUtf8() + " failed: " + p.readAllStandardError()).toStdString());
}

void PostgresServer::pause() const
{
    run(QStringLiteral("pause"));
}

void PostgresServer::resume() const
{
    // Host, port and password were read at construction and are not read again, so the server has
    // to return with the same ones.
    run(QStringLiteral("resume"));
}

void PostgresServer::freeze() const
{
    run(QStringLiteral("freeze"));
}

void PostgresServer::thaw() const
{
    run(QStringLiteral("thaw"));
}

// The name is "perlona_" plus 16 hex digits, 24 characters in all: lower case and without hyphens,
// so it can stand unquoted in SQL. m_name copies m_dsn, which works because m_dsn is declared
// before it.
PostgresDatabase::PostgresDatabase(const PostgresServer &server)
    : m_server(server), m_dsn(QStringLiteral("perlona_") + QUuid::createUuid().toString(QUuid::Id128).left(16)),
      m_name(m_dsn)
{
    // A database cannot be created or dropped over a connection to itself, so a second source
    // leads to "postgres".
    writeDataSource(m_dsn + QStringLiteral("_admin"),
                    config::postgresDataSource(server.host(), server.port(), QStringLiteral("postgres")));
    writeDataSource(m_dsn, config::postgresDataSource(server.host(), server.port(), m_name));
    executeOn(adminConnectionString(), QStringLiteral("create database ") + m_name);
}

PostgresDatabase::~PostgresDatabase()
{
    try {
        // "force" ends connections that a test left open, which would otherwise make the drop
        // fail.
        executeOn(adminConnectionString(), QStringLiteral("drop database if exists %1 with (force)").arg(m_name));
    } catch (const std::exception &) {
        // A paused server takes its databases with it.
    }
}

QString PostgresDatabase::connectionString() const
{
    return m_server.connectionString(m_dsn);
}

QString PostgresDatabase::adminConnectionString() const
{
    return m_server.connectionString(m_dsn + QStringLiteral("_admin"));
}

QString PostgresServer::connectionString(const QString &dsn) const
{
    return db::ConnectionString()
        .add(QStringLiteral("dsn"), dsn)
        .add(QStringLiteral("uid"), m_user)
        .add(QStringLiteral("pwd"), m_password)
        .toString();
}

void usePersonnelDatabaseOnServer(const PostgresServer &server, const PostgresDatabase &database)
{
    db::Connection connection;
    // Connects with the database's own string, since the settings do not lead there until the
    // writes below.
    connection.open(database.connectionString());
    db::createPostgresSchema(connection);
    using config::DeploymentSettings;
    // The server's password goes in twice, as the database password and as the login password. The
    // next call therefore passes only the source and the user.
    DeploymentSettings::write(server.password(), database.dsn(), server.user(), server.password());
    DeploymentSettings::writePersonnelServer(database.dsn(), server.user());
}

} // namespace testsupport
