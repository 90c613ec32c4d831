#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <utility>

namespace config {

// The keys of an ODBC data source on a PostgreSQL server through psqlODBC's
// Unicode driver, in the order they are written. Photos travel as bytea
// (ByteaAsLongVarBinary=1; at 0 the driver would store each photo as a large
// object and write its id into the column), the driver keeps no log of
// what it sends, which would hold row data, and TCP keepalives after 30
// seconds without traffic find a server whose machine or network is gone.
// `sslMode` is libpq's (disable ... verify-full; empty: libpq's default);
// `rootCertificate` the file of the authority that signed the server's
// certificate (empty: none named).
QVector<std::pair<QString, QString>> postgresDataSource(const QString &server, const QString &port,
                                                        const QString &database, const QString &sslMode = {},
                                                        const QString &rootCertificate = {});

// A server reached without crossing a network: a socket folder (a path), or
// this machine by name or loopback address. Every other server is reached
// encrypted unless plainness is asked for.
bool isLocalServer(const QString &host);

// The modes of libpq's sslmode, weakest first.
QStringList sslModes();

// The driver's name in the driver manager's list.
QString postgresDriverName();

} // namespace config
