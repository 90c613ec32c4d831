#include "ImportRun.h"

#include "ChangeHistory.h"
#include "Command.h"
#include "Recordset.h"
#include "Connection.h"
#include "DbError.h"
#include "Transaction.h"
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

// Reads and judges the rows on a thread of its own while the caller writes
// the rows before them: reading, judging and writing take their turns no
// longer. The reader and the judge are that thread's alone until it ends.
class JudgedRows {
public:
    struct Item {
        SheetRow row;
        Verdict verdict; // for a row that is not empty
        qint64 position; // the reader's, after the row
    };

    JudgedRows(SheetReader &reader, RowJudge &judge) : m_thread([this, &reader, &judge] { run(reader, judge); }) {}
    ~JudgedRows()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next row in the file's order; false after the last. Throws what
    // reading it threw, where it threw.
    bool next(Item &item)
    {
        if (m_taken.empty()) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_items.empty() || m_done; });
            m_taken.swap(m_items);
            if (m_taken.empty() && m_failure)
                std::rethrow_exception(std::exchange(m_failure, nullptr));
            lock.unlock();
            m_changed.notify_all(); // room again
            if (m_taken.empty())
                return false;
        }
        item = std::move(m_taken.front());
        m_taken.pop_front();
        return true;
    }

private:
    static constexpr size_t Ahead = 1024; // rows read ahead at most

    void run(SheetReader &reader, RowJudge &judge)
    {
        try {
            SheetRow row;
            while (reader.next(row)) {
                Item item{std::move(row), {}, reader.position()};
                if (!item.row.isEmpty())
                    item.verdict = judge.judge(item.row);
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_items.size() < Ahead || m_stopped; });
                if (m_stopped)
                    return;
                m_items.push_back(std::move(item));
                if (m_items.size() == 1) {
                    lock.unlock();
                    m_changed.notify_all();
                }
            }
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_failure = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Item> m_items, m_taken;
    bool m_done = false, m_stopped = false;
    std::exception_ptr m_failure;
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
        const auto put = [sheet](int r, int c, const QVariant &cell) {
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
    RowJudge judge(target, mapping, options.existing, connection);

    // The statements name the mapped columns only: a column the file lacks
    // keeps what it holds (an update) or stays empty (an insert).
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
    const QString insertSql = QStringLiteral("insert into %1 (%2) values (%3)")
                                  .arg(target.setup.table, inserted.join(QLatin1Char(',')),
                                       QStringList(inserted.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    const QString updateSql = QStringLiteral("update %1 set %2=? where vcxm=?")
                                  .arg(target.setup.table, updated.join(QStringLiteral("=?,")));

    db::Transaction transaction(connection, {target.setup.table});
    db::Command insert(connection), update(connection), insertMany(connection), old(connection);
    insert.setText(insertSql);
    update.setText(updateSql);
    old.setText(QStringLiteral("select %1 from %2 where vcxm=?").arg(updated.join(QLatin1Char(',')), target.setup.table));
    // The import is one entry: the rows it wrote, a digest of what the
    // updated rows held before and of what was written.
    history::RowDigest before, after;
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
        batch.clear();
    };
    const qint64 size = reader.size();
    JudgedRows rows(reader, judge);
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
        if (row.isEmpty())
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
                QVector<QVariant> values = rowOf(v.values, insertColumns);
                after.add(values);
                batch.push_back({row.number, std::move(values),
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
                    after.add(rowOf(v.values, updateColumns));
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
