#pragma once

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DbErrorCapture.h"
#include "Engines.h"
#include "PostgresServer.h"
#include "Recordset.h"
#include "TestEnvironment.h"
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

// A fresh personnel database on the engine of the test's parameter: the
// SQLite file through the embedded provider, or a database of its own on the
// run's PostgreSQL server through psqlODBC. `conn` is open on it.
class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override;

    bool onPostgres() const { return GetParam() == Engine::Postgres; }
    // Runs one statement on `c` (default: conn); returns the rows changed.
    int exec(const QString &sql, const QVector<QVariant> &parameters = {});
    static int exec(db::Connection &c, const QString &sql, const QVector<QVariant> &parameters = {});
    // The first column of every row of a query on conn.
    QVariantList column(const QString &sql, const QVector<QVariant> &parameters = {});

    testsupport::TestEnvironment env;
    std::unique_ptr<testsupport::PostgresDatabase> database;
    QString connectionString;
    db::Connection conn;
};

