#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "PostgresServer.h"
#include "Recordset.h"
#include "TestEnvironment.h"
#include "ConnectionString.h"
#include <gtest/gtest.h>

using testsupport::PostgresDatabase;
using testsupport::PostgresServer;

// The run's server through a data source, with a password that holds ';' and
// '}', which a connection string would have to brace.
TEST(PostgresServerTest, ReachedThroughADataSourceWithAPasswordOfSeparators)
{
    testsupport::TestEnvironment env;
    const PostgresServer &server = PostgresServer::shared();
    ASSERT_TRUE(server.password().contains(QLatin1Char(';')));
    ASSERT_TRUE(server.password().contains(QLatin1Char('}')));
    PostgresDatabase database(server);
    db::Connection c;
    c.open(database.connectionString());
    db::Command cmd(c);
    cmd.setText(QStringLiteral("select current_user, current_database()"));
    db::Recordset rs = cmd.executeQuery();
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.valueAt(0, 0).toString(), server.user());
    EXPECT_EQ(rs.valueAt(0, 1).toString(), database.name());
}

// The server's refusal is shown whole: a wrong password that is a piece of
// the server's words ("pass", "user") is not masked inside them.
TEST(PostgresServerTest, AWrongPasswordInsideTheServersWordsIsNotMaskedThere)
{
    testsupport::TestEnvironment env;
    const PostgresServer &server = PostgresServer::shared();
    PostgresDatabase database(server);
    for (const char *password : {"pass", "user", "fail"}) {
        db::Connection c;
        try {
            c.open(db::ConnectionString().add("dsn", database.dsn()).add("uid", server.user()).add("pwd", password).toString());
            ADD_FAILURE() << "signed in with " << password;
        } catch (const db::DbError &e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("password authentication failed for user")))
                << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(QStringLiteral("***"))) << e.description().toStdString();
        }
    }
}
