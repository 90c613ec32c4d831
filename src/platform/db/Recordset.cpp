/*
 * Keeps a cursor over the rows of a query, of which the first can be shown while the rest is still
 * read in the background. m_snapshot holds the first rows and m_rest the running read;
 * takeRowsReadSoFar() shows more of it, and requireWhole() waits for its end and swaps in the
 * whole snapshot, which counting and updating need. Edits are staged for the current row until
 * update() writes them. A row change raises Pending::stamp, and a change of the rows gives History
 * a new version, from which a view catches up through editsSince().
 */
#include "Recordset.h"

#include "Connection.h"
#include "DbError.h"
#include "Sqlite.h"
#include "detail/BackgroundRead.h"
#include "detail/Provider.h"
#include "detail/Snapshot.h"
#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <set>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace db {

// What belongs to the current row rather than to the rows: staged values,
// which columns an append has begun on, and where chunk reads stand. `stamp`
// counts row changes (moves, requeries, updates); state of an older stamp is
// stale.
struct Recordset::Pending {
    quint64 stamp = 0;
    quint64 editStamp = 0;
    std::map<int, QVariant> staged;
    std::set<int> appending;
    struct Read {
        quint64 stamp = 0;
        qint64 offset = 0;
        QByteArray bytes;
    };
    std::map<int, Read> reads;

    // Drops the staged values of an earlier row late: rowChanged() only raises the stamp, so code
    // that reads or adds to `staged` calls this first. Without it a value staged on row 3 would
    // show on row 4 after moveNext().
    void syncEdit()
    {
        if (editStamp != stamp) {
            staged.clear();
            appending.clear();
            editStamp = stamp;
        }
    }
};

// The recent row edits, each batch leading from one version to the next.
// Versions are unique in the process, so a view bound to another recordset
// at the same address never mistakes them.
struct Recordset::History {
    struct Batch {
        quint64 from;
        quint64 to;
        std::vector<RowEdit> edits;
    };
    quint64 version = 0;
    std::deque<Batch> batches;
};

namespace {

constexpr size_t KeptBatches = 8;
std::atomic<quint64> g_versions{0};
std::function<void(bool)> g_waitHook;

// A whole re-read frees the old rows; the allocator keeps them unless told.
void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

[[noreturn]] void noCurrentRow()
{
    throw DbError(Err::NoCurrentRow, QStringLiteral("没有当前记录(BOF 或 EOF)"));
}

} // namespace

Recordset::Recordset() : m_pending(std::make_unique<Pending>()), m_history(std::make_unique<History>()) {}
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset &&) noexcept = default;
Recordset &Recordset::operator=(Recordset &&) noexcept = default;

void Recordset::open(const QString &sql, Connection &connection)
{
    auto provider = connection.provider();
    if (!provider || !provider->isOpen())
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    std::unique_ptr<detail::BackgroundRead> rest;
    // Runs before any member changes, so an open that throws leaves the old rows and position as
    // they were.
    auto snapshot = provider->open(sql, {}, rest);
    m_rest = std::move(rest);
    m_taken = 0;
    m_readFailed = false;
    m_readFailure.reset();
    m_provider = std::move(provider);
    m_sql = sql;
    m_parameters.clear();
    m_snapshot = std::move(snapshot);
    // Positions count from 1: 0 is before the first row, rowCount() + 1 after the last.
    m_position = m_snapshot->rowCount() > 0 ? 1 : 0;
    rowChanged();
    rowsChanged(std::nullopt);
}

void Recordset::close()
{
    requireOpen();
    m_rest.reset();
    m_taken = 0;
    m_readFailed = false;
    m_readFailure.reset();
    m_snapshot.reset();
    m_provider.reset();
    m_position = 0;
    rowChanged();
    rowsChanged(std::nullopt);
    returnFreedMemory();
}

bool Recordset::isOpen() const
{
    return bool(m_snapshot);
}

void Recordset::requireOpen() const
{
    if (!m_snapshot)
        throw DbError(Err::ObjectClosed, QStringLiteral("记录集已关闭"));
}

void Recordset::rowChanged()
{
    // A moved-from recordset has no Pending; it gets a new one here and can be opened again.
    if (!m_pending)
        m_pending = std::make_unique<Pending>();
    ++m_pending->stamp;
}

