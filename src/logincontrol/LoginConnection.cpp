#include "LoginConnection.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "Recordset.h"

namespace login {

void openLoginConnection(db::Connection &connection, db::Recordset &accounts)
{
    connection.open(config::loginConnectionString());
    try {
        db::Command readOnly(connection);
        readOnly.setText(QStringLiteral("pragma query_only = 1"));
        readOnly.execute();
    } catch (const db::DbError &) {
        // A driver other than SQLite's knows no such pragma; the control only reads anyway.
    }
    accounts.open(QStringLiteral("select * from tbdlxx"), connection);
}

} // namespace login
