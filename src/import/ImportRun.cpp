#include "ImportRun.h"

#include "ChangeHistory.h"
#include "Command.h"
#include "Recordset.h"
#include "Connection.h"
#include "DbError.h"
#include "Transaction.h"
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <xlsxwriter.h>

namespace import {

namespace {

QString csvField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QVector<QVariant> rowOf(const QVector<QVariant> &values, const QVector<int> &columns)
{
    QVector<QVariant> row;
    for (int c : columns)
        row << values.at(c);
    return row;
}

// The row as its statement takes it, a date already the "yyyy-MM-dd" text
// that binding a date makes on either engine: made on the reading thread,
// the writing thread only binds it.
QVector<QVariant> boundRow(const QVector<QVariant> &values, const QVector<int> &columns)
{
    QVector<QVariant> row = rowOf(values, columns);
    for (QVariant &v : row) {
        if (v.typeId() != QMetaType::QDate)
            continue;
        const QDate d = v.toDate();
        if (d.year() < 1 || d.year() > 9999)
            continue;
        char16_t text[10];
        const auto put = [&text](int at, int value, int digits) {
            for (int i = digits - 1; i >= 0; --i, value /= 10)
                text[at + i] = char16_t(u'0' + value % 10);
        };
        put(0, d.year(), 4);
        text[4] = u'-';
        put(5, d.month(), 2);
        text[7] = u'-';
        put(8, d.day(), 2);
        v = QString::fromUtf16(text, 10);
    }
    return row;
}

// A row of a batch that the database refused.
struct RowFailure {
    qint64 number;
    QString description;
};

// The summary's counts as they stood before a row, to go back to should the
// row fail in its batch (the rows after it then count as never read).
struct Counts {
    int added, updated, skipped, refused;
    qsizetype refusedRows;
};

// A queue from one thread to another of `most` items at most: the giver
// waits for room, the taker for items, until the giver closes it (no more
// items) or the taker stops it (no more wanted).
template <class T> class Handoff {
public:
    explicit Handoff(size_t most) : m_most(most) {}

    // False once the taker has stopped.
    bool give(T item)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_items.size() < m_most || m_stopped; });
        if (m_stopped)
            return false;
        m_items.push_back(std::move(item));
        const bool first = m_items.size() == 1;
        lock.unlock();
        if (first)
            m_changed.notify_all();
        return true;
    }
    // Every item given so far into `taken` (empty); false when none is left
    // and none will come.
    bool takeAll(std::deque<T> &taken)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_items.empty() || m_closed || m_stopped; });
        if (m_stopped)
            return false;
        taken.swap(m_items);
        lock.unlock();
        m_changed.notify_all(); // room again
        return !taken.empty();
    }
    void close() { set(m_closed); }
    void stop() { set(m_stopped); }

private:
    void set(bool &flag)
    {
        {
            const std::lock_guard lock(m_mutex);
            flag = true;
        }
        m_changed.notify_all();
    }

    const size_t m_most;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<T> m_items;
    bool m_closed = false, m_stopped = false;
};

// Reads and judges the rows on a thread of its own while the caller writes
// the rows before them: reading, judging and writing take their turns no
// longer. The reader, the judge and what `prepare` touches are that
// thread's alone until it ends.
class JudgedRows {
public:
    struct Item {
        SheetRow row;
        Verdict verdict;           // for a row that is not empty
        qint64 position;           // the reader's, after the row
        QVector<QVariant> values;  // what `prepare` made of it
        bool empty = false;        // the row as read; `prepare` may let its cells go
    };
    using Prepare = std::function<void(Item &)>;

    // `prepare` is called on the reading thread for each row that is not
    // empty, once it is judged, in the file's order.
    JudgedRows(SheetReader &reader, RowJudge &judge, Prepare prepare)
        : m_prepare(std::move(prepare)), m_thread([this, &reader, &judge] { run(reader, judge); })
    {
    }
    ~JudgedRows()
    {
        m_items.stop();
        m_thread.join();
    }

