#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <memory>

namespace testsupport {

// A throwaway PostgreSQL server reached through its Unix socket: the one that
// CTest starts for the run (tests/support/postgres-server.sh), or a
// private one that a test starts, pauses and resumes itself.
class PostgresServer {
public:
    // The run's server. Throws std::runtime_error when it is not running
    // (the test was not started by CTest, whose fixture starts it).
    static const PostgresServer &shared();
    // A new server of the test's own, removed when the object goes.
    static std::unique_ptr<PostgresServer> startPrivate();
    // A new server of the test's own that also takes connections on the
    // loopback address, by password, with TLS: its certificate names
    // `certificateName` and is signed by a throwaway authority whose root is
    // rootCertificate(); otherRootCertificate() is a root that signed nothing.
    static std::unique_ptr<PostgresServer> startPrivateWithTls(const QString &certificateName);
    QString rootCertificate() const { return m_tls + QStringLiteral("/root.crt"); }
    QString otherRootCertificate() const { return m_tls + QStringLiteral("/other.crt"); }
    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

    // The server goes away (connections drop) and comes back on the same data.
    void pause() const;
    void resume() const;
    // The server's processes stop (SIGSTOP) and go on (SIGCONT): connections
    // stay open, and nothing is answered meanwhile.
    void freeze() const;
    void thaw() const;

    QString host() const { return m_host; } // the socket folder
    QString port() const { return m_port; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    // dsn=...;uid=...;pwd=... of a data source on this server as its role.
    QString connectionString(const QString &dsn) const;

private:
    PostgresServer(QString stateFile, bool owned);
    static std::unique_ptr<PostgresServer> startPrivateWith(const QProcessEnvironment &environment);
    void run(const QString &command) const;

    QString m_stateFile;
    bool m_owned;
    QString m_host, m_port, m_user, m_password;
    QString m_tls; // the folder of the certificates; empty without TLS
};

// A database of its own on a server, dropped when the object goes, and a user
// data source on it written into $ODBCINI (the test environment's), with a
// second source "<dsn>_admin" on the server's maintenance database. The data
// source is named as the database: the driver manager keeps what it read of
// a data source for the life of the process.
class PostgresDatabase {
public:
    explicit PostgresDatabase(const PostgresServer &server);
    ~PostgresDatabase();
    PostgresDatabase(const PostgresDatabase &) = delete;
    PostgresDatabase &operator=(const PostgresDatabase &) = delete;

    QString name() const { return m_name; }
    QString dsn() const { return m_dsn; }
    // dsn=...;uid=...;pwd=... of the data source.
    QString connectionString() const;

private:
    QString adminConnectionString() const;

    const PostgresServer &m_server;
    QString m_dsn;
    QString m_name;
};

// The personnel schema in `database`, and the settings that take every
// connection of the program there (the role's password as DatabasePassword),
// as perlona-setup --server leaves them. Needs a TestEnvironment.
void usePersonnelDatabaseOnServer(const PostgresServer &server, const PostgresDatabase &database);

// A window's test fixture with its personnel database on the run's server:
// the fixture's own SetUp runs first, then every connection goes there.
template <class Fixture> class OnServer : public Fixture {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        database = std::make_unique<PostgresDatabase>(PostgresServer::shared());
        usePersonnelDatabaseOnServer(PostgresServer::shared(), *database);
    }
    std::unique_ptr<PostgresDatabase> database;
};

} // namespace testsupport
