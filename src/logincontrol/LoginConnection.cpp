#include "LoginConnection.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "Dialect.h"
#include "DeploymentSettings.h"
#include "Recordset.h"

namespace login {

void openLoginConnection(db::Connection &connection, db::Recordset &accounts)
{
    connection.open(config::loginConnectionString());
    try {
        db::Command readOnly(connection);
        readOnly.setText(connection.dialect().readOnlySession());
        readOnly.execute();
    } catch (const db::DbError &) {
        // A driver that knows no such statement; the control only reads anyway.
    }
    accounts.open(QStringLiteral("select * from tbdlxx"), connection);
}

} // namespace login