    // The next row in the file's order; false after the last. Throws what
    // reading it threw, where it threw.
    bool next(Item &item)
    {
        if (m_taken.empty() && !m_items.takeAll(m_taken)) {
            if (m_failure)
                std::rethrow_exception(std::exchange(m_failure, nullptr));
            return false;
        }
        item = std::move(m_taken.front());
        m_taken.pop_front();
        return true;
    }

private:
    void run(SheetReader &reader, RowJudge &judge)
    {
        try {
            SheetRow row;
            while (reader.next(row)) {
                Item item{std::move(row), {}, reader.position(), {}, false};
                item.empty = item.row.isEmpty();
                if (!item.empty) {
                    item.verdict = judge.judge(item.row);
                    m_prepare(item);
                }
                if (!m_items.give(std::move(item)))
                    return;
            }
        } catch (...) {
            m_failure = std::current_exception(); // the taker reads it once the queue is closed
        }
        m_items.close();
    }

    Prepare m_prepare;
    Handoff<Item> m_items{1024}; // rows read ahead at most
    std::deque<Item> m_taken;
    std::exception_ptr m_failure;
    std::thread m_thread; // last: it starts once the rest stands
};

// A digest of rows made on a thread of its own, in the order they are
// added, so that the one who adds them does not wait for the hash; rows
// handed to drop() are let go there too, their memory freed off the
// writing path.
class DigestedRows {
public:
    DigestedRows() : m_thread([this] { run(); }) {}
    ~DigestedRows()
    {
        if (m_thread.joinable()) {
            m_chunks.stop();
            m_thread.join();
        }
    }

    // From one thread only, as drop() may be called from another.
    void add(QVector<QVariant> row)
    {
        m_chunk.push_back(std::move(row));
        if (m_chunk.size() >= ChunkRows)
            m_chunks.give({std::exchange(m_chunk, {}), true});
    }
    void drop(std::vector<QVector<QVariant>> rows) { m_chunks.give({std::move(rows), false}); }
    // Ends the digest once every row added is in it.
    QString hex()
    {
        if (!m_chunk.empty())
            m_chunks.give({std::exchange(m_chunk, {}), true});
        m_chunks.close();
        m_thread.join();
        return m_digest.hex();
    }

private:
    static constexpr size_t ChunkRows = 256; // handed over at a time
    struct Chunk {
        std::vector<QVector<QVariant>> rows;
        bool digested;
    };

    void run()
    {
        std::deque<Chunk> taken;
        while (m_chunks.takeAll(taken)) {
            for (const Chunk &chunk : taken)
                if (chunk.digested)
                    for (const QVector<QVariant> &row : chunk.rows)
                        m_digest.add(row);
            taken.clear();
        }
    }

    history::RowDigest m_digest; // the thread's until it ends
    std::vector<QVector<QVariant>> m_chunk;
    Handoff<Chunk> m_chunks{16};
    std::thread m_thread; // last: it starts once the rest stands
};

QStringList rowTexts(const SheetRow &row, int columns)
{
    QStringList texts;
    for (int i = 0; i < columns; ++i)
        texts << (i < row.cells.size() ? cellText(row.cells.at(i)) : QString());
    return texts;
}

} // namespace

