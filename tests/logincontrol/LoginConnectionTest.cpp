// The login control's own connection: it reads the accounts, writes nothing,
// and never makes a database that is not there.
#include "LoginFixture.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "LoginConnection.h"
#include "Recordset.h"

#include <QFile>

namespace {

using LoginConnectionTest = LoginFixture;

TEST_F(LoginConnectionTest, ReadsTheAccountsAndCanWriteNothing)
{
    addAccount(QStringLiteral("admin"), QStringLiteral("plain"));
    db::Connection connection;
    db::Recordset accounts;
    login::openLoginConnection(connection, accounts);
    EXPECT_EQ(accounts.recordCount(), 1);

    // One statement for each way to change the database: a new row, a changed row, removed rows
    // and a new table. A failed expectation does not end the loop, so the trace says which
    // statement got through.
    for (const char *write : {"insert into tbdlxx(vcyhm, vcmm) values('mallory', 'x')",
                              "update tbdlxx set vcmm = 'changed'", "delete from tbdlxx",
                              "create table intruder(a text)"}) {
        SCOPED_TRACE(write);
        db::Command command(connection);
        command.setText(QString::fromLatin1(write));
        EXPECT_THROW(command.execute(), db::DbError);
    }

    // Seen through the main program's own connection, nothing changed.
    db::Connection personnel;
    personnel.open(config::personnelConnectionString());
    db::Recordset rs;
    // Name and password are read as one value, so a single row reading admin/plain rules out the
    // insert, the update and the delete together.
    rs.open(QStringLiteral("select vcyhm || '/' || vcmm as account from tbdlxx"), personnel);
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(QStringLiteral("account")).toString(), QStringLiteral("admin/plain"));
    rs.open(QStringLiteral("select count(*) as n from sqlite_master where name = 'intruder'"), personnel);
    EXPECT_EQ(rs.value(QStringLiteral("n")).toInt(), 0);
}

TEST_F(LoginConnectionTest, AMissingDatabaseIsNotCreated)
{
    // The fixture has already made the database, so it is taken away here while the data source
    // still points at its path. SQLite by default creates a missing file when opening it, which is
    // why the file's absence is checked as well as the exception.
    ASSERT_TRUE(QFile::remove(env.databasePath()));
    db::Connection connection;
    db::Recordset accounts;
    EXPECT_THROW(login::openLoginConnection(connection, accounts), db::DbError);
    EXPECT_FALSE(QFile::exists(env.databasePath()));
}

} // namespace
