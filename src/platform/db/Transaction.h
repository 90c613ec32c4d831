#pragma once

namespace db {

class Connection;

// The statements on a connection from here to commit() as one change: rolled
// back when the guard goes without commit(), so a failure or a cancel leaves
// nothing half-done.
class Transaction {
public:
    explicit Transaction(Connection &connection); // throws DbError
    ~Transaction();                               // rolls back quietly unless committed
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit(); // throws DbError; a commit that fails is rolled back

private:
    Connection &m_connection;
    bool m_open = true;
};

} // namespace db
