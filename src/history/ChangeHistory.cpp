/*
 * Keeps a hash-chained log in tbxgjl and reads it back as pages, as blocks to check, or as bare
 * numbers and hashes. valueText and differences reduce row values to comparable text, record()
 * stores such changes as one entry, and entryHash ties that entry to the one before. ChainChecker
 * recomputes the same hash from the stored fields, so a change to the field order or encoding
 * makes existing chains fail. The name given to setTool lasts for the whole process and is used
 * while no operator is signed in.
 */
#include "ChangeHistory.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "Dialect.h"
#include "ProgramValues.h"
#include "Recordset.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <sodium.h>

namespace history {

namespace {

QString g_tool;

// entryAt reads these by position, 0 to 10, and record() binds its eleven values in the same
// order; all three must change together.
const QString Columns = QStringLiteral("ixh,vcsj,vcczy,vcck,vccz,vcbm,vcjl,ihs,vcnr,vczy,vchash");

QString hexOf(const unsigned char *bytes, size_t size)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(size)).toHex());
}

// The byte count keeps neighbouring fields apart: "ab" and "c" give 2:ab1:c, while "a" and "bc"
// give 1:a2:bc. It counts UTF-8 bytes, not characters, so 员 counts as 3.
void addField(QByteArray &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    out += QByteArray::number(bytes.size());
    out += ':';
    out += bytes;
}

// Null and empty text both come out empty, and addField writes both as "0:", so the hash does not
// depend on which of them the table holds.
QString text(const QVariant &v)
{
    return v.isNull() ? QString() : v.toString();
}

Entry entryAt(const db::Recordset &rows, int row)
{
    Entry e;
    e.number = rows.valueAt(row, 0).toLongLong();
    e.time = text(rows.valueAt(row, 1));
    e.operatorName = text(rows.valueAt(row, 2));
    e.window = text(rows.valueAt(row, 3));
    e.action = text(rows.valueAt(row, 4));
    e.table = text(rows.valueAt(row, 5));
    e.key = text(rows.valueAt(row, 6));
    e.rows = rows.valueAt(row, 7).toLongLong();
    e.content = text(rows.valueAt(row, 8));
    e.digest = text(rows.valueAt(row, 9));
    e.hash = text(rows.valueAt(row, 10));
    return e;
}

} // namespace

QString table()
{
    return QStringLiteral("tbxgjl");
}

void setTool(const QString &name)
{
    g_tool = name;
}

QString operatorName()
{
    if (!CurrentOperator.isEmpty())
        return CurrentOperator;
    // With neither an operator nor a tool, the entry still carries a fixed text instead of an
    // empty name.
    return g_tool.isEmpty() ? QStringLiteral("(未登录)") : g_tool;
}

QVariant valueText(const QVariant &value)
{
    // Null stays Null instead of becoming empty text, so that differences() can tell the two
    // apart.
    if (value.isNull() || !value.isValid())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same double, so 0.1 is kept as "0.1" and equal
        // numbers give equal text.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        // Milliseconds are dropped, so two times within the same second count as unchanged in
        // differences().
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        unsigned char sum[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(sum, reinterpret_cast<const unsigned char *>(bytes.constData()),
                           static_cast<unsigned long long>(bytes.size()));
        // Bytes of whatever length shrink to one short line, yet a changed content still shows
        // because its SHA-256 differs.
        return QStringLiteral("%1 字节 SHA-256 %2").arg(bytes.size()).arg(hexOf(sum, sizeof sum));
    }
    default:
        return value.toString();
    }
}

// Compares the kept texts, not the raw values: an integer 5 and a double 5.0 both read "5" and
// give no change. Null against empty text is a change, Null against Null is not. With an empty
// `before`, as for an insert, the columns that hold a value are listed and the Null ones left out.
QVector<ColumnChange> differences(const QStringList &columns, const QVector<QVariant> &before,
                                  const QVector<QVariant> &after)
{
    QVector<ColumnChange> changes;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const QVariant b = i < before.size() ? valueText(before[i]) : QVariant();
        const QVariant a = i < after.size() ? valueText(after[i]) : QVariant();
        if (b.isNull() != a.isNull() || (!b.isNull() && b.toString() != a.toString()))
            changes.append({columns[i], b, a});
    }
    return changes;
}

