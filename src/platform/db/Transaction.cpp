#include "Transaction.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "Dialect.h"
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

Transaction::Transaction(Connection &connection, const QStringList &tables) : m_connection(connection)
{
    begin(connection.dialect().beginWriting(tables), {});
}

Transaction::Transaction(Connection &connection, const QString &table, const QString &keyColumn, const QVariant &key)
    : m_connection(connection)
{
    begin(connection.dialect().beginWritingRows(table, keyColumn), {key});
}

Transaction::Transaction(Connection &connection, const QString &table, OwnRowLocks) : m_connection(connection)
{
    begin(connection.dialect().beginWritingRows(table), {});
}

void Transaction::begin(const QStringList &statements, const QVector<QVariant> &parameters)
{
    // Begun by the provider: a BEGIN sent as a statement does not hold on
    // every ODBC driver while it commits each statement by itself.
    providerOf(m_connection).begin(statements.first());
    m_open = true;
    try {
        // The parameters belong to the last statement.
        for (qsizetype i = 1; i < statements.size(); ++i)
            run(statements[i], i + 1 == statements.size() ? parameters : QVector<QVariant>{});
    } catch (const DbError &) {
        // The destructor of an object never made does not run.
        rollbackQuietly();
        throw;
    }
}

Transaction::~Transaction()
{
    if (m_open)
        rollbackQuietly();
}

void Transaction::rollbackQuietly() noexcept
{
    m_open = false;
    try {
        providerOf(m_connection).rollback();
    } catch (...) {
        // A connection that went away took its transaction with it.
    }
}

void Transaction::commit()
{
    m_open = false;
    providerOf(m_connection).commit();
}

void Transaction::run(const QString &sql, const QVector<QVariant> &parameters)
{
    Command command(m_connection);
    command.setText(sql);
    for (const QVariant &p : parameters)
        command.addParameter(p);
    command.execute();
}

} // namespace db
