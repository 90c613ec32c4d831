/*
 * Owns one ODBC handle from allocation to release, and turns the diagnostic records a failed call
 * leaves on it into a thrown DbError.
 */
#include "OdbcHandle.h"

#include "DbError.h"
#include "OdbcError.h"
#include <QStringList>
#include <sqlext.h>
#include <sqlucode.h>

namespace db::detail {

OdbcHandle::OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : m_type(type)
{
    if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &m_handle)))
        throw DbError(Err::Fail, QStringLiteral("ODBC 驱动程序管理器不可用"));
}

OdbcHandle::~OdbcHandle()
{
    // A connection handle that is still connected cannot be freed, so the disconnect has to come
    // first.
    if (m_connected)
        SQLDisconnect(m_handle);
    SQLFreeHandle(m_type, m_handle);
}

QString OdbcHandle::diagnostics(QString *firstState) const
{
    QStringList lines;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLWCHAR text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc = SQLGetDiagRecW(m_type, m_handle, i, state, &native, text,
                                            SQLSMALLINT(std::size(text)), &length);
        // A text over 1023 units arrives cut with SQL_SUCCESS_WITH_INFO, which counts as success
        // and is kept; SQL_NO_DATA past the last record ends the loop.
        if (!SQL_SUCCEEDED(rc))
            break;
        if (i == 1 && firstState)
            *firstState = QString::fromUtf16(reinterpret_cast<const char16_t *>(state));
        lines << OdbcError::masked(QString::fromUtf16(reinterpret_cast<const char16_t *>(text)));
    }
    return lines.join(QLatin1Char('\n'));
}

void OdbcHandle::check(SQLRETURN rc, const QString &what) const
{
    // SQL_NO_DATA passes because an update or delete that matches no row returns it.
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    QString state;
    const QString detail = diagnostics(&state);
    throw OdbcError::make(state, detail, what);
}

} // namespace db::detail
