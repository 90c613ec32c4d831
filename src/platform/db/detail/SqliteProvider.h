#pragma once

#include "ChangeLog.h"
#include "Provider.h"
#include "Sqlite.h"
#include "SqliteStatement.h"
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace db {
class ConnectionString;
}

namespace db::detail {

class FileInPlace;

// The embedded provider: one sqlite3 connection to an existing personnel
// database, in WAL mode with synchronous=FULL, checked against its password gate.
// A requery of a table snapshot re-reads only the rows that this connection's
// statements changed, as long as no other connection committed meanwhile.
class SqliteProvider : public Provider {
public:
    // Keys: "data source" (the file), "Database Password", and "busy timeout"
    // (milliseconds, default 5000). Throws DbError naming why the open failed.
    explicit SqliteProvider(const ConnectionString &cs);
    ~SqliteProvider() override;

    bool isOpen() const override { return bool(m_engine); }
    void close() noexcept override;
    std::unique_ptr<Snapshot> query(const QString &sql, const QVector<QVariant> &parameters) override;
    // A table snapshot's first rows at once; the rest is read on a handle of
    // its own, opened read-only on the file this connection has verified.
    std::unique_ptr<Snapshot> open(const QString &sql, const QVector<QVariant> &parameters,
                                   std::unique_ptr<BackgroundRead> &rest) override;
    std::optional<std::vector<RowEdit>> refresh(const QString &sql, const QVector<QVariant> &parameters,
                                                std::unique_ptr<Snapshot> &snapshot) override;
    int execute(const QString &sql, const QVector<QVariant> &parameters) override;
    // On a read-only handle of its own: with the write lock held and nothing
    // written yet, the file's last commit is what this connection sees.
    std::unique_ptr<SideRead> readAside(const QString &sql, const QVector<QVariant> &parameters) override;
    QVariant readValue(const QString &table, const QString &column, qint64 rowid) override;

    sqlite3 *handle() const { return m_engine ? m_engine->db.get() : nullptr; }

private:
    struct Versions {
        qint64 data = -1;
        qint64 schema = -1;
        bool operator==(const Versions &) const = default;
    };

    // Throws ObjectClosed, and refuses while another connection's
    // transaction is open on the shared handle.
    sqlite3 *db() const;
    // `previous`: the snapshot this one replaces, whose size it starts from.
    std::unique_ptr<Snapshot> tableSnapshot(const QString &table, const Snapshot *previous = nullptr);
    // Appends the statement's rows, at most `limit` (all when negative);
    // true when rows are left.
    static bool fill(SqliteStatement &st, Snapshot &snapshot, int firstColumn, bool withRowid, qint64 limit = -1);
    // Prepares and runs a statement of the caller's, its changes recorded.
    template <class Body> void run(const QString &sql, const QVector<QVariant> &parameters, Body body);
    bool isRowidColumn(const QString &table, const QString &column) const;
    bool replacesOnConflict(const QString &table);
    QSet<QString> generatedColumns(const QString &table);
    Versions versions();
    // Brings a followable snapshot up to date; none when it must be read whole.
    std::optional<std::vector<RowEdit>> follow(Snapshot &snapshot, quint64 sequence);
    std::unique_ptr<Snapshot> readRows(const Snapshot &snapshot, const std::vector<qint64> &rowids);
    bool readColumns(Snapshot &snapshot, const QSet<QString> &columns);

    // A table's columns with their declared types, its generated columns, and
    // whether a conflict replaces its rows: kept for the schema version they
    // were read at.
    struct Shape {
        qint64 schema = -1;
        std::vector<std::pair<QString, std::optional<FieldType>>> columns;
        QSet<QString> generated; // lower case
        bool replaces = false;
    };
    const Shape &shapeOf(const QString &table, qint64 schema);

    // The one handle of a file in this process, shared by every connection
    // to it: each keeps its own recordsets and commands, and the handle's
    // change record tells all of them which rows any of them changed, so
    // data_version changes only for other programs' commits. A transaction
    // belongs to the connection that began it; no other connection's
    // statement runs inside it.
    struct Engine {
        SqliteHandle db;
        QString path;
        int busyTimeout = 0;
        unsigned long long device = 0, inode = 0;
        ChangeLog log;
        std::unique_ptr<SqliteStatement> versions; // finalized before the handle closes
        std::unique_ptr<FileInPlace> place;
        std::map<QString, Shape> shapes;
        const SqliteProvider *owner = nullptr; // of the open transaction
        ~Engine();
    };
    static std::shared_ptr<Engine> openEngine(const QString &path, int busyTimeout, const QString &password);
    // What a connection of its own meets at its open: a read-only file or
    // folder, a wrong password, a write lock that never comes.
    static void checkWindowOpenOn(Engine *engine, const QString &password);
    // After a statement: whose the handle's transaction is now.
    void noteTransaction();

    std::shared_ptr<Engine> m_engine;
    QString m_path;
};

} // namespace db::detail