void RefusedRows::save(const QString &path) const
{
    int columns = header.cells.size();
    for (const auto &r : rows)
        columns = std::max(columns, int(r.first.cells.size()));
    const QString reason = QStringLiteral("拒绝原因");
    if (path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
        const QByteArray file = QFile::encodeName(path);
        lxw_workbook *book = workbook_new(file.constData());
        if (!book)
            throw ReadError(QStringLiteral("文件无法写入:%1").arg(path));
        lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
        // A date cell stays a date, in the form the windows show it.
        lxw_format *day = workbook_add_format(book);
        format_set_num_format(day, "yyyy-m-d");
        lxw_format *time = workbook_add_format(book);
        format_set_num_format(time, "yyyy-m-d h:mm:ss");
        const auto put = [sheet, day, time](int r, int c, const QVariant &cell) {
            // A day the workbook's serial numbers reach (from 1900) as a date, else as its text.
            const bool date = cell.typeId() == QMetaType::QDate || cell.typeId() == QMetaType::QDateTime;
            const QDate d = cell.typeId() == QMetaType::QDate ? cell.toDate() : cell.toDateTime().date();
            const QTime t = cell.typeId() == QMetaType::QDate ? QTime(0, 0) : cell.toDateTime().time();
            if (date && d.isValid() && t.isValid() && d.year() >= 1900 && d.year() <= 9999) {
                lxw_datetime value{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
                worksheet_write_datetime(sheet, r, c, &value, cell.typeId() == QMetaType::QDate ? day : time);
                return;
            }
            switch (cell.typeId()) {
            case QMetaType::Double: worksheet_write_number(sheet, r, c, cell.toDouble(), nullptr); break;
            case QMetaType::Bool: worksheet_write_boolean(sheet, r, c, cell.toBool(), nullptr); break;
            default:
                if (cell.isValid())
                    worksheet_write_string(sheet, r, c, cellText(cell).toUtf8().constData(), nullptr);
            }
        };
        for (int c = 0; c < header.cells.size(); ++c)
            put(0, c, header.cells.at(c));
        put(0, columns, reason);
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].first.cells.size(); ++c)
                put(r + 1, c, rows[r].first.cells.at(c));
            put(r + 1, columns, rows[r].second);
        }
        if (workbook_close(book) != LXW_NO_ERROR)
            throw ReadError(QStringLiteral("文件无法写入:%1").arg(path));
        return;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw ReadError(QStringLiteral("文件无法写入:%1").arg(out.errorString()));
    const auto line = [&](QStringList texts, const QString &last) {
        texts << last;
        for (QString &t : texts)
            t = csvField(t);
        out.write(texts.join(QLatin1Char(',')).toUtf8() + "\r\n");
    };
    out.write("\xEF\xBB\xBF");
    line(rowTexts(header, columns), reason);
    for (const auto &r : rows)
        line(rowTexts(r.first, columns), r.second);
    if (!out.commit())
        throw ReadError(QStringLiteral("文件无法写入:%1").arg(out.errorString()));
}

SheetRow readHeader(SheetReader &reader)
{
    SheetRow header;
    while (reader.next(header))
        if (!header.isEmpty())
            return header;
    throw ReadError(QStringLiteral("文件中没有任何内容"));
}

Preview preview(SheetReader &reader, const ImportTarget &target, RowJudge::Existing existing,
                db::Connection &connection, int limit, const QVector<int> *mapping)
{
    Preview p;
    p.header = readHeader(reader);
    p.mapping = mapping ? *mapping : target.match(p.header);
    p.mapping.resize(p.header.cells.size(), -1);
    RowJudge judge(target, p.mapping, existing, connection);
    SheetRow row;
    while (p.rows.size() < limit && reader.next(row)) {
        if (row.isEmpty())
            continue;
        p.rows.append({row, judge.judge(row)});
    }
    return p;
}

QString ImportSummary::text() const
{
    if (cancelled)
        return QStringLiteral("导入已取消,数据库没有任何改变。");
    QString t = QStringLiteral("新增 %1 行,更新 %2 行,跳过 %3 行,拒绝 %4 行。").arg(added).arg(updated).arg(skipped).arg(refused);
    if (!written)
        t = QStringLiteral("没有导入:%1\n(若导入,将%2)").arg(failure, t);
    return t;
}

