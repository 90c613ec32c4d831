#pragma once

#include "DbError.h"
#include "Field.h"
#include "RowEdit.h"
#include "Value.h"
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {

class Connection;
namespace detail { class Snapshot; class Provider; class BackgroundRead; class GrowingLook; }

// A client-side snapshot of a query's rows in the order the database returned
// them (rowid order for "select * from <table>"), with an exact record count.
// Values are held per column in typed arrays; long binary values are not held,
// only their size, and are fetched from the connection when read.
// Positions: 0 = BOF, 1..recordCount() = a row, recordCount()+1 = EOF.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset &&) noexcept;
    Recordset &operator=(Recordset &&) noexcept;

    // Opens the statement on the connection and stands on the first row
    // (BOF and EOF both true when there are none). Throws DbError. Over a
    // whole table on the file it returns with the first rows and reads the
    // rest in the background, in the same read snapshot (see reading()).
    void open(const QString &sql, Connection &connection);
    void close(); // stops a read in the background
    bool isOpen() const;

    // While the rest of the rows is read in the background, what needs them
    // all waits for it: the record count, the move to the last row or past
    // the rows read, a requery, an update and the snapshot. A read that
    // failed is thrown there once, and the next of them reads the rows again.
    bool reading() const;
    // The rows there are without waiting: those read so far (for a grid).
    // While the read goes on, takeRowsReadSoFar() adds the rows read since
    // (an insertion for the grid to follow) and returns whether it added any;
    // valueAt() reads them. Everything else acts on the first rows only, and
    // what goes past them waits for the whole.
    int rowsRead() const;
    bool takeRowsReadSoFar();
    // Holds the rows read so far still while it lives, so that the cells of a
    // grid's paint are read under one lock, not one each.
    class RowsSoFar {
    public:
        explicit RowsSoFar(const Recordset &rs);
        ~RowsSoFar();
        RowsSoFar(const RowsSoFar &) = delete;
        RowsSoFar &operator=(const RowsSoFar &) = delete;

    private:
        const Recordset &m_rs;
        std::unique_ptr<detail::GrowingLook> m_look;
    };
    // Waits for the read in the background and takes its rows; throws its failure.
    void completeRead();
    // Called once, from the reading thread, when a read in the background
    // ends (at once when it already has); not at all when none is running.
    void onRead(std::function<void()> notify);
    // Told before (true) and after (false) anything waits for a read in the
    // background, so a window can show that it waits.
    static void setWaitHook(std::function<void(bool waiting)> hook);

    int recordCount() const;   // throws ObjectClosed when not open
    bool bof() const;
    bool eof() const;
    int absolutePosition() const; // 1-based; 0 at BOF or EOF

    // Moves throw DbError (NoCurrentRow) where the data-access layer of the
    // platform does: moveFirst/moveLast on an empty set, movePrevious at BOF,
    // moveNext at EOF. movePrevious from the first row sets BOF, moveNext from
    // the last sets EOF.
    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();
    // Moves `offset` rows from the first row (0 = first row). Past either end
    // it stands on BOF or EOF; on an empty set it throws NoCurrentRow.
    void moveFromFirst(int offset);

    // Re-runs the statement (with the parameters of the command that made
    // it): afterwards the rows are the table's as they stand, with every
    // connection's changes, in rowid order; back on the first row. Where the
    // provider can, only the rows its own connection changed are read again.
    // Throws DbError; the rows stay as they were when it fails.
    void requery();

    // For views that follow the rows: a number that changes with them (open,
    // close, requery, update), and the edits that lead from an earlier number
    // to the rows now; none when they cannot be told (the rows were read
    // whole, or `version` is too old), empty when nothing changed.
    quint64 version() const;
    std::optional<std::vector<RowEdit>> editsSince(quint64 version) const;

    int fieldCount() const;
    Field field(int index);              // throws ItemNotFound
    Field field(const QString &name);    // case-insensitive; throws ItemNotFound
    QVariant value(const QString &name) const; // current row; throws NoCurrentRow

    // Writes the staged values of the current row to its table at once
    // ("select * from <table>" recordsets only). Throws DbError.
    void update();
    // Drops staged values; succeeds when nothing is pending.
    void cancelUpdate();
    bool editPending() const;

    // For grids: the value at a 0-based row and column without moving and
    // without throwing; a long binary value comes back as its size in bytes
    // (qlonglong; see fieldType()), Null when empty. Null is an invalid
    // QVariant everywhere (isNull() true); a value stored with another type
    // than its column's comes back as stored.
    QVariant valueAt(int row, int column) const;
    QString fieldName(int column) const;
    FieldType fieldType(int column) const;
    // Rows [first, first + count) of a column without a QVariant per cell,
    // for a pass over the whole column; rows out of range are Null.
    void readColumn(int column, int first, int count, CellView *out) const;

    const detail::Snapshot *snapshot() const;

private:
    friend class Field;
    friend class Command;
    void requireOpen() const;
    int currentRow() const; // 0-based; throws NoCurrentRow
    int column(int index) const; // throws ItemNotFound
    QVariant fieldValue(int column) const;
    void stage(int column, const QVariant &value, bool append);
    QByteArray nextChunk(int column, qint64 size);
    void rowChanged();
    void rowsChanged(std::optional<std::vector<RowEdit>> edits) const;
    // The rows so far, without waiting for a read in the background.
    const detail::Snapshot *rows() const { return m_snapshot.get(); }
    // Every row there, waiting for a read in the background. Logically
    // const: the rows are those of the same read, only more of them.
    void requireWhole() const;

    std::shared_ptr<detail::Provider> m_provider;
    QString m_sql;
    QVector<QVariant> m_parameters;
    mutable std::unique_ptr<detail::Snapshot> m_snapshot;
    mutable std::unique_ptr<detail::BackgroundRead> m_rest;
    mutable bool m_readFailed = false; // the rows are a failed read's first ones
    mutable std::optional<DbError> m_readFailure; // the last read's failure
    mutable bool m_failureTold = false;           // completeRead has thrown it
    mutable int m_taken = 0; // rows of the read in the background taken in so far
    mutable const detail::GrowingLook *m_look = nullptr; // held by a RowsSoFar
    mutable int m_position = 0;
    struct Pending;
    std::unique_ptr<Pending> m_pending;
    struct History;
    mutable std::unique_ptr<History> m_history;
};

} // namespace db