// No edits (nullopt) means the change cannot be told row by row: the history is cut and a view has
// to read everything anew. An empty list still makes a new version. A view more than KeptBatches
// versions behind finds its start dropped and is treated the same way.
void Recordset::rowsChanged(std::optional<std::vector<RowEdit>> edits) const
{
    if (!m_history)
        m_history = std::make_unique<History>();
    History &h = *m_history;
    const quint64 next = ++g_versions;
    if (edits) {
        h.batches.push_back({h.version, next, std::move(*edits)});
        if (h.batches.size() > KeptBatches)
            h.batches.pop_front();
    } else {
        h.batches.clear();
    }
    h.version = next;
}

quint64 Recordset::version() const
{
    return m_history ? m_history->version : 0;
}

std::optional<std::vector<RowEdit>> Recordset::editsSince(quint64 version) const
{
    if (!m_history)
        return std::nullopt;
    const History &h = *m_history;
    if (version == h.version)
        return std::vector<RowEdit>();
    // The batches form a chain, each starting where the one before ended. With 5 to 7 and 7 to 12
    // kept, version 5 gets both lists in order, 7 only the second, and 6 gets nullopt.
    auto batch = h.batches.begin();
    while (batch != h.batches.end() && batch->from != version)
        ++batch;
    if (batch == h.batches.end())
        return std::nullopt;
    std::vector<RowEdit> edits;
    for (; batch != h.batches.end(); ++batch)
        edits.insert(edits.end(), batch->edits.begin(), batch->edits.end());
    return edits;
}

bool Recordset::reading() const
{
    return bool(m_rest);
}

int Recordset::rowsRead() const
{
    requireOpen();
    // m_taken is a total from the first row, not an addition: with 200 rows in the snapshot and
    // 500 taken in this gives 500. Before the first take it is 0 and the snapshot's count stands.
    return m_rest ? std::max(m_snapshot->rowCount(), m_taken) : m_snapshot->rowCount();
}

bool Recordset::takeRowsReadSoFar()
{
    if (!m_snapshot || !m_rest)
        return false;
    const int shown = rowsRead(), read = m_rest->rowsSoFar();
    if (read <= shown)
        return false;
    // The new rows stay in the background read; only the count of those shown grows. From 200
    // shown to 500 read, the edit is 300 rows inserted at 200.
    m_taken = read;
    rowsChanged(std::vector<RowEdit>{{RowEdit::Inserted, shown, read - shown}});
    return true;
}

Recordset::RowsSoFar::RowsSoFar(const Recordset &rs) : m_rs(rs)
{
    // Holds one look for its whole life, so that valueAt() need not make one per cell. A nested
    // object finds m_look set and holds nothing, which leaves the clearing to the outer one.
    if (rs.m_rest && !rs.m_look && rs.m_taken > 0) {
        m_look = std::make_unique<detail::GrowingLook>(*rs.m_rest);
        rs.m_look = m_look.get();
    }
}

Recordset::RowsSoFar::~RowsSoFar()
{
    if (m_look)
        m_rs.m_look = nullptr;
}

void Recordset::completeRead()
{
    requireOpen();
    // The one place that tells a failed read for certain: another caller may
    // have had it thrown and gone on.
    if (m_rest) {
        try {
            requireWhole();
        } catch (const DbError &) {
            m_failureTold = true;
            throw;
        }
    } else if (m_readFailure && !m_failureTold) {
        // The failure was thrown from another call, such as recordCount(). It is thrown once more
        // here, and the flag keeps later calls quiet.
        m_failureTold = true;
        throw *m_readFailure;
    }
}

void Recordset::onRead(std::function<void()> notify)
{
    // With no read under way `notify` is dropped without being called.
    if (m_rest)
        m_rest->onDone(std::move(notify));
}

void Recordset::setWaitHook(std::function<void(bool)> hook)
{
    g_waitHook = std::move(hook);
}

