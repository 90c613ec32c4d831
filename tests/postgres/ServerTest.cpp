#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "PostgresServer.h"
#include "Recordset.h"
#include "TestEnvironment.h"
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
