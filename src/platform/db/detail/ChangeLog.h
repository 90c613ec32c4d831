#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <map>
#include <vector>

namespace db::detail {

// What one connection's own statements did to each table, so that a snapshot
// can re-read only the rows that changed. Fed by the engine's callbacks: the
// authorizer says which tables and columns a statement writes, the update hook
// gives each row's table and rowid, and the statement's change count checks
// that no row went by unseen. A statement that changed rows takes the next
// sequence number; a snapshot remembers the number it has seen.
class ChangeLog {
public:
    // What happened to a table after a sequence number.
    struct Since {
        bool known = true;       // false: a change may be missing; read the table whole
        bool rowsKnown = true;   // false: more rows than are kept, rowids not known
        bool structural = false; // rows were inserted or deleted
        QSet<QString> columns;   // the columns that updates set
        std::vector<qint64> rowids; // sorted, unique
    };

    quint64 sequence() const { return m_sequence; }
    // `limit`: past this many changed rows their rowids are not gathered
    // (`rowsKnown` false).
    Since since(const QString &table, quint64 sequence, size_t limit = size_t(-1)) const;
    // Whether a statement of the transaction that is open has changed
    // anything (or may have).
    bool wroteInTransaction() const { return m_inTransaction && m_sequence != m_transactionStart; }
    // A snapshot now knows every change so far.
    void handedOut() { m_handedOut = m_sequence; }

    // One statement: begin, the callbacks, end. `inTransaction`: the
    // connection was inside a transaction before it ran.
    void begin(bool inTransaction);
    void authorize(int action, const char *first, const char *second);
    void changed(int op, const char *table, qint64 rowid);
    void rolledBack();
    // The columns its updates set, per table (to check for rowid aliases).
    std::map<QString, QSet<QString>> updatedColumns() const;
    // Its rows cannot all be seen (a rowid changed, rows replaced on conflict).
    void uncertain() { m_statement.uncertain = true; }
    // `completed`: it ran to the end; `counted`: the rows the engine counts as
    // changed by it (on failure: what stayed changed); `readOnly` as the
    // engine says; `inTransaction`: inside a transaction afterwards.
    void end(bool completed, qint64 counted, bool readOnly, bool inTransaction);
    // It failed before it ran.
    void abandon();

private:
    struct TableChange {
        bool structural = false;
        bool overflow = false;
        QSet<QString> columns;
        std::vector<qint64> rowids;
    };
    struct Statement {
        bool collecting = false;
        bool writes = false;    // INSERT, UPDATE or DELETE authorized
        bool control = false;   // transaction or savepoint statement
        bool other = false;     // anything else that may change the database
        bool undoesSavepoint = false;
        bool rolledBack = false;
        bool uncertain = false;
        qint64 hooks = 0;
        std::map<QString, TableChange> tables; // stable references for `last`
        QByteArray lastName;
        TableChange *last = nullptr;
    };
    struct Entry {
        quint64 sequence;
        qint64 rowid;
    };
    struct Summary {
        quint64 sequence;
        bool structural;
        bool overflow;
        QSet<QString> columns;
    };
    struct Table {
        std::vector<Entry> entries;
        std::vector<Summary> summaries;
        quint64 prunedAt = 0;
    };

    TableChange &statementTable(const QString &name);
    void prune(Table &t);
    void forgetTransaction();
    void unknownSince();

    Statement m_statement;
    QHash<QString, Table> m_tables;
    quint64 m_sequence = 0;
    quint64 m_handedOut = 0;
    quint64 m_incompleteAt = 0;
    bool m_inTransaction = false;
    quint64 m_transactionStart = 0;
};

} // namespace db::detail
