#pragma once

#include "Dialect.h"
#include "OdbcHandle.h"
#include "Value.h"
#include <QString>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace db::detail {

class Snapshot;

// One connection to a named data source and the statements run on it. It
// may be left to the thread of a call given up on (ServerWait), so it owns
// everything it touches. A "select * from <table>" snapshot keeps each row's
// identity "rowid" (SQLite's own, or the hidden identity column of the
// server's schema), so its rows can be written back and their long binary
// values are read when wanted.
class OdbcSession {
public:
    // Connects as `user`; the driver gives up after `limitSeconds`, and on a
    // server every statement is ended by the server past it. Throws DbError
    // (Fail) with the driver's message, never the password.
    OdbcSession(const QString &name, const QString &user, QString password, int limitSeconds);
    ~OdbcSession();
    OdbcSession(const OdbcSession &) = delete;
    OdbcSession &operator=(const OdbcSession &) = delete;

    const Dialect &dialect() const { return *m_dialect; }
    // A database server (PostgreSQL) rather than a file behind the driver.
    bool onServer() const { return m_dialect->engine() == Dialect::Engine::Postgres; }
    // The server went away or ended a statement at the limit: no statement of
    // this connection can be trusted; the next operation connects anew.
    bool lost() const { return m_lost; }

    // As Provider's; throw DbError (a lost connection as OdbcError::connectionLost).
    std::unique_ptr<Snapshot> query(const QString &sql, const QVector<QVariant> &parameters);
    // `givenUp`, when given, is read before a change on the server is
    // committed: a change the caller no longer waits for is rolled back.
    int execute(const QString &sql, const QVector<QVariant> &parameters, const std::atomic<bool> *givenUp = nullptr);
    QVariant readValue(const QString &table, const QString &column, qint64 rowid);
    // A transaction of several statements, begun and ended through the driver.
    void beginTransaction();
    void finishTransaction(bool commit);

private:
    class Bound;
    // Throws the mapping of the statement's failure unless `rc` is a success;
    // a lost connection is marked first.
    void check(const OdbcHandle &stmt, SQLRETURN rc, const QString &what);
    std::unique_ptr<OdbcHandle> run(const QString &sql, const QVector<QVariant> &parameters);
    std::unique_ptr<Snapshot> tableSnapshot(const QString &table);
    // Reads every row of the statement's result into `snapshot`, whose
    // columns are the result's from `firstColumn` on; column `rowidColumn`
    // (-1: none) goes to the rowids.
    void fill(OdbcHandle &stmt, Snapshot &snapshot, int firstColumn, int rowidColumn);
    // fill() on the server: the rows come in blocks into bound arrays, and
    // only a text longer than its buffer is read again by itself.
    void fillBlocks(OdbcHandle &stmt, Snapshot &snapshot, const std::vector<int> &target);
    void fillByCell(OdbcHandle &stmt, Snapshot &snapshot, const std::vector<int> &target);
    struct Described {
        QString name;
        std::optional<FieldType> type;
    };
    std::vector<Described> describe(OdbcHandle &stmt);
    // Commits or rolls back the change of execute and turns autocommit on again.
    void endTransaction(bool commit);

    // Freed in reverse: the connection before its environment.
    std::unique_ptr<OdbcHandle> m_env;
    std::unique_ptr<OdbcHandle> m_dbc;
    const Dialect *m_dialect = &Dialect::sqlite();
    std::atomic<bool> m_lost{false};
    bool m_inTransaction = false; // a caller's transaction: execute commits nothing itself
};

} // namespace db::detail
