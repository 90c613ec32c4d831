#pragma once

#include "BackgroundRead.h"
#include "Dialect.h"
#include "RowEdit.h"
#include "SideRead.h"
#include "Snapshot.h"
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>
#include <optional>
#include <vector>

namespace db::detail {

// What a connection does for its recordsets and commands. One per open
// connection; recordsets and commands share it, so it outlives a closed
// Connection object until they go (then every call throws ObjectClosed).
class Provider {
public:
    virtual ~Provider() = default;

    virtual bool isOpen() const = 0;
    virtual void close() noexcept = 0;

    // Runs a query and reads every row into a snapshot. For "select * from
    // <table>" without parameters the snapshot remembers the table and each
    // row's rowid so the row can be written back, and long binary values are
    // left in the database (only their size is read). Throws DbError.
    virtual std::unique_ptr<Snapshot> query(const QString &sql, const QVector<QVariant> &parameters) = 0;
    // A recordset's first read: as query(), or, where the provider can, the
    // first rows at once and the rest read on into `rest` in the same read
    // snapshot. Throws DbError.
    virtual std::unique_ptr<Snapshot> open(const QString &sql, const QVector<QVariant> &parameters,
                                           std::unique_ptr<BackgroundRead> &rest)
    {
        rest.reset();
        return query(sql, parameters);
    }
    // Brings a snapshot made by query(sql, parameters) up to date with the
    // database. Returns the edits made to its rows in the order made, or none
    // when it was read again whole (`snapshot` is then a new one; the old one
    // stays when the read fails). Throws DbError.
    virtual std::optional<std::vector<RowEdit>> refresh(const QString &sql, const QVector<QVariant> &parameters,
                                                        std::unique_ptr<Snapshot> &snapshot)
    {
        snapshot = query(sql, parameters);
        return std::nullopt;
    }
    // Command::readAside; none where the provider cannot.
    virtual std::unique_ptr<SideRead> readAside(const QString &, const QVector<QVariant> &) { return nullptr; }
    // Runs one statement; returns the rows changed. Throws DbError.
    virtual int execute(const QString &sql, const QVector<QVariant> &parameters) = 0;
    // The stored value of one column of one row, read by rowid. Throws DbError.
    virtual QVariant readValue(const QString &table, const QString &column, qint64 rowid) = 0;
    // The SQL of the engine behind the connection.
    virtual const Dialect &dialect() const { return Dialect::sqlite(); }
    // A transaction: the statements until commit or rollback are one change.
    // Throws DbError.
    virtual void begin(const QString &sql) { execute(sql, {}); }
    virtual void commit() { execute(QStringLiteral("commit"), {}); }
    virtual void rollback() { execute(QStringLiteral("rollback"), {}); }
};

} // namespace db::detail