// A running read is waited for and swapped in; one that failed earlier is read again from the
// start; otherwise the snapshot is whole already and nothing happens. It is const because const
// readers such as recordCount() set it off.
void Recordset::requireWhole() const
{
    if (m_rest) {
        // The hook hears true before the wait and false from the destructor of `told`, so a
        // takeWhole() that throws ends the wait as well. A read that is already done does not call
        // it.
        const bool waits = !m_rest->done() && g_waitHook;
        struct Told {
            bool waits;
            ~Told()
            {
                if (waits)
                    g_waitHook(false);
            }
        } told{waits};
        if (waits)
            g_waitHook(true);
        std::unique_ptr<detail::Snapshot> whole;
        // The rows shown: the first ones and those taken in since.
        const int first = m_snapshot->rowCount(), shown = rowsRead();
        try {
            whole = m_rest->takeWhole();
        } catch (const DbError &e) {
            // The rows taken in lived in the background read and go with it. With 200 first rows
            // and 500 shown, views are told that 300 rows from 200 on are removed.
            m_rest.reset();
            m_taken = 0;
            m_readFailed = true;
            m_readFailure = e;
            m_failureTold = false;
            // Only the first rows stay.
            if (shown > first)
                rowsChanged(std::vector<RowEdit>{{RowEdit::Removed, first, shown - first}});
            throw;
        }
        m_rest.reset();
        m_taken = 0;
        // The rows shown are the start of the same read: the rest follows them.
        const int all = whole->rowCount();
        m_snapshot = std::move(whole);
        std::vector<RowEdit> edits;
        if (all > shown)
            edits.push_back({RowEdit::Inserted, shown, all - shown});
        rowsChanged(std::move(edits));
        return;
    }
    if (m_readFailed && m_provider) {
        // The failure was told; now the rows are read again, whole.
        m_provider->refresh(m_sql, m_parameters, m_snapshot);
        // Cleared only once refresh() has returned: if it throws, the next call tries again.
        m_readFailed = false;
        // The new read may be shorter: position 40 with 10 rows now there becomes 11, which is
        // EOF. Raising the stamp drops values staged on the old row.
        m_position = std::min(m_position, m_snapshot->rowCount() + 1);
        ++m_pending->stamp;
        rowsChanged(std::nullopt);
    }
}

const detail::Snapshot *Recordset::snapshot() const
{
    if (m_snapshot)
        requireWhole();
    return m_snapshot.get();
}

int Recordset::recordCount() const
{
    requireOpen();
    requireWhole();
    return m_snapshot->rowCount();
}

bool Recordset::bof() const
{
    requireOpen();
    return m_snapshot->rowCount() == 0 || m_position == 0;
}

bool Recordset::eof() const
{
    requireOpen();
    // While a read goes on this counts the first rows only. moveNext() and moveFromFirst() call
    // requireWhole() before they pass them, so EOF is not reported too early.
    return m_snapshot->rowCount() == 0 || m_position > m_snapshot->rowCount();
}

int Recordset::absolutePosition() const
{
    requireOpen();
    return bof() || eof() ? 0 : m_position;
}

void Recordset::moveFirst()
{
    if (rowsRead() == 0)
        noCurrentRow();
    m_position = 1;
    rowChanged();
}

void Recordset::moveLast()
{
    if (recordCount() == 0)
        noCurrentRow();
    m_position = recordCount();
    rowChanged();
}

void Recordset::moveNext()
{
    if (eof())
        noCurrentRow();
    // What follows the last of the first rows is known only from the whole: with 200 of them,
    // moving on from 200 waits, and 201 is then a row or EOF.
    if ((m_rest || m_readFailed) && m_position >= m_snapshot->rowCount())
        requireWhole();
    ++m_position;
    rowChanged();
}

void Recordset::movePrevious()
{
    if (bof())
        noCurrentRow();
    // recordCount() may read the rows again and find fewer, hence the min. From EOF of 10 rows, 11
    // - 1 gives the last row; from row 1 it gives 0, BOF.
    m_position = std::min(m_position, recordCount() + 1) - 1;
    rowChanged();
}

