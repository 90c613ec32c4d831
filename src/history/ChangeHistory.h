#pragma once

#include "RowDigest.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>
#include <optional>

namespace db {
class Connection;
}

// The change history of the personnel tables (tbxgjl): one entry per change
// that Perlona makes, written in the transaction of the change itself, so an
// entry stands exactly when its change does. Each entry carries the SHA-256
// of the previous entry's hash and its own content: an entry edited,
// removed or slipped in breaks the chain at that place.
namespace history {

// The history's table.
QString table();

// The operator an entry names: the signed-in CurrentOperator, else the tool
// that set itself with setTool (perlona-setup).
QString operatorName();
void setTool(const QString &name);

// One column of a change, its values as the history keeps them (valueText).
struct ColumnChange {
    QString column;
    QVariant before; // Null when there was none (an insert)
    QVariant after;  // Null when there is none (a delete)
    bool operator==(const ColumnChange &) const = default;
};

// A change to record.
struct Change {
    QString window;  // the window or command that made it
    QString action;  // 新增, 修改, 删除, 存照片, 销假, 修改密码, 重新计算, 月末结账, 导入, 恢复 ...
    QString table;   // the table changed
    QString key;     // the record's key (name or employee number); empty for many rows
    QVector<ColumnChange> columns;
    qint64 rows = 1;
    QString digest;  // many rows: what they held before and after (RowDigest)
};

// A value as the history keeps it: text, a number in its shortest exact
// form, a date as ISO text, bytes as their size and SHA-256, Null as Null.
QVariant valueText(const QVariant &value);
// The columns whose kept values differ between the two rows (same order as
// `columns`; an empty row stands for none).
QVector<ColumnChange> differences(const QStringList &columns, const QVector<QVariant> &before,
                                  const QVector<QVariant> &after);

// The values of `columns` in the first row of `table` where `where` holds
// with `parameters` bound, empty when no row does, and how many rows do.
struct Rows {
    QVector<QVariant> first;
    qint64 count = 0;
};
Rows readRows(db::Connection &connection, const QString &table, const QStringList &columns, const QString &where,
              const QVector<QVariant> &parameters);

// Appends the change to the chain, inside the caller's transaction, which
// from then on holds the chain to its end: every other writer of an entry
// waits for its commit, so no two entries take one number (on the server,
// the database numbers and chains the entry itself). Throws db::DbError.
void record(db::Connection &connection, const Change &change);

// One stored entry, as the table holds it.
struct Entry {
    qint64 number = 0;
    QString time, operatorName, window, action, table, key;
    qint64 rows = 0;
    QString content; // the column changes (contentText)
    QString digest;
    QString hash;
};
// The column changes as stored: a JSON array of [column, before, after].
QString contentText(const QVector<ColumnChange> &columns);
QVector<ColumnChange> parseContent(const QString &content);
// The entry's hash over the previous one's (empty for the first) and its
// content in a fixed encoding: each field as its UTF-8 byte count, ':' and
// its bytes, in the order of Entry.
QString entryHash(const QString &previousHash, const Entry &entry);

// Which entries the window shows; an empty field does not filter.
struct Filter {
    QString key;          // the record's key (name or employee number)
    QString table;
    QString operatorName;
    QString from, to;     // times as stored ("yyyy-MM-dd HH:mm:ss"), both included
};
// Up to `count` entries that pass `filter`, newest first, numbered below
// `below` (0: from the newest): one page, read on the number's index
// however many entries there are. Throws db::DbError.
QVector<Entry> page(db::Connection &connection, const Filter &filter, qint64 below, int count);
// The statement of such a page, selecting `columns` (of tbxgjl, ixh first).
struct PageQuery {
    QString sql;
    QVector<QVariant> parameters;
};
PageQuery pageQuery(const Filter &filter, qint64 below, int count, const QString &columns);

// The verdict on a chain.
struct ChainCheck {
    qint64 entries = 0;  // entries read
    qint64 firstBad = 0; // the first entry that does not fit, 0 when all do
    QString problem;     // what is wrong with it, for the operator
    QString lastHash;    // of the last entry read
};
// Reads every entry in number order and checks numbers and hashes.
// Throws db::DbError.
ChainCheck checkChain(db::Connection &connection);
// The same check a block of entries at a time on the number's index, so
// that a window checks a million entries between its events.
class ChainChecker {
public:
    // Checks the next `block` entries; false once the verdict stands.
    // Throws db::DbError.
    bool step(db::Connection &connection, int block);
    const ChainCheck &verdict() const { return m_check; }

private:
    ChainCheck m_check;
    qint64 m_last = 0; // the number of the last entry read, 0 before the first
    bool m_done = false;
};
// The entries' numbers and hashes in order. Throws db::DbError.
QVector<QPair<qint64, QString>> chainHashes(db::Connection &connection);
// How a restore entry names the last entry of the history it replaced
// (number 0: none), and reads it back from an entry's digest.
QString replacedChainText(qint64 number, const QString &hash);
std::optional<QPair<qint64, QString>> replacedChain(const QString &digest);

// Whether the chain of a backup still stands in `current`: the first entry
// of the backup that the current chain does not hold unchanged, 0 when it
// holds every one.
qint64 firstDeparture(const QVector<QPair<qint64, QString>> &backup, const QVector<QPair<qint64, QString>> &current);

// The chain held against a backup's: the first entry of the backup that
// the database does not hold unchanged (0 when it holds them all), and
// whether a restore recorded in the database says that it replaced the
// history ending with the backup's last entry (a history gone back on
// purpose). Throws db::DbError.
struct BackupComparison {
    qint64 departure = 0;
    bool restored = false;
};
BackupComparison compareWithBackup(db::Connection &connection, const QVector<QPair<qint64, QString>> &backup);

} // namespace history
