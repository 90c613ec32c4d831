#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace setup {

// Where the personnel database lives when it is on a PostgreSQL server:
// --server DSN names the ODBC data source that the tool writes, with the
// server, port, database and role it reaches.
struct ServerOptions {
    QString dsn;      // empty: the SQLite file in the program folder
    QString host;     // empty: keep the data source's, else localhost
    QString port;     // empty: keep the data source's, else 5432
    QString database; // empty: keep the data source's, else perlona
    QString role;     // empty: the name of the account running the tool
    QString sslMode;  // empty: verify-full for a server on another machine
    QString rootCertificate; // absolute path; empty: the data source's

    // The options on the tool's parser, read back after it parsed.
    class Parser {
    public:
        explicit Parser(QCommandLineParser &parser);
        // Throws SetupError(BadArguments) naming the fault.
        ServerOptions read() const;

    private:
        QCommandLineParser &m_parser;
        QCommandLineOption m_server, m_host, m_port, m_database, m_role, m_sslMode, m_rootCertificate;
    };
    static QString usage();
};

} // namespace setup
