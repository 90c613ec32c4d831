#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace db::detail {

class Snapshot;

// What one connection's own statements did to each table, so that a snapshot
// can re-read only the rows that changed. Fed by the engine's callbacks: the
// authorizer says which tables and columns a statement writes, the update hook
// gives each row's table and rowid, and the statement's change count checks
// that no row went by unseen. A statement that changed rows takes the next
// sequence number; a snapshot remembers the number it has seen.
//
// An update of a few columns of one table can also keep the new values of
// every row it changes, taken as the engine writes each row, so that a
// snapshot takes them in instead of reading the columns again. They are kept
// only while they are known to hold every change of the table since they
// began, and only until a snapshot of the table is handed out.
class ChangeLog {
public:
    ChangeLog();
    ~ChangeLog();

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
    // A snapshot of `table` now knows every change so far.
    void handedOut(const QString &table);

    // One statement: begin, the callbacks, end. `inTransaction`: the
    // connection was inside a transaction before it ran.
    void begin(bool inTransaction);
    // `inner`: the trigger or view whose body asks, none for the statement's own.
    void authorize(int action, const char *first, const char *second, const char *inner);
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
    // The provider's own reads meanwhile are not the statement's.
    class Aside {
    public:
        explicit Aside(ChangeLog &log) : m_log(log), m_collecting(log.m_statement.collecting)
        {
            log.m_statement.collecting = false;
        }
        ~Aside() { m_log.m_statement.collecting = m_collecting; }
        Aside(const Aside &) = delete;
        Aside &operator=(const Aside &) = delete;

    private:
        ChangeLog &m_log;
        bool m_collecting;
    };

    // The new values of the statement's rows, one part per updated column:
    // a table snapshot's column alone (from emptyCopy({column})) that takes
    // each row's value and rowid as a read of that column would.
    struct Capture {
        QByteArray table;          // lower case
        int width = 0;             // the table's columns
        std::vector<int> columns;  // per part, the column's place in the table
        std::vector<QString> names;
        std::vector<std::unique_ptr<Snapshot>> parts;
        qint64 rows = 0;
        quint64 from = 0;          // holds every change of the table after this
        const char *seen = nullptr; // the engine's name of the table, once checked
    };
    // The table and columns of the statement about to run when their values
    // can be taken so: it only updates columns of one table (no trigger, no
    // rowid moved), and a snapshot of that table is out to take them.
    std::optional<std::pair<QString, QSet<QString>>> capturable() const;
    void capture(Capture capture);
    // The capture of the statement running, if any; dropped when a row
    // cannot be taken.
    Capture *capturing() { return m_statement.capture.get(); }
    void stopCapturing();
    // The values of `table` kept for a snapshot that knows every change up to
    // `sequence`, per column (lower case): every row each statement changed
    // since, the last value of each. Empty when none are known complete. They
    // go to the caller.
    std::map<QString, std::unique_ptr<Snapshot>> takeCaptured(const QString &table, quint64 sequence);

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
        bool triggered = false; // a trigger or view body takes part
        qint64 hooks = 0;
        std::map<QString, TableChange> tables; // stable references for `last`
        QByteArray lastName;
        TableChange *last = nullptr;
        std::unique_ptr<Capture> capture;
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
    struct Captured {
        quint64 from = 0;
        std::map<QString, std::unique_ptr<Snapshot>> columns;
    };

    TableChange &statementTable(const QString &name);
    void prune(Table &t);
    void forgetTransaction();
    void unknownSince();
    quint64 captureFrom(const QString &table) const;
    void keepCaptured(const QString &table, Capture &capture);
    void dropCaptured();

    Statement m_statement;
    QHash<QString, Table> m_tables;
    quint64 m_sequence = 0;
    quint64 m_handedOut = 0;
    quint64 m_incompleteAt = 0;
    bool m_inTransaction = false;
    quint64 m_transactionStart = 0;
    std::map<QString, Captured> m_captured;
    QHash<QString, quint64> m_handedOutTables;
    quint64 m_capturedFloor = 0; // captures begin after this
};

} // namespace db::detail
