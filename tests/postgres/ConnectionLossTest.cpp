/*
 * Stops a PostgreSQL server while a connection to it is open and checks what callers then get. A
 * write and a read must both report the lost connection with the same text, and the connection
 * object must still count as open. Once the server runs again, the same object has to serve
 * further statements without the test reopening it. The fixture's helpers for writing and reading
 * all go through that one connection.
 */
#include "Command.h"
#include "Connection.h"
#include "DbErrorCapture.h"
#include "PostgresSchema.h"
#include "PostgresServer.h"
#include "Recordset.h"
#include "TestEnvironment.h"
#include <gtest/gtest.h>

namespace Err = db::Err;

// A server of the test's own, stopped in the middle and started again.
class ConnectionLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A private server, because the test pauses it; pausing the shared one would cut off its
        // other users.
        server = testsupport::PostgresServer::startPrivate();
        database = std::make_unique<testsupport::PostgresDatabase>(*server);
        conn.open(database->connectionString());
        db::createPostgresSchema(conn);
    }
    int save(const QString &name)
    {
        db::Command cmd(conn);
        cmd.setText("insert into tbyggz (vcxm, fdx) values (?, ?)");
        cmd.addParameter(name);
        cmd.addParameter(QStringLiteral("1000"));
        return cmd.execute();
    }
    QStringList names()
    {
        db::Recordset rs;
        rs.open("select * from tbyggz", conn);
        QStringList n;
        for (int r = 0; r < rs.recordCount(); ++r)
            n << rs.valueAt(r, 1).toString();
        return n;
    }

    testsupport::TestEnvironment env;
    std::unique_ptr<testsupport::PostgresServer> server;
    std::unique_ptr<testsupport::PostgresDatabase> database;
    // Declared after the server and database, so it is destroyed before them.
    db::Connection conn;
};

TEST_F(ConnectionLossTest, SaysTheConnectionIsLostAndTheNextOperationAfterTheServerIsBackWorks)
{
    ASSERT_EQ(save(QStringLiteral("甲")), 1);
    server->pause();
    const QString lost = QStringLiteral("与数据库服务器的连接已断开，请稍后再试");
    // The first statement and every later one while the server is away.
    for (const QString &name : {QStringLiteral("乙"), QStringLiteral("丙")}) {
        const db::DbError e = thrown([&] { save(name); });
        EXPECT_EQ(e.number(), Err::Fail);
        EXPECT_EQ(e.description(), lost);
    }
    EXPECT_EQ(thrown([&] { names(); }).description(), lost);
    EXPECT_TRUE(conn.isOpen()) << "the connection stays the window's, to be used again";

    server->resume();
    EXPECT_EQ(save(QStringLiteral("丁")), 1);
    // The two names refused during the outage must not turn up later: a failed save is neither
    // kept nor repeated.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("甲"), QStringLiteral("丁")}));
}