ImportSummary importRows(SheetReader &reader, const ImportTarget &target, const ImportOptions &options,
                         db::Connection &connection)
{
    ImportSummary s;
    SheetRow header = readHeader(reader);
    QVector<int> mapping = options.mapping.isEmpty() ? target.match(header) : options.mapping;
    mapping.resize(header.cells.size(), -1);
    s.refusedRows.header = header;

    // An update names the mapped columns only: a column the file lacks
    // keeps what it holds.
    QStringList inserted, updated;
    QVector<int> insertColumns, updateColumns;
    for (int column : mapping) {
        if (column < 0)
            continue;
        const QString &name = target.column(column).column;
        inserted << name;
        insertColumns << column;
        if (column != target.nameColumn && column != target.numberColumn) {
            updated << name;
            updateColumns << column;
        }
    }
    // An insert names the columns the file lacks too, stored as a new
    // record saved from its window holds them.
    db::Transaction transaction(connection, {target.setup.table});
    // The names in the table as the transaction holds them, none added since.
    RowJudge judge(target, mapping, options.existing, connection);
    for (const auto &[column, empty] : judge.emptyColumns()) {
        inserted << target.column(column).column;
        insertColumns << column;
    }
    const QString insertSql = QStringLiteral("insert into %1 (%2) values (%3)")
                                  .arg(target.setup.table, inserted.join(QLatin1Char(',')),
                                       QStringList(inserted.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    const QString updateSql = QStringLiteral("update %1 set %2=? where vcxm=?")
                                  .arg(target.setup.table, updated.join(QStringLiteral("=?,")));

    db::Command insert(connection), update(connection), insertMany(connection), old(connection);
    insert.setText(insertSql);
    update.setText(updateSql);
    old.setText(QStringLiteral("select %1 from %2 where vcxm=?").arg(updated.join(QLatin1Char(',')), target.setup.table));
    // The import is one entry: the rows it wrote, a digest of what the
    // updated rows held before and of what was written. What was written is
    // handed to the digest as the reading thread prepares the rows, off the
    // writing path, and read once that thread has ended.
    history::RowDigest before;
    DigestedRows after;
    // Ready rows are inserted a batch at a time, one statement for many rows
    // (under the 999 parameters older engines allow): one parse per batch.
    // Should a batch fail (a failed statement is undone whole, on the server
    // by its driver's statement savepoint), its rows go one by one to name
    // the row at fault.
    const int perBatch = std::clamp(999 / std::max(1, int(insertColumns.size())), 1, 64);
    const QString values = QLatin1Char('(') + QStringList(inserted.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                           QLatin1Char(')');
    const auto manySql = [&](int rows) {
        return QStringLiteral("insert into %1 (%2) values %3")
            .arg(target.setup.table, inserted.join(QLatin1Char(',')), QStringList(rows, values).join(QLatin1Char(',')));
    };
    insertMany.setText(manySql(perBatch));
    struct Pending {
        qint64 number;
        QVector<QVariant> values;
        Counts before;
    };
    std::vector<Pending> batch;
    batch.reserve(size_t(perBatch));
    const auto flush = [&] {
        if (batch.empty())
            return;
        if (int(batch.size()) != perBatch)
            insertMany.setText(manySql(int(batch.size())));
        insertMany.clearParameters();
        for (const Pending &p : batch)
            for (const QVariant &v : p.values)
                insertMany.addParameter(v);
        try {
            insertMany.execute();
        } catch (const db::DbError &) {
            for (const Pending &p : batch) {
                insert.clearParameters();
                for (const QVariant &v : p.values)
                    insert.addParameter(v);
                try {
                    insert.execute();
                } catch (const db::DbError &e) {
                    s.added = p.before.added;
                    s.updated = p.before.updated;
                    s.skipped = p.before.skipped;
                    s.refused = p.before.refused;
                    s.refusedRows.rows.resize(p.before.refusedRows);
                    throw RowFailure{p.number, e.description()};
                }
            }
        }
        std::vector<QVector<QVariant>> written;
        written.reserve(batch.size());
        for (Pending &p : batch)
            written.push_back(std::move(p.values));
        after.drop(std::move(written));
        batch.clear();
    };
    const auto prepare = [&](JudgedRows::Item &item) {
        Verdict &v = item.verdict;
        if (v.kind == Verdict::Ready) {
            for (const auto &[column, empty] : judge.emptyColumns())
                v.values[column] = empty;
            item.values = boundRow(v.values, insertColumns);
            after.add(item.values);
            // The writer needs no more of the row: let the rest go here.
            item.row.cells = {};
            v.values = {};
        } else if (v.kind == Verdict::Update && !updated.isEmpty()) {
            // Each stored row that the update changes, as it will hold.
            const QVector<QVariant> values = rowOf(v.values, updateColumns);
            for (qsizetype i = 0; i < v.storedNames.size(); ++i)
                after.add(values);
        }
    };
    const qint64 size = reader.size();
    JudgedRows rows(reader, judge, prepare);
    JudgedRows::Item item;
    int sinceProgress = 0;
    while (rows.next(item)) {
        if (options.progress && ++sinceProgress >= 256) {
            sinceProgress = 0;
            if (!options.progress(item.position, size)) {
                s.cancelled = true;
                return s;
            }
        }
        const SheetRow &row = item.row;
        if (item.empty)
            continue;
        Verdict &v = item.verdict;
        try {
            switch (v.kind) {
            case Verdict::Refused:
                ++s.refused;
                s.refusedRows.rows.append({row, v.reason});
                break;
            case Verdict::Skip:
                ++s.skipped;
                break;
            case Verdict::Ready: {
                batch.push_back({row.number, std::move(item.values),
                                 {s.added, s.updated, s.skipped, s.refused, s.refusedRows.rows.size()}});
                if (int(batch.size()) == perBatch)
                    flush();
                ++s.added;
                break;
            }
            case Verdict::Update:
                if (updated.isEmpty()) {
                    ++s.skipped; // nothing in the file but the name
                    break;
                }
                // A name stored alike on several rows is one statement for them all.
                v.storedNames.removeDuplicates();
                for (const QString &stored : v.storedNames) {
                    old.clearParameters();
                    old.addParameter(stored);
                    const db::Recordset held = old.executeQuery();
                    for (int r = 0; r < held.recordCount(); ++r) {
                        QVector<QVariant> values;
                        for (int c = 0; c < updated.size(); ++c)
                            values << held.valueAt(r, c);
                        before.add(values);
                    }
                    update.clearParameters();
                    for (int c : updateColumns)
                        update.addParameter(v.values.at(c));
                    update.addParameter(stored);
                    update.execute();
                }
                ++s.updated;
                break;
            }
        } catch (const db::DbError &e) {
            s.failure = QStringLiteral("第 %1 行写入数据库时失败:%2").arg(row.number).arg(e.description());
            return s;
        } catch (const RowFailure &f) {
            s.failure = QStringLiteral("第 %1 行写入数据库时失败:%2").arg(f.number).arg(f.description);
            return s;
        }
    }
    try {
        flush();
    } catch (const RowFailure &f) {
        s.failure = QStringLiteral("第 %1 行写入数据库时失败:%2").arg(f.number).arg(f.description);
        return s;
    } catch (const db::DbError &e) {
        s.failure = QStringLiteral("写入数据库时失败:%1").arg(e.description());
        return s;
    }
    if (options.progress && !options.progress(size, size)) {
        s.cancelled = true;
        return s;
    }
    if (options.onlyIfAllReady && s.refused > 0) {
        s.failure = QStringLiteral("有 %1 行不能导入,按所选“只在每一行都可以导入时导入”,什么也没有写入。").arg(s.refused);
        return s;
    }
    if (s.added + s.updated > 0) {
        history::Change change;
        change.window = QStringLiteral("数据导入");
        change.action = QStringLiteral("导入");
        change.table = target.setup.table;
        change.rows = s.added + s.updated;
        change.digest = history::beforeAfter(before.hex(), after.hex());
        history::record(connection, change);
    }
    transaction.commit();
    s.written = true;
    return s;
}

} // namespace import
