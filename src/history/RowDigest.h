#pragma once

#include "RowTap.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

namespace history {

// A digest (SHA-256) of many rows' values in order, for a change of many
// rows. Each value is a tag and its bytes: 'N' for Null; 'F' and the eight
// bytes of the double for a number (an integer as its double); 'T', the
// UTF-8 byte count, ':' and the bytes for anything else, in the form the
// history keeps it (valueText: text as it is, bytes as their size and
// SHA-256). Each row ends with '\n'. A long digest is hashed on a thread of
// its own while the rows are still coming.
class RowDigest {
public:
    RowDigest();
    ~RowDigest();
    RowDigest(const RowDigest &) = delete;
    RowDigest &operator=(const RowDigest &) = delete;

    // A row as the program reads it.
    void add(const QVector<QVariant> &row);
    // A row as a statement hands it to a tap: `values` and then `more`,
    // digested as add() digests the same values read back.
    void add(const db::TapValue *values, int count, const db::TapValue *more = nullptr, int moreCount = 0);
    qint64 rows() const { return m_rows; }
    QString hex(); // ends the digest

private:
    struct State;
    std::unique_ptr<State> m_state;
    qint64 m_rows = 0;
};

// The digest text of a change of many rows: "前 <hex> 后 <hex>".
QString beforeAfter(const QString &before, const QString &after);

// Feeds digests with the rows a statement hands its tap, in the order that
// a digest of many rows is taken in: that of their rowids, which come first
// in each row. A row out of that order stops the statement.
class DigestTap : public db::RowTap {
public:
    // Each row: its rowid, `shared` values, then `changed` values as they
    // were and `changed` values as they are. `before`, where there is one,
    // takes the shared values and those as they were; `after` the shared
    // values and those as they are.
    DigestTap(RowDigest *before, RowDigest &after, int shared, int changed = 0);
    bool row(const db::TapValue *values, int count) override;
    QString error() const override { return m_error; }
    qint64 rows() const { return m_rows; }
    // Stops the statement at the row after the first `rows` (0: none).
    void stopAfter(qint64 rows) { m_limit = rows; }
    bool stopped() const { return m_stopped; }

private:
    RowDigest *m_before;
    RowDigest &m_after;
    int m_shared, m_changed;
    qint64 m_rows = 0;
    qint64 m_limit = 0;
    bool m_stopped = false;
    qint64 m_lastRowid = 0;
    QString m_error;
};

} // namespace history
