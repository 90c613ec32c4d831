/*
 * Fills, reads and updates a query result kept column by column in typed arrays. Appended values
 * are checked against their column's type: those that fit go into its array, the others are kept
 * as variants under a tag, with a placeholder in the array so that one row number indexes
 * everything. m_rows is the number of the row being filled until that row ends, and the tagging
 * relies on this. Reads map a row seen to its storage, then look at written-back values before
 * tags and arrays. merge() and replaceColumn() take in rows read again without moving the stored
 * rows.
 */
#include "Snapshot.h"

#include "DbError.h"
#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <cstring>

namespace db::detail {

namespace {

constexpr qint64 SecondsPerDay = 86400;

// Strict "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss", the forms the schema admits.
bool digits(const char *s, int n, int &out)
{
    // On failure `out` keeps the digits read so far, so callers use it only after true. The caller
    // also makes sure that n characters are there.
    out = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// Looks at the first 10 characters only and accepts longer text, so that parseDateTime can use it
// on its prefix. Callers that want a bare date must check the length themselves. The length test
// comes first because it keeps the fixed indexes in range.
bool parseDate(const char *s, qsizetype n, QDate &date)
{
    int y, m, d;
    if (n < 10 || s[4] != '-' || s[7] != '-' || !digits(s, 4, y) || !digits(s + 5, 2, m)
        || !digits(s + 8, 2, d))
        return false;
    date = QDate(y, m, d);
    // The digits alone would admit 2023-02-30; the calendar check refuses it.
    return date.isValid();
}

bool parseDateTime(const char *s, qsizetype n, qint64 &seconds)
{
    QDate date;
    int h, mi, se;
    if (n != 19 || !parseDate(s, 10, date) || s[10] != ' ' || s[13] != ':' || s[16] != ':'
        || !digits(s + 11, 2, h) || !digits(s + 14, 2, mi) || !digits(s + 17, 2, se)
        || !QTime::isValid(h, mi, se))
        return false;
    // 1970-01-01 00:00:01 is Julian day 2440588, so it becomes 2440588 * 86400 + 1 = 210866803201.
    // No time zone enters into it.
    seconds = date.toJulianDay() * SecondsPerDay + h * 3600 + mi * 60 + se;
    return true;
}

} // namespace

Snapshot::Snapshot() = default;
Snapshot::~Snapshot() = default;

// The tests run from specific to general, and their order decides: DATETIME also contains DATE, so
// it must be tried first. Matching is by substring, so BIGINT and INTEGER both give Integer, while
// a name that matches nothing, such as REAL or DECIMAL(10,2), gives Number.
std::optional<FieldType> Snapshot::fromDeclaredType(const QString &declared)
{
    const QString t = declared.toUpper();
    if (t.isEmpty())
        return std::nullopt;
    if (t.contains(QLatin1String("DATETIME")) || t.contains(QLatin1String("TIMESTAMP")))
        return FieldType::DateTime;
    if (t.contains(QLatin1String("DATE")))
        return FieldType::Date;
    if (t.contains(QLatin1String("INT")))
        return FieldType::Integer;
    if (t.contains(QLatin1String("CHAR")) || t.contains(QLatin1String("CLOB"))
        || t.contains(QLatin1String("TEXT")))
        return FieldType::Text;
    if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BINARY")))
        return FieldType::Binary;
    return FieldType::Number;
}

int Snapshot::addColumn(const QString &name, std::optional<FieldType> type, bool sizeOnly)
{
    Column c;
    c.name = name;
    // Text is only provisional when no type is given: while `resolved` is false nothing goes into
    // a typed array, and the first non-Null value picks the real type.
    c.type = type.value_or(FieldType::Text);
    c.resolved = type.has_value();
    c.sizeOnly = sizeOnly;
    settle(c);
    m_columns.push_back(std::move(c));
    return columnCount() - 1;
}

int Snapshot::columnIndex(const QString &name) const
{
    // With duplicate names the leftmost column wins.
    for (int i = 0; i < columnCount(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void Snapshot::settle(Column &c)
{
    // The inline appends write no tag, so they may run only while the column has none. Once tags
    // exist, an inline append would leave them shorter than the rows.
    c.plain = c.resolved && !c.sizeOnly && c.tags.empty() ? int8_t(c.type) : int8_t(-1);
}

// Records the tag of the row being filled, once per column and row and before m_rows counts that
// row. Tags start only at the first row that needs one: a Null in the fourth row (m_rows is 3)
// writes 0, 0, 0, 1.
void Snapshot::push(Column &c, Tag tag)
{
    if (c.tags.empty()) {
        if (tag == Plain)
            return;
        // The first row that is not Plain: the rows before it were.
        c.tags.append(size_t(m_rows), Plain);
        c.tags.push_back(tag);
        // Turns the inline path off for this column, as each later row now needs its own tag.
        settle(c);
        return;
    }
    c.tags.push_back(tag);
}

// Null and Other rows still take a slot, so that array index and row number stay equal. For text
// and binary the slot is a repeated end offset, a value of zero length.
void Snapshot::pushEmpty(Column &c)
{
    switch (c.type) {
    case FieldType::Number: c.reals.push_back(0); break;
    case FieldType::Integer:
    case FieldType::DateTime: c.ints.push_back(0); break;
    case FieldType::Date: c.days.push_back(0); break;
    case FieldType::Text: c.ends.push_back(c.bytes.size()); break;
    case FieldType::Binary:
        if (c.sizeOnly)
            c.ints.push_back(0);
        else
            c.ends.push_back(c.bytes.size());
        break;
    }
}

void Snapshot::resolve(Column &c, FieldType type)
{
    // Rows read so far were all Null: give them placeholders of the new type.
    c.type = type;
    c.resolved = true;
    // m_rows does not yet count the row being filled, so exactly the earlier rows get a
    // placeholder; the caller then appends the current value itself.
    for (int i = 0; i < m_rows; ++i)
        pushEmpty(c);
    settle(c);
}

void Snapshot::other(Column &c, QVariant v)
{
    push(c, Other);
    pushEmpty(c);
    // Rows are filled in ascending order, which keeps `others` sorted by row for the binary search
    // in find().
    c.others.emplace_back(m_rows, std::move(v));
}

void Snapshot::appendNullSlow(Column &c)
{
    push(c, Null);
    // In a column without a type there is no array to pad yet; resolve() adds the placeholder
    // later.
    if (c.resolved)
        pushEmpty(c);
}

void Snapshot::appendIntegerSlow(Column &c, qint64 v)
{
    if (!c.resolved)
        resolve(c, FieldType::Integer);
    // An integer in a Number column is widened to double. In a Date, DateTime, Text or Binary
    // column it stays an integer, kept as Other.
    switch (c.type) {
    case FieldType::Integer: push(c, Plain); c.ints.push_back(v); return;
    case FieldType::Number: push(c, Plain); c.reals.push_back(double(v)); return;
    default: other(c, QVariant::fromValue(qlonglong(v))); return;
    }
}

void Snapshot::appendRealSlow(Column &c, double v)
{
    if (!c.resolved)
        resolve(c, FieldType::Number);
    if (c.type == FieldType::Number) {
        push(c, Plain);
        c.reals.push_back(v);
    } else {
        // A real in an Integer column is kept whole as Other, not rounded.
        other(c, v);
    }
}

void Snapshot::appendTextSlow(Column &c, const char *utf8, qsizetype n)
{
    if (!c.resolved)
        resolve(c, FieldType::Text);
    switch (c.type) {
    case FieldType::Text:
        push(c, Plain);
        c.bytes.append(utf8, size_t(n));
        c.ends.push_back(c.bytes.size());
        return;
    case FieldType::Date: {
        QDate d;
        // The length test refuses what parseDate lets through: "2024-01-31 10:00:00" in a Date
        // column is handed out as text instead of losing its time.
        if (parseDate(utf8, n, d) && n == 10) {
            push(c, Plain);
            c.days.push_back(int32_t(d.toJulianDay()));
            return;
        }
        break;
    }
    case FieldType::DateTime: {
        qint64 s;
        // A date without a time does not parse here, so in a DateTime column it too stays text.
        if (parseDateTime(utf8, n, s)) {
            push(c, Plain);
            c.ints.push_back(s);
            return;
        }
        break;
    }
    default: break;
    }
    // Stored as text in a column of another type: handed out as stored.
    other(c, QString::fromUtf8(utf8, n));
}

void Snapshot::appendBlob(int column, const void *data, qsizetype n)
{
    Column &c = m_columns[column];
    if (!c.resolved)
        resolve(c, FieldType::Binary);
    const char *p = static_cast<const char *>(data);
    if (c.type == FieldType::Binary && !c.sizeOnly) {
        push(c, Plain);
        c.bytes.append(p, size_t(n));
        c.ends.push_back(c.bytes.size());
    } else {
        // This also takes a blob appended to a size-only column, whose array has room for sizes
        // only; the bytes themselves are then held.
        other(c, QByteArray(p, n));
    }
}

// Writes to the integer array without looking at the type, so it suits only columns added as
// size-only Binary; in another column the typed array would miss this row.
void Snapshot::appendSize(int column, qint64 bytes)
{
    Column &c = m_columns[column];
    push(c, Plain);
    c.ints.push_back(bytes);
}

void Snapshot::finish()
{
    for (Column &c : m_columns) {
        // A column with nothing but Nulls, or with no rows, settles on Text here. This must follow
        // the last endRow(), as resolve() pads m_rows rows.
        if (!c.resolved)
            resolve(c, FieldType::Text);
        c.tags.shrink_to_fit();
        c.reals.shrink_to_fit();
        c.ints.shrink_to_fit();
        c.days.shrink_to_fit();
        c.bytes.shrink_to_fit();
        c.ends.shrink_to_fit();
    }
    m_rowids.shrink_to_fit();
}

// Call it once the columns are added and before the first row. Columns are paired by position, and
// one that is unresolved or differs in type is skipped, since its array is not known to match.
void Snapshot::reserveLike(const Snapshot &previous)
{
    const size_t rows = size_t(previous.rowCount());
    m_rowids.reserve(rows);
    for (size_t i = 0; i < m_columns.size() && i < previous.m_columns.size(); ++i) {
        Column &c = m_columns[i];
        const Column &before = previous.m_columns[i];
        if (!c.resolved || c.type != before.type || c.sizeOnly != before.sizeOnly)
            continue;
        switch (c.type) {
        case FieldType::Number: c.reals.reserve(rows); break;
        case FieldType::Integer:
        case FieldType::DateTime: c.ints.reserve(rows); break;
        case FieldType::Date: c.days.reserve(rows); break;
        case FieldType::Text:
        case FieldType::Binary:
            if (c.sizeOnly) {
                c.ints.reserve(rows);
            } else {
                // Rows merged in since the earlier read keep their bytes in the later snapshot.
                // Superseded values count too, so this may reserve more than is needed.
                const size_t later = previous.m_later ? previous.m_later->m_columns[i].bytes.size() : 0;
                c.ends.reserve(rows);
                c.bytes.reserve(before.bytes.size() + later);
            }
            break;
        }
    }
}

// Gives null when the row has no entry. A row tagged Other has one, which is why storedValue() and
// appendValueFrom() dereference the result unchecked.
const QVariant *Snapshot::find(const Column &c, int row) const
{
    auto it = std::lower_bound(c.others.begin(), c.others.end(), row,
                               [](const auto &p, int r) { return p.first < r; });
    return it != c.others.end() && it->first == row ? &it->second : nullptr;
}

bool Snapshot::storedNull(int row, int column) const
{
    const Column &c = m_columns[column];
    // A written-back value hides the tag: a row read as Null may hold a value now, and the
    // reverse.
    if (!c.replaced.empty()) {
        auto it = c.replaced.find(row);
        if (it != c.replaced.end())
            return it->second.isNull();
    }
    return tagOf(c, row) == Null;
}

QVariant Snapshot::storedValue(int row, int column) const
{
    const Column &c = m_columns[column];
    if (!c.replaced.empty()) {
        auto it = c.replaced.find(row);
        if (it != c.replaced.end())
            return it->second;
    }
    switch (tagOf(c, row)) {
    case Null: return QVariant();
    case Other: return *find(c, row);
    default: break;
    }
    switch (c.type) {
    case FieldType::Number: return c.reals[row];
    case FieldType::Integer: return QVariant::fromValue(qlonglong(c.ints[row]));
    case FieldType::Date: return QDate::fromJulianDay(c.days[row]);
    case FieldType::DateTime: {
        const qint64 s = c.ints[row];
        // Undoes the packing of parseDateTime: 210866803201 gives day 2440588 and second 1. The
        // milliseconds stay below 86400000, which fits an int.
        return QDateTime(QDate::fromJulianDay(s / SecondsPerDay),
                         QTime::fromMSecsSinceStartOfDay(int(s % SecondsPerDay) * 1000));
    }
    case FieldType::Text: {
        // A value starts where the previous row's ends. With ends 3, 3, 8, row 1 is empty and row
        // 2 holds the 5 bytes from offset 3.
        const uint64_t begin = row ? c.ends[row - 1] : 0;
        return QString::fromUtf8(c.bytes.data() + begin, qsizetype(c.ends[row] - begin));
    }
    case FieldType::Binary: {
        if (c.sizeOnly)
            return QVariant::fromValue(qlonglong(c.ints[row]));
        const uint64_t begin = row ? c.ends[row - 1] : 0;
        return QByteArray(c.bytes.data() + begin, qsizetype(c.ends[row] - begin));
    }
    }
    return QVariant();
}

qint64 Snapshot::storedSize(int row, int column) const
{
    const Column &c = m_columns[column];
    // The two shortcuts answer from the arrays without making a QVariant. They hold only while
    // nothing in the column was written back, as the arrays keep the old values.
    if (c.sizeOnly && c.replaced.empty() && tagOf(c, row) == Plain)
        return c.ints[row];
    if ((c.type == FieldType::Text || c.type == FieldType::Binary) && !c.sizeOnly
        && c.replaced.empty() && tagOf(c, row) == Plain) {
        const uint64_t begin = row ? c.ends[row - 1] : 0;
        return qint64(c.ends[row] - begin);
    }
    const QVariant v = storedValue(row, column);
    if (v.isNull())
        return 0;
    // In a size-only column the integer is itself the size; the switch below would report it as 8
    // bytes.
    if (c.sizeOnly && v.typeId() == QMetaType::LongLong)
        return v.toLongLong();
    switch (v.typeId()) {
    case QMetaType::QByteArray: return v.toByteArray().size();
    case QMetaType::QString: return v.toString().toUtf8().size();
    case QMetaType::Double:
    case QMetaType::LongLong: return 8;
    default: return v.toString().toUtf8().size();
    }
}

void Snapshot::replaceStored(int row, int column, const QVariant &stored)
{
    Column &c = m_columns[column];
    QVariant v = stored;
    // Read back as a fresh query would hand it out.
    if (!c.sizeOnly && stored.isValid()) {
        const QByteArray text = stored.typeId() == QMetaType::QString ? stored.toString().toUtf8() : QByteArray();
        QDate d;
        qint64 s;
        if (c.type == FieldType::Date && parseDate(text.constData(), text.size(), d) && text.size() == 10)
            v = d;
        else if (c.type == FieldType::DateTime && parseDateTime(text.constData(), text.size(), s))
            v = QDateTime(QDate::fromJulianDay(s / SecondsPerDay),
                          QTime::fromMSecsSinceStartOfDay(int(s % SecondsPerDay) * 1000));
        else if (c.type == FieldType::Number && stored.typeId() == QMetaType::LongLong)
            v = stored.toDouble();
    }
    // The arrays stay as read, and the new value lies over them. The key is the stored row, not
    // the row seen, so it stays right when merge() shifts rows.
    c.replaced[row] = v;
}

QVariant Snapshot::value(int row, int column) const
{
    const auto [s, r] = locate(row);
    return s->storedValue(r, column);
}

bool Snapshot::isNull(int row, int column) const
{
    const auto [s, r] = locate(row);
    return s->storedNull(r, column);
}

qint64 Snapshot::size(int row, int column) const
{
    const auto [s, r] = locate(row);
    return s->storedSize(r, column);
}

void Snapshot::replace(int row, int column, const QVariant &stored)
{
    const auto [s, r] = locate(row);
    // locate() is const and returns a const pointer, but the target is this object or its own
    // m_later, both open to change here.
    const_cast<Snapshot *>(s)->replaceStored(r, column, stored);
}

std::unique_ptr<Snapshot> Snapshot::copy() const
{
    auto copy = emptyCopy();
    for (int row = 0; row < m_rows; ++row)
        copy->appendRowFrom(*this, row);
    copy->finish();
    return copy;
}

// The new columns are numbered in the order asked for: with {2}, column 2 becomes column 0. Types
// are passed on as known, so this snapshot should be finished first. The table name goes along,
// the stamp does not.
std::unique_ptr<Snapshot> Snapshot::emptyCopy(const std::vector<int> &columns) const
{
    auto copy = std::make_unique<Snapshot>();
    const auto add = [&](const Column &c) { copy->addColumn(c.name, c.type, c.sizeOnly); };
    if (columns.empty())
        for (const Column &c : m_columns)
            add(c);
    for (int c : columns)
        add(m_columns[size_t(c)]);
    copy->m_table = m_table;
    return copy;
}

// Both columns must agree in type and sizeOnly, because `row` indexes the same kind of array in
// each. `row` is a stored row of the source, not a row seen.
void Snapshot::appendValueFrom(Column &c, const Column &from, int row)
{
    const Tag tag = tagOf(from, row);
    if (tag == Null) {
        push(c, Null);
        pushEmpty(c);
        return;
    }
    if (tag == Other) {
        other(c, *find(from, row));
        return;
    }
    push(c, Plain);
    switch (c.type) {
    case FieldType::Number: c.reals.push_back(from.reals[size_t(row)]); break;
    case FieldType::Integer:
    case FieldType::DateTime: c.ints.push_back(from.ints[size_t(row)]); break;
    case FieldType::Date: c.days.push_back(from.days[size_t(row)]); break;
    case FieldType::Text:
    case FieldType::Binary:
        if (c.sizeOnly) {
            c.ints.push_back(from.ints[size_t(row)]);
        } else {
            const uint64_t begin = row ? from.ends[size_t(row) - 1] : 0;
            c.bytes.append(from.bytes.data() + begin, size_t(from.ends[size_t(row)] - begin));
            c.ends.push_back(c.bytes.size());
        }
        break;
    }
}

void Snapshot::appendRowFrom(const Snapshot &source, int row)
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        appendValueFrom(m_columns[i], source.m_columns[i], row);
    m_rowids.push_back(source.m_rowids[size_t(row)]);
    // Counted last, since push() and other() take m_rows as the number of the row being added.
    ++m_rows;
}

// The first row seen whose rowid is not below the given one, or rowCount() when there is none.
// With rowids 2, 5, 9, id 5 gives 1, id 6 gives 2 and id 10 gives 3. It needs the rows seen in
// ascending rowid order.
int Snapshot::lowerBound(qint64 rowid) const
{
    int lo = 0, hi = rowCount();
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (this->rowid(mid) < rowid)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// New versions are appended to m_later and only m_order is rearranged. Say rows 1, 2, 3 are seen,
// ids 2, 3, 4 are given and `fresh` holds 2 and 4: the order goes from 0, 1, 2 to 0, 3, 4, and the
// edits are row 1 changed, row 2 removed, row 2 inserted. Each edit's row number counts the edits
// before it as done.
std::vector<RowEdit> Snapshot::merge(const std::vector<qint64> &rowids, const Snapshot &fresh)
{
    std::vector<RowEdit> edits;
    const auto note = [&](RowEdit::Kind kind, int row) {
        if (!edits.empty()) {
            RowEdit &last = edits.back();
            // Neighbouring edits of one kind join into a run. Each removal shifts the next row
            // down, so removing rows 4 and 5 notes row 4 twice and gives one edit of count 2;
            // changes and insertions move on by one instead.
            const int next = kind == RowEdit::Removed ? last.first : last.first + last.count;
            if (last.kind == kind && row == next) {
                ++last.count;
                return;
            }
        }
        edits.push_back({kind, row, 1});
    };
    const auto inOrder = [this] {
        if (m_inStoredOrder) {
            m_inStoredOrder = false;
            m_order.resize(size_t(storedRows()));
            for (size_t i = 0; i < m_order.size(); ++i)
                m_order[i] = int32_t(i);
        }
    };
    int f = 0;
    for (const qint64 id : rowids) {
        const int row = lowerBound(id);
        const bool seen = row < rowCount() && rowid(row) == id;
        // `f` moves on only at a match, so both lists must be in the same order. A row in `fresh`
        // whose id is not listed would hold `f` back, and the ids after it would count as gone.
        const bool exists = f < fresh.m_rows && fresh.m_rowids[size_t(f)] == id;
        // A row added past the end keeps the stored order; anything else needs one.
        if (!(exists && !seen && m_inStoredOrder && row == storedRows()))
            inOrder();
        // The order is built before the new row is stored: built afterwards, it would already list
        // that row, and the insertion below would show it twice.
        int stored = -1;
        if (exists) {
            if (!m_later)
                m_later = emptyCopy();
            // Taken before the append, this is the number the new row is about to get, counted on
            // from the base rows.
            stored = storedRows();
            m_later->appendRowFrom(fresh, f++);
        }
        // An id neither seen nor in `fresh`, a row that came and went between two reads, makes no
        // edit.
        if (seen && exists) {
            m_order[size_t(row)] = stored;
            note(RowEdit::Changed, row);
        } else if (seen) {
            m_order.erase(m_order.begin() + row);
            note(RowEdit::Removed, row);
        } else if (exists) {
            if (!m_inStoredOrder)
                m_order.insert(m_order.begin() + row, stored);
            note(RowEdit::Inserted, row);
        }
    }
    // The later rows' arrays start at a page each: trimmed, a few changed
    // rows cost the memory of those rows alone.
    if (m_later)
        m_later->finish();
    return edits;
}

// Every check comes before the first take(), so a false return leaves the values as they were. On
// success column 0 of `fresh` may have been moved out, so it should not be read afterwards.
bool Snapshot::replaceColumn(int column, Snapshot &fresh)
{
    const int seen = rowCount();
    const Column &mine = m_columns[size_t(column)], &theirs = fresh.m_columns[0];
    if (fresh.m_rows != seen || fresh.m_rowids.size() != size_t(seen) || mine.type != theirs.type
        || mine.sizeOnly != theirs.sizeOnly)
        return false;
    const auto take = [column](Snapshot &into, Snapshot &from) {
        Column &c = into.m_columns[size_t(column)];
        // The whole Column is swapped, tags and written-back values included; only the name is
        // carried over from the old one.
        from.m_columns[0].name = c.name;
        c = std::move(from.m_columns[0]);
    };
    // With no later rows and no order, stored rows and rows seen are the same, so the column can
    // be moved in without copying.
    if (m_inStoredOrder && !(m_later && m_later->m_rows > 0)) {
        if (fresh.m_rowids != m_rowids)
            return false;
        take(*this, fresh);
        return true;
    }
    // Which fresh row each stored row takes; superseded rows are never seen
    // again and get Null.
    std::vector<int> fromBase(size_t(m_rows), -1);
    // With 3 base rows, 1 later row and the order 0, 3, 2, fromBase becomes 0, -1, 2 and fromLater
    // becomes 1.
    std::vector<int> fromLater(m_later ? size_t(m_later->m_rows) : 0, -1);
    for (int row = 0; row < seen; ++row) {
        const auto [s, r] = locate(row);
        if (s->m_rowids[size_t(r)] != fresh.m_rowids[size_t(row)])
            return false;
        (s == this ? fromBase : fromLater)[size_t(r)] = row;
    }
    const Column &source = fresh.m_columns[0];
    // Makes one entry per stored row, superseded ones too, so that the column still lines up with
    // the rowids and with the numbers in m_order.
    const auto rebuilt = [&](const std::vector<int> &from) {
        auto part = fresh.emptyCopy();
        Column &c = part->m_columns[0];
        for (const int row : from) {
            if (row < 0) {
                part->push(c, Null);
                part->pushEmpty(c);
            } else {
                part->appendValueFrom(c, source, row);
            }
            ++part->m_rows;
        }
        part->finish();
        return part;
    };
    // Both parts are complete before either is put in place, so base and later rows never hold
    // different reads of the column.
    const auto base = rebuilt(fromBase);
    const auto later = m_later ? rebuilt(fromLater) : nullptr;
    take(*this, *base);
    if (later)
        take(*m_later, *later);
    return true;
}

size_t Snapshot::memoryBytes() const
{
    // Counts capacity, not size, since spare room is memory held too. The later rows are added by
    // the same method.
    size_t total = sizeof(*this) + m_rowids.capacity() * sizeof(qint64) + m_order.capacity() * sizeof(int32_t)
        + (m_later ? m_later->memoryBytes() : 0);
    for (const Column &c : m_columns) {
        total += sizeof(Column) + c.tags.capacity() + c.reals.capacity() * sizeof(double)
            + c.ints.capacity() * sizeof(qint64) + c.days.capacity() * sizeof(int32_t)
            + c.bytes.capacity() + c.ends.capacity() * sizeof(uint64_t);
        for (const auto &o : c.others)
            total += sizeof(o) + size_t(o.second.toByteArray().size());
        // An estimate: written-back values count a flat amount each, whatever their length.
        total += c.replaced.size() * (sizeof(QVariant) + 48);
    }
    return total;
}

} // namespace db::detail
