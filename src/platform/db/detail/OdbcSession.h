#pragma once

#include "Dialect.h"
#include "OdbcHandle.h"
#include "RowEdit.h"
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
    // What changed in a server's table since a snapshot stamped `seen` with
    // `shape`: the rows changed (sorted, unique), those still there read
    // into `fresh` (an empty copy of the snapshot), and the new stamp. None
    // when the table must be read whole: more than `most` rows changed, the
    // table was truncated or changed its columns, the log was pruned past
    // the snapshot, or this connection has a change of its own in progress.
    struct Changes {
        QString seen;
        std::vector<qint64> rowids;
        std::shared_ptr<Snapshot> fresh;
    };
    std::optional<Changes> changesSince(const QString &table, const QString &seen, const QString &shape, size_t most,
                                        std::shared_ptr<Snapshot> fresh);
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
    // On a server: stamps `snapshot` of `table` with the transactions seen
    // so far and the table's shape, before its rows are read.
    void stampBeforeRead(Snapshot &snapshot, const QString &table);
    // "rowid, a, octet_length(b), ...": a table snapshot's columns as read.
    QString selectList(const Snapshot &snapshot) const;
    // Every so often, the change log's old entries go.
    void pruneChanges();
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
    qint64 m_prunedAt = 0; // steady clock, ms; 0: not yet on this connection
};

} // namespace db::detail
