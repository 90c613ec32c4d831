#pragma once

#include <QString>
#include <QVector>
#include <utility>

namespace config {

// The keys of an ODBC data source on a PostgreSQL server through psqlODBC's
// Unicode driver, in the order they are written. Photos travel as bytea
// (ByteaAsLongVarBinary=1; at 0 the driver would store each photo as a large
// object and write its id into the column), the driver keeps no log of
// what it sends, which would hold row data, and TCP keepalives after 30
// seconds without traffic find a server whose machine or network is gone.
QVector<std::pair<QString, QString>> postgresDataSource(const QString &server, const QString &port,
                                                        const QString &database);

// The driver's name in the driver manager's list.
QString postgresDriverName();

} // namespace config
