#pragma once

namespace db { class Connection; class Recordset; }

namespace login {

// Opens `connection` on the login data source of the deployment settings and
// `accounts` on the whole of tbdlxx. The connection is made read-only where
// the driver allows it: signing in never writes. Throws DbError.
void openLoginConnection(db::Connection &connection, db::Recordset &accounts);

} // namespace login