void Recordset::moveFromFirst(int offset)
{
    // Past the first rows: the current row is one of the whole.
    if ((m_rest || m_readFailed) && qint64(offset) + 1 > m_snapshot->rowCount())
        requireWhole();
    const int n = rowsRead();
    if (n == 0)
        noCurrentRow();
    // Offsets count from 0. With 10 rows, offset 3 gives position 4, -5 gives 0 (BOF) and 50 gives
    // 11 (EOF). The sum is made in 64 bits so that the largest int does not overflow.
    const qint64 target = qint64(offset) + 1;
    m_position = target < 1 ? 0 : target > n ? n + 1 : int(target);
    rowChanged();
}

void Recordset::requery()
{
    requireOpen();
    if (!m_provider)
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    // A failed read in the background is thrown here once; the first rows
    // it left cannot be followed, so the next requery reads them all again.
    if (m_rest)
        requireWhole();
    m_readFailed = false;
    auto edits = m_provider->refresh(m_sql, m_parameters, m_snapshot);
    m_position = m_snapshot->rowCount() > 0 ? 1 : 0;
    rowChanged();
    const bool whole = !edits;
    rowsChanged(std::move(edits));
    if (whole)
        returnFreedMemory();
}

int Recordset::fieldCount() const
{
    requireOpen();
    return m_snapshot->columnCount();
}

int Recordset::column(int index) const
{
    requireOpen();
    if (index < 0 || index >= m_snapshot->columnCount())
        throw DbError(Err::ItemNotFound, QStringLiteral("找不到第 %1 个字段").arg(index));
    return index;
}

Field Recordset::field(int index)
{
    return Field(this, column(index));
}

Field Recordset::field(const QString &name)
{
    requireOpen();
    const int c = m_snapshot->columnIndex(name);
    if (c < 0)
        throw DbError(Err::ItemNotFound, QStringLiteral("找不到字段“%1”").arg(name));
    return Field(this, c);
}

int Recordset::currentRow() const
{
    if (bof() || eof())
        noCurrentRow();
    return m_position - 1;
}

// A staged value wins over the stored one. A size-only column has no bytes in the snapshot, so its
// value is fetched from the database by rowid; a Null is known from the snapshot and costs no
// query.
QVariant Recordset::fieldValue(int c) const
{
    const int row = currentRow();
    m_pending->syncEdit();
    auto staged = m_pending->staged.find(c);
    if (staged != m_pending->staged.end())
        return staged->second;
    if (!m_snapshot->sizeOnly(c) || m_snapshot->isNull(row, c))
        return m_snapshot->value(row, c);
    if (!m_provider)
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    return m_provider->readValue(m_snapshot->table(), m_snapshot->columnName(c), m_snapshot->rowid(row));
}

QVariant Recordset::value(const QString &name) const
{
    return const_cast<Recordset *>(this)->field(name).value();
}

void Recordset::stage(int c, const QVariant &value, bool append)
{
    // Called for its throw: nothing can be staged at BOF or EOF.
    currentRow();
    m_pending->syncEdit();
    QVariant &slot = m_pending->staged[c];
    // Later chunks are added in place, inside the QVariant, so that a long value is not copied for
    // each one. setValue() marks the column too, so an append after it adds to the value set.
    if (append && m_pending->appending.count(c) && slot.typeId() == QMetaType::QByteArray) {
        static_cast<QByteArray *>(slot.data())->append(value.toByteArray());
    } else if (append && m_pending->appending.count(c) && slot.isValid()) {
        slot = QVariant(slot.toByteArray() + value.toByteArray());
    } else {
        slot = append ? QVariant(value.toByteArray()) : value;
    }
    m_pending->appending.insert(c);
}

QByteArray Recordset::nextChunk(int c, qint64 size)
{
    const int row = currentRow();
    Pending::Read &read = m_pending->reads[c];
    // The whole value is fetched at the first read after a row change, then cut from memory: 10
    // bytes asked for by 4 come as 4, 4, 2 and then empty.
    if (read.stamp != m_pending->stamp) {
        const QVariant v = fieldValue(c);
        read.bytes = v.typeId() == QMetaType::QString ? v.toString().toUtf8() : v.toByteArray();
        read.offset = 0;
        read.stamp = m_pending->stamp;
    }
    Q_UNUSED(row);
    if (size <= 0 || read.offset >= read.bytes.size())
        return QByteArray();
    const QByteArray chunk = read.bytes.mid(read.offset, size);
    read.offset += chunk.size();
    return chunk;
}