Rows readRows(db::Connection &connection, const QString &table, const QStringList &columns, const QString &where,
              const QVector<QVariant> &parameters)
{
    db::Command command(connection);
    // Table, columns and condition become part of the statement's text; values belong in
    // `parameters`, bound in the order of the question marks.
    command.setText(QStringLiteral("select %1 from %2 where %3").arg(columns.join(QLatin1Char(',')), table, where));
    for (const QVariant &p : parameters)
        command.addParameter(p);
    const db::Recordset rs = command.executeQuery();
    Rows rows;
    // Counts all the matching rows, though only the first one returned is kept; a caller expecting
    // a single record can tell from this that there were more.
    rows.count = rs.recordCount();
    if (rows.count > 0)
        for (int c = 0; c < columns.size(); ++c)
            rows.first << rs.valueAt(0, c);
    return rows;
}

// An inserted remark is stored as [["vcbz",null,"x"]]. JSON null stands for Null and "" for empty
// text, a distinction parseContent relies on.
QString contentText(const QVector<ColumnChange> &columns)
{
    QJsonArray list;
    for (const ColumnChange &c : columns) {
        const auto json = [](const QVariant &v) { return v.isNull() ? QJsonValue() : QJsonValue(v.toString()); };
        list.append(QJsonArray{c.column, json(c.before), json(c.after)});
    }
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

// Text that is not a JSON array gives an empty list, not an error, and a missing or non-text value
// reads as Null.
QVector<ColumnChange> parseContent(const QString &content)
{
    QVector<ColumnChange> columns;
    for (const QJsonValue &item : QJsonDocument::fromJson(content.toUtf8()).array()) {
        const QJsonArray triple = item.toArray();
        const auto value = [](const QJsonValue &v) { return v.isString() ? QVariant(v.toString()) : QVariant(); };
        columns.append({triple.at(0).toString(), value(triple.at(1)), value(triple.at(2))});
    }
    return columns;
}

QString entryHash(const QString &previousHash, const Entry &entry)
{
    // The previous hash goes in bare, ahead of the counted fields. For entry 1 it is empty, so the
    // input starts with 1:1 and goes on with 19: and the 19 bytes of the time.
    QByteArray input = previousHash.toLatin1();
    addField(input, QString::number(entry.number));
    addField(input, entry.time);
    addField(input, entry.operatorName);
    addField(input, entry.window);
    addField(input, entry.action);
    addField(input, entry.table);
    addField(input, entry.key);
    addField(input, QString::number(entry.rows));
    addField(input, entry.content);
    addField(input, entry.digest);
    unsigned char sum[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(sum, reinterpret_cast<const unsigned char *>(input.constData()),
                       static_cast<unsigned long long>(input.size()));
    return hexOf(sum, sizeof sum);
}

void record(db::Connection &connection, const Change &change)
{
    Entry e;
    e.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    e.operatorName = operatorName();
    e.window = change.window;
    e.action = change.action;
    e.table = change.table;
    e.key = change.key;
    e.rows = change.rows;
    e.content = contentText(change.columns);
    e.digest = change.digest;
    db::Command insert(connection);
    // ixh and vchash are absent from this insert. ChainChecker applies entryHash on either engine,
    // so what the server fills in has to follow the same encoding.
    if (connection.dialect().engine() == db::Dialect::Engine::Postgres) {
        // The server numbers and chains the entry as it goes in, and holds
        // the chain from there to the commit: the desks wait for each other
        // only that long.
        insert.setText(QStringLiteral("insert into tbxgjl (vcsj,vcczy,vcck,vccz,vcbm,vcjl,ihs,vcnr,vczy)"
                                      " values (?,?,?,?,?,?,?,?,?)"));
        for (const QVariant &v : QVector<QVariant>{e.time, e.operatorName, e.window, e.action, e.table, e.key,
                                                   qlonglong(e.rows), e.content, e.digest})
            insert.addParameter(v);
        insert.execute();
        return;
    }
    // The file's transaction is its only writer (begin immediate).
    db::Command last(connection);
    last.setText(QStringLiteral("select ixh, vchash from tbxgjl order by ixh desc limit 1"));
    const db::Recordset tail = last.executeQuery();
    QString previous;
    // The highest number marks the chain's end: after entry 41 the new one becomes 42 and hashes
    // over the hash of 41. An empty table starts at 1 with an empty previous hash.
    if (tail.recordCount() > 0) {
        e.number = tail.valueAt(0, 0).toLongLong() + 1;
        previous = text(tail.valueAt(0, 1));
    } else {
        e.number = 1;
    }
    // Comes after the number and the other fields are set, since each of them is part of the
    // hashed input.
    e.hash = entryHash(previous, e);
    insert.setText(QStringLiteral("insert into tbxgjl (%1) values (?,?,?,?,?,?,?,?,?,?,?)").arg(Columns));
    for (const QVariant &v : QVector<QVariant>{qlonglong(e.number), e.time, e.operatorName, e.window, e.action,
                                               e.table, e.key, qlonglong(e.rows), e.content, e.digest, e.hash})
        insert.addParameter(v);
    insert.execute();
}

PageQuery pageQuery(const Filter &filter, qint64 below, int count, const QString &columns)
{
    QStringList where;
    PageQuery q;
    // Adds a condition and its value together, so the question marks and the parameters stay in
    // the same order.
    const auto add = [&](const QString &condition, const QVariant &value) {
        where << condition;
        q.parameters << value;
    };
    // The number of a page's last entry serves as `below` for the next page. Entries appended in
    // the meantime get higher numbers and so do not shift the older pages.
    if (below > 0)
        add(QStringLiteral("ixh<?"), qlonglong(below));
    if (!filter.key.isEmpty())
        add(QStringLiteral("vcjl=?"), filter.key);
    if (!filter.table.isEmpty())
        add(QStringLiteral("vcbm=?"), filter.table);
    if (!filter.operatorName.isEmpty())
        add(QStringLiteral("vcczy=?"), filter.operatorName);
    // Stored times run from year to second at a fixed width, so comparing them as text orders them
    // as times.
    if (!filter.from.isEmpty())
        add(QStringLiteral("vcsj>=?"), filter.from);
    if (!filter.to.isEmpty())
        add(QStringLiteral("vcsj<=?"), filter.to);
    // With below 500, table tbyggz and count 50 this ends in " where ixh<? and vcbm=? order by ixh
    // desc limit 50". A count of 0 or less still asks for one row.
    q.sql = QStringLiteral("select %1 from tbxgjl%2 order by ixh desc limit %3")
                .arg(columns, where.isEmpty() ? QString() : QStringLiteral(" where ") + where.join(QStringLiteral(" and ")))
                .arg(qMax(count, 1));
    return q;
}

QVector<Entry> page(db::Connection &connection, const Filter &filter, qint64 below, int count)
{
    const PageQuery q = pageQuery(filter, below, count, Columns);
    db::Command command(connection);
    command.setText(q.sql);
    for (const QVariant &p : q.parameters)
        command.addParameter(p);
    const db::Recordset rows = command.executeQuery();
    QVector<Entry> entries;
    entries.reserve(rows.recordCount());
    for (int r = 0; r < rows.recordCount(); ++r)
        entries.append(entryAt(rows, r));
    return entries;
}

// Carries its place between calls: m_last tells where the next block begins, lastHash what its
// first entry must chain to, and m_check.entries how many were read. Once m_done is set, later
// calls return false without touching the database.
bool ChainChecker::step(db::Connection &connection, int block)
{
    if (m_done)
        return false;
    db::Command command(connection);
    // The first block starts below every number, so that an entry renumbered to 0 or less is read too.
    command.setText(QStringLiteral("select %1 from tbxgjl%2 order by ixh limit %3")
                        .arg(Columns, m_check.entries > 0 ? QStringLiteral(" where ixh>?") : QString())
                        .arg(qMax(block, 1)));
    // Bound under the same condition that put the question mark into the statement.
    if (m_check.entries > 0)
        command.addParameter(qlonglong(m_last));
    const db::Recordset rows = command.executeQuery();
    for (int r = 0; r < rows.recordCount(); ++r) {
        const Entry e = entryAt(rows, r);
        ++m_check.entries;
        // Numbers must run 1, 2, 3 without a gap, so the count just raised is the number expected.
        // If 5 follows 3, the count is 4 and entry 4 is reported missing before 5; a first entry
        // numbered 0 is reported as wrongly numbered.
        if (e.number != m_check.entries) {
            m_check.firstBad = e.number;
            m_check.problem = e.number > m_check.entries
                                  ? QStringLiteral("第 %1 条之前缺少第 %2 条").arg(e.number).arg(m_check.entries)
                                  : QStringLiteral("第 %1 条的编号不对").arg(e.number);
            // A failed check leaves no end hash, so the verdict cannot be taken for that of a
            // whole chain.
            m_check.lastHash.clear();
            m_done = true;
            return false;
        }
        if (entryHash(m_check.lastHash, e) != e.hash) {
            m_check.firstBad = e.number;
            // An entry of many rows has no key: name only the fields it has.
            QStringList named{e.time, e.operatorName, e.window, e.key};
            // QString() compares equal to an empty string, so this removes the empty fields as
            // well as the null ones.
            named.removeAll(QString());
            m_check.problem = QStringLiteral("第 %1 条 (%2) 的内容与它的摘要不符")
                                  .arg(e.number)
                                  .arg(named.join(QLatin1Char(' ')));
            m_check.lastHash.clear();
            m_done = true;
            return false;
        }
        m_check.lastHash = e.hash;
        m_last = e.number;
    }
    // A block that comes back short was the last. 2000 entries in blocks of 1000 need a third
    // call, which reads nothing and ends the check; an empty table ends at once with no bad entry.
    m_done = rows.recordCount() < qMax(block, 1);
    return !m_done;
}

ChainCheck checkChain(db::Connection &connection)
{
    // In blocks: a million entries need not be held at once.
    ChainChecker checker;
    while (checker.step(connection, 10000)) {
    }
    return checker.verdict();
}

QVector<QPair<qint64, QString>> chainHashes(db::Connection &connection)
{
    db::Command command(connection);
    command.setText(QStringLiteral("select ixh, vchash from tbxgjl order by ixh"));
    const db::Recordset rows = command.executeQuery();
    QVector<QPair<qint64, QString>> hashes;
    hashes.reserve(rows.recordCount());
    for (int r = 0; r < rows.recordCount(); ++r)
        hashes.append({rows.valueAt(r, 0).toLongLong(), text(rows.valueAt(r, 1))});
    return hashes;
}

QString replacedChainText(qint64 number, const QString &hash)
{
    // Gives "替换 第 42 条" and the hash, or "替换 第 0 条 -" when there was no history. replacedChain
    // parses exactly this form, so both must change together.
    return QStringLiteral("替换 第 %1 条 %2").arg(number).arg(hash.isEmpty() ? QStringLiteral("-") : hash);
}

std::optional<QPair<qint64, QString>> replacedChain(const QString &digest)
{
    // Accepts just the 64 lower-case hex digits that hexOf writes, or the dash; other digests give
    // nullopt.
    static const QRegularExpression pattern(QStringLiteral("^替换 第 ([0-9]+) 条 ([0-9a-f]{64}|-)$"));
    const QRegularExpressionMatch m = pattern.match(digest);
    if (!m.hasMatch())
        return std::nullopt;
    return QPair<qint64, QString>{m.captured(1).toLongLong(), m.captured(2) == QLatin1String("-") ? QString() : m.captured(2)};
}

// Compares by position, number and hash together. A backup of 100 entries against the same chain
// grown to 120 gives 0; against one cut to 90 it gives 91. An empty backup gives 0.
qint64 firstDeparture(const QVector<QPair<qint64, QString>> &backup, const QVector<QPair<qint64, QString>> &current)
{
    for (qsizetype i = 0; i < backup.size(); ++i)
        if (i >= current.size() || current[i] != backup[i])
            return backup[i].first;
    return 0;
}

BackupComparison compareWithBackup(db::Connection &connection, const QVector<QPair<qint64, QString>> &backup)
{
    BackupComparison result;
    result.departure = firstDeparture(backup, chainHashes(connection));
    if (result.departure == 0 || backup.isEmpty())
        return result;
    db::Command restores(connection);
    restores.setText(QStringLiteral("select vczy from tbxgjl where vccz=? order by ixh"));
    restores.addParameter(QStringLiteral("恢复"));
    const db::Recordset rows = restores.executeQuery();
    // Number and hash must both match the backup's last entry; a digest that does not parse is
    // nullopt and never equals it. The first match ends the search.
    for (int r = 0; r < rows.recordCount() && !result.restored; ++r)
        result.restored = replacedChain(text(rows.valueAt(r, 0))) == std::optional(backup.last());
    return result;
}

} // namespace history
