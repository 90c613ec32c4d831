/*
 * Turns a connection string into a provider and controls its life. open() parses the string and
 * picks the engine by its keys; close() and the destructor shut it down. Commands may still share
 * the provider, so it is closed explicitly and not merely released.
 */
#include "Connection.h"

#include "DbError.h"
#include "ConnectionString.h"
#include "detail/OdbcProvider.h"
#include "detail/SqliteProvider.h"

namespace db {

Connection::Connection() = default;

Connection::~Connection()
{
    if (m_provider)
        m_provider->close();
}

void Connection::open(const QString &connectionString)
{
    // The old connection goes before the new string is even parsed, so an open() that fails on it
    // leaves this object closed, not on the previous database.
    if (m_provider) {
        m_provider->close();
        m_provider.reset();
    }
    const ConnectionString cs = ConnectionString::parse(connectionString);
    // This key is tested first: a string with both provider and dsn never reaches ODBC.
    if (cs.contains(QStringLiteral("provider"))) {
        if (cs.value(QStringLiteral("provider")).compare(QLatin1String("SQLite"), Qt::CaseInsensitive) != 0)
            throw DbError(Err::Fail, QStringLiteral("不支持的数据库提供程序"));
        m_provider = std::make_shared<detail::SqliteProvider>(cs);
    } else if (cs.contains(QStringLiteral("dsn"))) {
        m_provider = std::make_shared<detail::OdbcProvider>(cs);
    } else {
        throw DbError(Err::Fail, QStringLiteral("连接字符串没有指定数据库提供程序或数据源"));
    }
}

void Connection::close()
{
    if (!m_provider)
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    m_provider->close();
    m_provider.reset();
}

bool Connection::isOpen() const
{
    return m_provider && m_provider->isOpen();
}

const Dialect &Connection::dialect() const
{
    if (!isOpen())
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    return m_provider->dialect();
}

} // namespace db
