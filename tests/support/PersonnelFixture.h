#pragma once

#include "Engines.h"
#include "MessageRecorder.h"
#include "PostgresServer.h"
#include "TestEnvironment.h"
#include <QString>
#include <QVariant>
#include <QVector>
#include <gtest/gtest.h>
#include <memory>
#include <tuple>

namespace testsupport {
// A new personnel database at `path` (mode 0600), as db::createPersonnelDatabase
// makes it. The first of each password in a test program is made so; the
// others are copies of its bytes, so that the database password's hash is
// made, and checked at the first open, once per program rather than per test.
void createPersonnelDatabase(const QString &path, const QString &databasePassword);
} // namespace testsupport

// A fresh personnel database in a private program folder, the settings that
// reach it, and a message-box recorder that answers with `answer`.
class PersonnelFixture : public ::testing::Test {
public:
    static inline const QString DatabasePassword = QStringLiteral("Pw;='x");

    // A new personnel database (full schema, password gate) at the
    // environment's vemo.mdb whose DatabasePassword setting opens it. Returns
    // the connection string.
    static QString create(const testsupport::TestEnvironment &env,
                          const QString &databasePassword = DatabasePassword);
    // The connection string for any file and password.
    static QString connectionString(const QString &path, const QString &databasePassword);

protected:
    // Makes the database on engine(): the file, or a database of the test's
    // own on the run's server that every connection of the program reaches.
    void SetUp() override;
    void TearDown() override;
    // The engine of the test's database; the file unless a fixture says so.
    virtual Engine engine() const { return Engine::Sqlite; }
    bool onServer() const { return engine() == Engine::Postgres; }
    // Settings whose database password no longer opens the database, and
    // back again.
    void breakDatabasePassword();
    void mendDatabasePassword();
    // Instead of SetUp: the database on a server of the test's own, which
    // the test may pause and resume (ownServer).
    void setUpOnOwnServer();

    // Runs one statement on a connection of its own.
    void exec(const QString &sql, const QVector<QVariant> &parameters = {});
    // The first column of every row of a query.
    QVariantList column(const QString &sql, const QVector<QVariant> &parameters = {});
    QVariant scalar(const QString &sql, const QVector<QVariant> &parameters = {});

    // Replaces tbyggz by a table of the same columns without a unique key.
    void dropSalaryUniqueKey();

    testsupport::TestEnvironment env;
    std::unique_ptr<testsupport::PostgresServer> ownServer; // outlives its database
    std::unique_ptr<testsupport::PostgresDatabase> serverDatabase;
    testsupport::MessageRecorder messages;
    std::vector<forms::MsgCall> &calls = messages.calls;
    forms::Answer &answer = messages.answer;
};

// A fixture whose tests run on the engine of their parameter.
template <class Fixture> class OnEngine : public Fixture, public ::testing::WithParamInterface<Engine> {
protected:
    Engine engine() const override { return this->GetParam(); }
};

// A fixture whose tests run on the engine of their parameter with a case of
// theirs (a struct with a `name`); PERLONA_CASES_ON_BOTH_ENGINES instantiates it.
template <class Fixture, class Case>
class OnEngineWith : public Fixture, public ::testing::WithParamInterface<std::tuple<Engine, Case>> {
protected:
    Engine engine() const override { return std::get<0>(this->GetParam()); }
    static const Case &testCase() { return std::get<1>(::testing::WithParamInterface<std::tuple<Engine, Case>>::GetParam()); }
};
