#pragma once

// A throwaway PostgreSQL server with a database of `rows` salary rows
// ("员工1" ... in the order added), the settings that take the program's
// windows there, and psql on the same database for the raw side.
#include "PostgresServer.h"
#include "TestEnvironment.h"
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <vector>

namespace windowbench {

class SalaryServer {
public:
    explicit SalaryServer(int rows)
        : m_server(testsupport::PostgresServer::startPrivate()),
          m_database(std::make_unique<testsupport::PostgresDatabase>(*m_server))
    {
        testsupport::usePersonnelDatabaseOnServer(*m_server, *m_database);
        psql({"insert into tbyggz (vcssbm, vcxm, fdx, fbt, fjj, fjb, fzfbt, ffz, fylj, fylbx, fzfgjj, fsds, fsfgz) "
              "select (array['人事部','销售部','市场部'])[i % 3 + 1], '员工' || i, 300 + i % 97, 400 + i % 97, "
              "500 + i % 97, 600 + i % 97, 700 + i % 97, 800 + i % 97, 900 + i % 97, 1000 + i % 97, "
              "1100 + i % 97, 1200 + i % 97, 1300 + i % 97 from generate_series(1, " + QString::number(rows) + ") as i",
              "vacuum analyze tbyggz"});
    }
    // Runs the statements in one psql session; returns the seconds psql
    // reports for them together (its own start not counted).
    double psql(const QStringList &statements) const
    {
        const auto p = psqlStarted(statements);
        double ms = 0;
        for (const double t : psqlTimes(*p))
            ms += t;
        if (ms == 0)
            qFatal("psql reported no time");
        return ms / 1000.0;
    }
    // A psql session started on the statements, each timed by psql.
    std::unique_ptr<QProcess> psqlStarted(const QStringList &statements) const
    {
        QStringList arguments{"-X", "-q", "-v", "ON_ERROR_STOP=1", "-o", "/dev/null", "-h", m_server->host(),
                              "-p", m_server->port(), "-U", m_server->user(), "-d", m_database->name(),
                              "-c", "\\timing on"};
        for (const QString &s : statements)
            arguments << "-c" << s;
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PGPASSWORD", m_server->password());
        p->setProcessEnvironment(environment);
        p->start("psql", arguments);
        return p;
    }
    // The milliseconds psql reported for each statement of a session, once it ended.
    static std::vector<double> psqlTimes(QProcess &p)
    {
        p.waitForFinished(600000);
        if (p.exitCode() != 0)
            qFatal("psql failed: %s", p.readAllStandardError().constData());
        static const QRegularExpression time(QStringLiteral("Time: ([0-9.]+) ms"));
        std::vector<double> times;
        for (auto it = time.globalMatch(QString::fromUtf8(p.readAllStandardOutput())); it.hasNext();)
            times.push_back(it.next().captured(1).toDouble());
        return times;
    }
    // The first column of a query's rows, as psql prints them unaligned.
    QStringList psqlRows(const QString &query) const
    {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PGPASSWORD", m_server->password());
        p.setProcessEnvironment(environment);
        p.start("psql", {"-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", m_server->host(), "-p",
                         m_server->port(), "-U", m_server->user(), "-d", m_database->name(), "-c", query});
        p.waitForFinished(600000);
        if (p.exitCode() != 0)
            qFatal("psql failed: %s", p.readAllStandardError().constData());
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    testsupport::TestEnvironment m_env;
    std::unique_ptr<testsupport::PostgresServer> m_server;
    std::unique_ptr<testsupport::PostgresDatabase> m_database;
};

} // namespace windowbench