void Recordset::update()
{
    requireOpen();
    // Comes before syncEdit() and currentRow() because it can swap the snapshot and change the
    // stamp and the position.
    requireWhole();
    m_pending->syncEdit();
    if (m_pending->staged.empty())
        return;
    const int row = currentRow();
    if (!m_snapshot->updatable() || !m_provider)
        throw DbError(Err::Fail, QStringLiteral("这个记录集不能更新"));
    QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(m_snapshot->table()) + QStringLiteral(" SET ");
    QVector<QVariant> values;
    // Names and values are added in the same pass, so each "?" meets its own value; the rowid is
    // bound last. Two staged columns give three values.
    for (const auto &[c, v] : m_pending->staged) {
        if (!values.isEmpty())
            sql += QStringLiteral(", ");
        sql += quoteIdentifier(m_snapshot->columnName(c)) + QStringLiteral("=?");
        values.append(v);
    }
    sql += QStringLiteral(" WHERE rowid=?");
    values.append(QVariant::fromValue(qlonglong(m_snapshot->rowid(row))));
    // If this throws, the staged values stay, for another try or for cancelUpdate().
    m_provider->execute(sql, values);

    // The snapshot's copy of the row follows what the database now holds.
    for (const auto &[c, v] : m_pending->staged) {
        // A size-only column takes the new byte count. Others are read back, since the database
        // may store a value in another form than the one bound.
        if (m_snapshot->sizeOnly(c)) {
            m_snapshot->replace(row, c, v.isNull() ? QVariant() : QVariant::fromValue(qlonglong(v.toByteArray().size())));
        } else {
            m_snapshot->replace(row, c, m_provider->readValue(m_snapshot->table(), m_snapshot->columnName(c),
                                                               m_snapshot->rowid(row)));
        }
    }
    m_pending->staged.clear();
    // The new stamp also makes chunk reads start over on the updated value.
    rowChanged();
    rowsChanged(std::vector<RowEdit>{{RowEdit::Changed, row, 1}});
}

void Recordset::cancelUpdate()
{
    if (!m_pending)
        return;
    m_pending->staged.clear();
    m_pending->appending.clear();
}

bool Recordset::editPending() const
{
    if (!m_pending)
        return false;
    m_pending->syncEdit();
    return !m_pending->staged.empty();
}

// Neither waits for the read nor throws for a bad index, but gives an invalid QVariant. Staged
// values do not show here.
QVariant Recordset::valueAt(int row, int column) const
{
    if (!m_snapshot || row < 0 || column < 0 || column >= m_snapshot->columnCount())
        return QVariant();
    if (row < m_snapshot->rowCount())
        return m_snapshot->value(row, column);
    if (!m_rest || row >= m_taken)
        return QVariant();
    // A row taken in while the read goes on, read under the look's lock.
    const auto read = [&](const detail::Snapshot *rows) {
        return rows && row < rows->rowCount() ? rows->value(row, column) : QVariant();
    };
    if (m_look)
        return read(m_look->rows());
    const detail::GrowingLook look(*m_rest);
    return read(look.rows());
}

// `out` needs room for `count` cells. Cells outside the snapshot stay empty, those of rows taken
// in during a read included. With first -2, count 5 and 10 rows, rows 0 to 2 go to out + 2.
void Recordset::readColumn(int column, int first, int count, CellView *out) const
{
    std::fill(out, out + std::max(count, 0), CellView());
    const int rows = m_snapshot && column >= 0 && column < m_snapshot->columnCount() ? m_snapshot->rowCount() : 0;
    const int from = std::max(first, 0), to = std::min(first + count, rows);
    if (to > from)
        m_snapshot->readColumn(column, from, to - from, out + (from - first));
}

QString Recordset::fieldName(int column) const
{
    if (!m_snapshot || column < 0 || column >= m_snapshot->columnCount())
        return QString();
    return m_snapshot->columnName(column);
}

// A closed recordset or a bad index gives Text, where Field::type() would throw.
FieldType Recordset::fieldType(int column) const
{
    if (!m_snapshot || column < 0 || column >= m_snapshot->columnCount())
        return FieldType::Text;
    return m_snapshot->columnType(column);
}

} // namespace db
