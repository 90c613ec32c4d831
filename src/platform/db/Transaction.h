#pragma once

#include <QStringList>

namespace db {

class Connection;

// A transaction on a connection that writes the tables it names, the only
// writer of them until it ends; rolled back unless commit() was called.
class Transaction {
public:
    // Throws DbError when the transaction cannot begin.
    Transaction(Connection &connection, const QStringList &tables);
    ~Transaction(); // rolls back quietly, never throws
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Throws DbError; the transaction is over either way.
    void commit();

private:
    void run(const QString &sql);
    void rollbackQuietly() noexcept;
    Connection &m_connection;
    bool m_open = false;
};

} // namespace db
