#include "Transaction.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "Dialect.h"

namespace db {

Transaction::Transaction(Connection &connection, const QStringList &tables) : m_connection(connection)
{
    const QStringList begin = connection.dialect().beginWriting(tables);
    run(begin.first());
    m_open = true;
    try {
        for (qsizetype i = 1; i < begin.size(); ++i)
            run(begin[i]);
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
        run(QStringLiteral("rollback"));
    } catch (...) {
        // A connection that went away took its transaction with it.
    }
}

void Transaction::commit()
{
    m_open = false;
    run(QStringLiteral("commit"));
}

void Transaction::run(const QString &sql)
{
    Command command(m_connection);
    command.setText(sql);
    command.execute();
}

} // namespace db
