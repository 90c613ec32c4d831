#pragma once

#include <QStringList>
#include <QVariant>
#include <QVector>

namespace db {

class Connection;

// A transaction on a connection that writes the tables it names, the only
// writer of them until it ends; rolled back unless commit() was called.
class Transaction {
public:
    // Throws DbError when the transaction cannot begin.
    Transaction(Connection &connection, const QStringList &tables);
    // A transaction that writes the rows of `table` whose `keyColumn` holds
    // `key` (and may add rows): on a server the other rows stay free for
    // other desks, and a row it holds reads as last committed.
    Transaction(Connection &connection, const QString &table, const QString &keyColumn, const QVariant &key);
    // A transaction that writes rows of `table` it locks as it reads them
    // (`select ... for update`), in the order of their identity.
    struct OwnRowLocks {};
    Transaction(Connection &connection, const QString &table, OwnRowLocks);
    ~Transaction(); // rolls back quietly, never throws
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Throws DbError; the transaction is over either way.
    void commit();

private:
    void begin(const QStringList &statements, const QVector<QVariant> &parameters);
    void run(const QString &sql, const QVector<QVariant> &parameters);
    void rollbackQuietly() noexcept;
    Connection &m_connection;
    bool m_open = false;
};

} // namespace db
