#pragma once

#include "FlatArray.h"
#include "RowEdit.h"
#include "Value.h"
#include <QString>
#include <QVariant>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace db::detail {

// The rows of a query, held per column in typed arrays with a per-row tag
// (value, Null, or a value stored with another type than its column's), so a
// QVariant is made only when a value is read; a column whose values are all
// of its type keeps no tags. Text is kept as UTF-8, dates as Julian days,
// date-times as seconds from Julian day 0. Long binary columns of a table
// snapshot keep only the size of each value.
//
// A table snapshot can follow the table: rows read again later go into a
// second snapshot of the same columns, and the rows seen are those of an order
// of stored rows (base rows first, then the later ones), or every stored row
// in turn. So a change of a few rows never copies the others.
class Snapshot {
    // Tag per row and column.
    enum Tag : uint8_t { Plain = 0, Null = 1, Other = 2 };
    struct Column {
        QString name;
        FieldType type = FieldType::Text;
        bool resolved = true; // false until an expression column has its type
        bool sizeOnly = false;
        // The type whose values are appended inline (no tags yet); -1: none.
        int8_t plain = -1;
        FlatArray<uint8_t> tags;         // empty while every row is Plain
        FlatArray<double> reals;         // Number
        FlatArray<qint64> ints;          // Integer, DateTime, Binary sizes
        FlatArray<int32_t> days;         // Date
        FlatArray<char> bytes;           // Text (UTF-8), Binary
        FlatArray<uint64_t> ends;        // Text, Binary: end offset in `bytes`
        std::vector<std::pair<int, QVariant>> others; // row order
        std::map<int, QVariant> replaced; // rows written back since the read
    };


public:
    Snapshot();
    ~Snapshot();
    Snapshot(const Snapshot &) = delete;
    Snapshot &operator=(const Snapshot &) = delete;

    // `type`: none for an expression, whose type is then taken from its
    // first non-Null value (Text when all are Null).
    int addColumn(const QString &name, std::optional<FieldType> type, bool sizeOnly);
    // The program's type of a declared column type (SQLite's affinity rules,
    // dates first); none when nothing is declared.
    static std::optional<FieldType> fromDeclaredType(const QString &declared);

    // Filled a row at a time, every column in order, then finish().
    // The common cases are inline: the fill loop runs once per value.
    void appendNull(int column) { appendNullSlow(m_columns[size_t(column)]); }
    void appendInteger(int column, qint64 v)
    {
        Column &c = m_columns[size_t(column)];
        if (c.plain == int8_t(FieldType::Integer))
            c.ints.push_back(v);
        else
            appendIntegerSlow(c, v);
    }
    void appendReal(int column, double v)
    {
        Column &c = m_columns[size_t(column)];
        if (c.plain == int8_t(FieldType::Number))
            c.reals.push_back(v);
        else
            appendRealSlow(c, v);
    }
    void appendText(int column, const char *utf8, qsizetype bytes)
    {
        Column &c = m_columns[size_t(column)];
        if (c.plain == int8_t(FieldType::Text)) {
            c.bytes.append(utf8, size_t(bytes));
            c.ends.push_back(c.bytes.size());
        } else {
            appendTextSlow(c, utf8, bytes);
        }
    }
    void appendBlob(int column, const void *data, qsizetype bytes);
    void appendSize(int column, qint64 bytes); // size-only columns
    void appendRowid(qint64 rowid) { m_rowids.push_back(rowid); }
    void endRow() { ++m_rows; }
    void finish(); // trims the arrays
    // Room for the rows of `previous`, a snapshot of the same columns read
    // before, so that reading them again moves no array.
    void reserveLike(const Snapshot &previous);

    // Rows seen, in rowid order for a table snapshot.
    int rowCount() const
    {
        return m_inStoredOrder ? m_rows + (m_later ? m_later->m_rows : 0) : int(m_order.size());
    }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    QString columnName(int column) const { return m_columns[column].name; }
    FieldType columnType(int column) const { return m_columns[column].type; }
    bool sizeOnly(int column) const { return m_columns[column].sizeOnly; }
    int columnIndex(const QString &name) const; // case-insensitive; -1 when absent

