#include "ChangeLog.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace db::detail {

namespace {

// Rowids kept per table; past this a table's changes are re-read whole.
constexpr size_t MaxKept = size_t(1) << 17;

QString key(const char *name)
{
    return QString::fromUtf8(name ? name : "").toLower();
}

} // namespace

ChangeLog::TableChange &ChangeLog::statementTable(const QString &name)
{
    return m_statement.tables[name];
}

void ChangeLog::begin(bool inTransaction)
{
    m_statement = Statement();
    m_statement.collecting = true;
    if (inTransaction && !m_inTransaction) {
        m_inTransaction = true;
        m_transactionStart = m_sequence;
    } else if (!inTransaction) {
        m_inTransaction = false;
    }
}

void ChangeLog::abandon()
{
    m_statement = Statement();
}

void ChangeLog::authorize(int action, const char *first, const char *second)
{
    Statement &st = m_statement;
    if (!st.collecting)
        return;
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_DELETE:
        st.writes = true;
        statementTable(key(first)).structural = true;
        break;
    case SQLITE_UPDATE:
        st.writes = true;
        statementTable(key(first)).columns.insert(key(second));
        break;
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        break;
    case SQLITE_TRANSACTION:
        st.control = true;
        break;
    case SQLITE_SAVEPOINT:
        st.control = true;
        if (first && std::strcmp(first, "ROLLBACK") == 0)
            st.undoesSavepoint = true;
        break;
    default:
        // Schema changes, pragmas, attachments: anything may have moved.
        st.other = true;
        break;
    }
}

void ChangeLog::changed(int op, const char *table, qint64 rowid)
{
    Statement &st = m_statement;
    if (!st.collecting)
        return;
    ++st.hooks;
    // Called once per row: the table is looked up only when it differs.
    if (!st.last || std::strcmp(st.lastName.constData(), table) != 0) {
        st.lastName = QByteArray(table);
        st.last = &statementTable(key(table));
    }
    TableChange &t = *st.last;
    if (op != SQLITE_UPDATE)
        t.structural = true;
    if (t.overflow)
        return;
    if (t.rowids.size() >= MaxKept) {
        t.overflow = true;
        std::vector<qint64>().swap(t.rowids);
        return;
    }
    t.rowids.push_back(rowid);
}

void ChangeLog::rolledBack()
{
    m_statement.rolledBack = true;
    if (!m_inTransaction)
        return;
    // Rows a snapshot has already taken in must be read again; otherwise the
    // transaction's record simply goes.
    if (m_handedOut > m_transactionStart)
        unknownSince();
    else
        forgetTransaction();
    m_inTransaction = false;
}

std::map<QString, QSet<QString>> ChangeLog::updatedColumns() const
{
    std::map<QString, QSet<QString>> out;
    for (const auto &[name, t] : m_statement.tables)
        if (!t.columns.isEmpty())
            out[name] = t.columns;
    return out;
}

void ChangeLog::end(bool completed, qint64 counted, bool readOnly, bool inTransaction)
{
    const Statement st = std::move(m_statement);
    m_statement = Statement();
    // A failed statement whose changes stayed in place counts them; one that
    // counts none was undone.
    const bool undone = st.rolledBack || (!completed && counted == 0);
    if (!undone) {
        // A statement that failed part way (OR FAIL) keeps the rows it changed.
        const bool complete = !st.other && !st.uncertain
            && (st.writes ? st.hooks == counted : st.hooks == 0) && (readOnly || st.writes || st.control);
        if (!complete) {
            unknownSince();
        } else if (st.hooks > 0) {
            ++m_sequence;
            for (const auto &[name, change] : st.tables) {
                if (change.rowids.empty() && !change.overflow)
                    continue;
                Table &t = m_tables[name];
                t.summaries.push_back({m_sequence, change.structural, change.overflow, change.columns});
                for (const qint64 rowid : change.rowids)
                    t.entries.push_back({m_sequence, rowid});
                if (t.entries.size() > MaxKept)
                    prune(t);
            }
        }
        if (st.undoesSavepoint && m_inTransaction && m_handedOut > m_transactionStart)
            unknownSince();
    }
    if (!inTransaction)
        m_inTransaction = false;
}

void ChangeLog::prune(Table &t)
{
    // The oldest statements go whole; a snapshot that has seen them still
    // follows, so a run of large updates does not force whole reads.
    auto cut = t.entries.end() - qsizetype(MaxKept);
    const quint64 last = (cut - 1)->sequence;
    cut = std::partition_point(t.entries.begin(), t.entries.end(),
                               [last](const Entry &e) { return e.sequence <= last; });
    t.entries.erase(t.entries.begin(), cut);
    t.summaries.erase(t.summaries.begin(),
                      std::partition_point(t.summaries.begin(), t.summaries.end(),
                                           [last](const Summary &s) { return s.sequence <= last; }));
    t.prunedAt = last;
}

void ChangeLog::unknownSince()
{
    m_incompleteAt = ++m_sequence;
    // Every snapshot older than this reads its table whole, so nothing kept helps.
    m_tables.clear();
}

void ChangeLog::forgetTransaction()
{
    for (Table &t : m_tables) {
        const auto after = [this](const auto &e) { return e.sequence > m_transactionStart; };
        t.entries.erase(std::find_if(t.entries.begin(), t.entries.end(), after), t.entries.end());
        t.summaries.erase(std::find_if(t.summaries.begin(), t.summaries.end(), after), t.summaries.end());
    }
}

ChangeLog::Since ChangeLog::since(const QString &table, quint64 sequence, size_t limit) const
{
    Since s;
    if (sequence < m_incompleteAt) {
        s.known = false;
        return s;
    }
    const auto it = m_tables.constFind(table.toLower());
    if (it == m_tables.constEnd())
        return s;
    const Table &t = *it;
    if (sequence < t.prunedAt) {
        s.known = false;
        return s;
    }
    for (const Summary &summary : t.summaries) {
        if (summary.sequence <= sequence)
            continue;
        s.structural = s.structural || summary.structural;
        s.rowsKnown = s.rowsKnown && !summary.overflow;
        s.columns.unite(summary.columns);
    }
    const auto first = std::partition_point(t.entries.begin(), t.entries.end(),
                                            [sequence](const Entry &e) { return e.sequence <= sequence; });
    // More rows than the caller would re-read one by one: it reads columns or
    // the whole table, so the rowids need not be gathered and sorted.
    if (size_t(t.entries.end() - first) > limit) {
        s.rowsKnown = false;
        return s;
    }
    for (auto e = first; e != t.entries.end(); ++e)
        s.rowids.push_back(e->rowid);
    std::sort(s.rowids.begin(), s.rowids.end());
    s.rowids.erase(std::unique(s.rowids.begin(), s.rowids.end()), s.rowids.end());
    return s;
}

} // namespace db::detail
