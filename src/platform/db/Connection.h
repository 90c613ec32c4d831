#pragma once

#include <QString>
#include <memory>

namespace db {

class Recordset;
class Command;
class Dialect;
namespace detail { class Provider; }

// One connection to a database, opened from a connection string:
//   provider=SQLite;Database Password='...';data source=/path/vemo.mdb   (embedded)
//   dsn=vemo;uid=...;pwd=...                                             (ODBC)
// Not copyable; recordsets and commands made on it keep the provider alive.
class Connection {
public:
    Connection();
    ~Connection(); // closes quietly, never throws
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Throws DbError: missing, locked, read-only or non-database file, wrong
    // database password, unknown provider or data source.
    void open(const QString &connectionString);
    // Throws DbError (ObjectClosed) when the connection is not open.
    void close();
    bool isOpen() const;
    // The SQL of the engine the connection reached. Throws DbError
    // (ObjectClosed) when the connection is not open.
    const Dialect &dialect() const;

    std::shared_ptr<detail::Provider> provider() const { return m_provider; }

private:
    std::shared_ptr<detail::Provider> m_provider;
};

} // namespace db
