#pragma once

#include "Provider.h"
#include "SqliteHandle.h"

namespace db {
class ConnectionString;
}

namespace db::detail {

class SqliteStatement;

// The embedded provider: one sqlite3 connection to an existing personnel
// database, in WAL mode with synchronous=FULL, checked against its password gate.
class SqliteProvider : public Provider {
public:
    // Keys: "data source" (the file), "Database Password", and "busy timeout"
    // (milliseconds, default 5000). Throws DbError naming why the open failed.
    explicit SqliteProvider(const ConnectionString &cs);
    ~SqliteProvider() override;

    bool isOpen() const override { return bool(m_db); }
    void close() noexcept override { m_db.reset(); }
    std::unique_ptr<Snapshot> query(const QString &sql, const QVector<QVariant> &parameters) override;
    int execute(const QString &sql, const QVector<QVariant> &parameters) override;
    QVariant readValue(const QString &table, const QString &column, qint64 rowid) override;

    sqlite3 *handle() const { return m_db.get(); }

private:
    sqlite3 *db() const; // throws ObjectClosed
    std::unique_ptr<Snapshot> tableSnapshot(const QString &table);
    static void fill(SqliteStatement &st, Snapshot &snapshot, int firstColumn, bool withRowid);

    SqliteHandle m_db;
    QString m_path;
};

} // namespace db::detail
