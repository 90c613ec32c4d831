#pragma once

#include "OdbcHandle.h"
#include "Provider.h"
#include "Value.h"
#include <memory>
#include <optional>
#include <vector>

namespace db {
class ConnectionString;
}

namespace db::detail {

// A named data source through unixODBC's wide API: keys dsn, uid, pwd. The
// engine behind it (SQLite or PostgreSQL) is asked once connected. A
// "select * from <table>" snapshot keeps each row's identity "rowid" (SQLite's
// own, or the hidden identity column of the server's schema), so its rows
// can be written back and their long binary values are read when wanted.
// When the server goes away the operation fails as "connection lost" and the
// next one connects anew.
class OdbcProvider : public Provider {
public:
    // Throws DbError (Fail) with the driver's message, never the password.
    explicit OdbcProvider(const ConnectionString &cs);
    ~OdbcProvider() override;

    bool isOpen() const override { return m_open; }
    void close() noexcept override;
    std::unique_ptr<Snapshot> query(const QString &sql, const QVector<QVariant> &parameters) override;
    int execute(const QString &sql, const QVector<QVariant> &parameters) override;
    QVariant readValue(const QString &table, const QString &column, qint64 rowid) override;
    const Dialect &dialect() const override { return *m_dialect; }
    // The driver's own: a BEGIN sent as a statement does not hold on every
    // driver while it commits each statement by itself.
    void begin(const QString &sql) override; // the driver's own; `sql` is not sent
    void commit() override;
    void rollback() override;

private:
    class Bound;
    void connect();
    SQLHANDLE dbc();
    void endTransaction(SQLSMALLINT completion, const QString &what);
    // Throws the mapping of the statement's failure unless `rc` is a success;
    // a lost connection is dropped first.
    void check(const OdbcHandle &stmt, SQLRETURN rc, const QString &what);
    std::unique_ptr<OdbcHandle> run(const QString &sql, const QVector<QVariant> &parameters);
    std::unique_ptr<Snapshot> tableSnapshot(const QString &table);
    // Reads every row of the statement's result into `snapshot`, whose
    // columns are the result's from `firstColumn` on; column `rowidColumn`
    // (-1: none) goes to the rowids.
    void fill(OdbcHandle &stmt, Snapshot &snapshot, int firstColumn, int rowidColumn);
    struct Described {
        QString name;
        std::optional<FieldType> type;
    };
    std::vector<Described> describe(OdbcHandle &stmt);

    QString m_name, m_user, m_password;
    std::unique_ptr<OdbcHandle> m_env;
    std::unique_ptr<OdbcHandle> m_dbc;
    const Dialect *m_dialect = &Dialect::sqlite();
    bool m_open = false;
    bool m_lost = false; // the server went away; the next operation connects anew
};

} // namespace db::detail
