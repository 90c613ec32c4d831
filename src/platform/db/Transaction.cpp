#include "Transaction.h"

#include "Connection.h"
#include "DbError.h"
#include "detail/Provider.h"

namespace db {

namespace {

detail::Provider &providerOf(Connection &connection)
{
    if (!connection.provider() || !connection.isOpen())
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    return *connection.provider();
}

} // namespace

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    providerOf(m_connection).begin();
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        providerOf(m_connection).rollback();
    } catch (const DbError &) {
        // The engine drops an open transaction when the connection goes.
    }
}

void Transaction::commit()
{
    providerOf(m_connection).commit(); // a failed commit is rolled back by the guard
    m_open = false;
}

} // namespace db
