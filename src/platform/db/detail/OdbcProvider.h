#pragma once

#include "Provider.h"
#include <QString>
#include <memory>

namespace db {
class ConnectionString;
}

namespace db::detail {

class OdbcSession;

// A named data source through unixODBC's wide API: keys dsn, uid, pwd, and
// timeout (seconds, default 30). The engine behind it (SQLite or PostgreSQL)
// is asked once connected. Every call to a server runs off the calling thread
// (ServerWait) and is given up after the time limit: a server that stops
// answering fails the operation as "connection lost" like a server gone away,
// and the next operation connects anew.
class OdbcProvider : public Provider {
public:
    // Throws DbError (Fail) with the driver's message, never the password.
    explicit OdbcProvider(const ConnectionString &cs);
    ~OdbcProvider() override;

    bool isOpen() const override { return m_open; }
    void close() noexcept override;
    std::unique_ptr<Snapshot> query(const QString &sql, const QVector<QVariant> &parameters) override;
    // On a server, a table snapshot re-reads only the rows its change log
    // names since the read, whoever changed them.
    std::optional<std::vector<RowEdit>> refresh(const QString &sql, const QVector<QVariant> &parameters,
                                                std::unique_ptr<Snapshot> &snapshot) override;
    int execute(const QString &sql, const QVector<QVariant> &parameters) override;
    QVariant readValue(const QString &table, const QString &column, qint64 rowid) override;
    const Dialect &dialect() const override { return *m_dialect; }
    // The driver's own: a BEGIN sent as a statement does not hold on every
    // driver while it commits each statement by itself.
    void begin(const QString &sql) override; // the driver's own; `sql` is not sent
    void commit() override;
    void rollback() override;

private:
    // The connection, connected anew after a loss. Throws DbError.
    std::shared_ptr<OdbcSession> session();
    std::shared_ptr<OdbcSession> connect();
    // Runs `work` on the connection: on a server within the time limit.
    template <class Result, class Work> Result onSession(Work work);

    QString m_name, m_user, m_password;
    int m_limitSeconds = 30;
    std::shared_ptr<OdbcSession> m_session;
    const Dialect *m_dialect = &Dialect::sqlite();
    bool m_open = false;
    bool m_busy = false; // a call is in progress: the events delivered meanwhile may not start another
};

} // namespace db::detail
