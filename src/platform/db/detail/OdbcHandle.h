#pragma once

#include <QString>
#include <sql.h>

namespace db::detail {

// One ODBC handle (environment, connection or statement), freed by its owner;
// a connection handle is disconnected first when it was connected.
class OdbcHandle {
public:
    // Throws DbError when the driver manager cannot allocate it.
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent);
    ~OdbcHandle();
    OdbcHandle(const OdbcHandle &) = delete;
    OdbcHandle &operator=(const OdbcHandle &) = delete;

    SQLHANDLE get() const { return m_handle; }
    SQLSMALLINT type() const { return m_type; }
    void setConnected() { m_connected = true; }

    // The driver's diagnostics, one line each, passwords masked (OdbcError::masked);
    // `firstState` gets the first SQLSTATE.
    QString diagnostics(QString *firstState = nullptr) const;
    // Throws DbError (OdbcError's mapping of the SQLSTATE) unless `rc` is a success; `what` says in
    // Chinese what failed.
    void check(SQLRETURN rc, const QString &what) const;

private:
    SQLSMALLINT m_type;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
    bool m_connected = false;
};

} // namespace db::detail
