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

    bool isOpen() const override { return bool(m_db); }
    void close() noexcept override;
    std::unique_ptr<Snapshot> query(const QString &sql, const QVector<QVariant> &parameters) override;
    // A table snapshot's first rows at once; the rest is read on a handle of
    // its own, opened read-only on the file this connection has verified.
    std::unique_ptr<Snapshot> open(const QString &sql, const QVector<QVariant> &parameters,
                                   std::unique_ptr<BackgroundRead> &rest) override;
    std::optional<std::vector<RowEdit>> refresh(const QString &sql, const QVector<QVariant> &parameters,
                                                std::unique_ptr<Snapshot> &snapshot) override;
    int execute(const QString &sql, const QVector<QVariant> &parameters) override;
    QVariant readValue(const QString &table, const QString &column, qint64 rowid) override;

    sqlite3 *handle() const { return m_db.get(); }

private:
    struct Versions {
        qint64 data = -1;
        qint64 schema = -1;
        bool operator==(const Versions &) const = default;
    };

    sqlite3 *db() const; // throws ObjectClosed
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
    std::map<QString, Shape> m_shapes;
    const Shape &shapeOf(const QString &table, qint64 schema);

    SqliteHandle m_db;
    QString m_path;
    ChangeLog m_log;
    std::unique_ptr<SqliteStatement> m_versions; // finalized before the handle closes
    std::unique_ptr<FileInPlace> m_place;
};

} // namespace db::detail