    // Value at a 0-based row; Null is an invalid QVariant. A size-only column
    // yields its size (qlonglong), Null when empty.
    QVariant value(int row, int column) const;
    bool isNull(int row, int column) const;
    // Bytes of the value (UTF-8 bytes for text); 0 for Null.
    qint64 size(int row, int column) const;

    // Table and rowids when the snapshot can be written back.
    const QString &table() const { return m_table; }
    void setTable(const QString &table) { m_table = table; }
    bool updatable() const { return !m_table.isEmpty() && m_rowids.size() == size_t(m_rows); }
    qint64 rowid(int row) const
    {
        const auto [s, r] = locate(row);
        return s->m_rowids[size_t(r)];
    }

    // Replaces one row's value after it was written to the database; `stored`
    // as the database holds it (for a size-only column: the size, or Null).
    void replace(int row, int column, const QVariant &stored);

    // Bytes held by the arrays (the snapshot's memory).
    size_t memoryBytes() const;

    // When the snapshot was read, so its provider can tell what changed since.
    struct Stamp {
        quint64 sequence = 0;
        qint64 dataVersion = -1;
        qint64 schemaVersion = -1;
        bool followable = false;
        // On a server: the transactions the read saw, and the table's columns then.
        QString seen;
        QString shape;
    };
    Stamp &stamp() { return m_stamp; }
    const Stamp &stamp() const { return m_stamp; }

    // A finished copy of every row of a snapshot still in stored order.
    std::unique_ptr<Snapshot> copy() const;
    // An empty snapshot with the given columns (all when empty) of this one.
    std::unique_ptr<Snapshot> emptyCopy(const std::vector<int> &columns = {}) const;
    // Takes in rows read again by rowid: `rowids` sorted and unique, `fresh`
    // (from emptyCopy(), rowids appended) holds those still in the table in
    // rowid order; the others are gone. Returns the edits in the order made.
    std::vector<RowEdit> merge(const std::vector<qint64> &rowids, const Snapshot &fresh);
    // Stored rows, superseded ones included: what a re-read would drop.
    int storedRows() const { return m_rows + (m_later ? m_later->m_rows : 0); }
    // Replaces one column's values with column 0 of `fresh`, read with its
    // rowids in rowid order (from emptyCopy({column})). False, and nothing
    // changed, when its rowids are not those of the rows seen.
    bool replaceColumn(int column, Snapshot &fresh);

private:
    // The storage and stored row of a row seen.
    std::pair<const Snapshot *, int> locate(int row) const
    {
        const int stored = m_inStoredOrder ? row : m_order[size_t(row)];
        return stored < m_rows ? std::pair<const Snapshot *, int>{this, stored}
                               : std::pair<const Snapshot *, int>{m_later.get(), stored - m_rows};
    }
    QVariant storedValue(int row, int column) const;
    bool storedNull(int row, int column) const;
    qint64 storedSize(int row, int column) const;
    void replaceStored(int row, int column, const QVariant &stored);
    void appendRowFrom(const Snapshot &source, int row);
    void appendValueFrom(Column &c, const Column &from, int row);
    int lowerBound(qint64 rowid) const;

    void appendNullSlow(Column &c);
    void appendIntegerSlow(Column &c, qint64 v);
    void appendRealSlow(Column &c, double v);
    void appendTextSlow(Column &c, const char *utf8, qsizetype bytes);
    static Tag tagOf(const Column &c, int row) { return c.tags.empty() ? Plain : Tag(c.tags[size_t(row)]); }
    static void settle(Column &c); // after its type or tags change
    void push(Column &c, Tag tag);
    void pushEmpty(Column &c); // placeholder in the typed array
    void resolve(Column &c, FieldType type);
    void other(Column &c, QVariant v);
    const QVariant *find(const Column &c, int row) const;

    std::vector<Column> m_columns;
    FlatArray<qint64> m_rowids;
    QString m_table;
    int m_rows = 0; // base rows
    std::unique_ptr<Snapshot> m_later;
    std::vector<int32_t> m_order; // when not in stored order
    bool m_inStoredOrder = true;
    Stamp m_stamp;
};

} // namespace db::detail
