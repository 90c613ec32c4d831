#include "RowOrder.h"

#include "RowEdit.h"
#include "Utf8.h"

#include <QCollator>
#include <array>
#include <charconv>
#include <deque>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <thread>

namespace data {

namespace {

// One character as the find compares it: full-width forms as their ASCII
// twins, the ideographic space as a blank, the case folded; the index's
// separators (0x1F, line breaks) as blanks.
char32_t foldChar(char32_t c)
{
    if (c < 0x80) {
        if (c >= 'A' && c <= 'Z')
            return c + 32;
        return c == 0x1F || c == '\n' || c == '\r' ? U' ' : c;
    }
    if (c >= 0xFF01 && c <= 0xFF5E)
        return foldChar(c - 0xFEE0);
    if (c == 0x3000)
        return U' ';
    return QChar::toCaseFolded(c);
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// The folded text as UTF-8, appended in one pass.
void appendFolded(std::string &out, const QString &text)
{
    const auto *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = p[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
            c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
        appendUtf8(out, foldChar(c));
    }
}

// The same for UTF-8; false, with nothing appended, where it is not valid
// UTF-8 (the caller folds the text as a QString reads it).
bool appendFoldedUtf8(std::string &out, const char *text, size_t size)
{
    const size_t start = out.size();
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    for (size_t i = 0; i < size;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? char(b + 32) : b == 0x1F || b == '\n' || b == '\r' ? ' ' : char(b));
            ++i;
            continue;
        }
        char32_t c;
        if (!nextCodePoint(p, size, i, c)) {
            out.resize(start);
            return false;
        }
        appendUtf8(out, foldChar(c));
    }
    return true;
}

} // namespace

void appendShownNumber(std::string &out, double v)
{
    // Most amounts hold whole cents: written from the cents, which is what
    // %.15g gives for them (15 digits hold them exactly below 10^12), at a
    // fraction of its cost. The rest as %.15g.
    if (v != 0 && std::fabs(v) < 1e12) {
        const long long cents = std::llround(v * 100);
        if (double(cents) / 100 == v) {
            unsigned long long n = cents < 0 ? 0ULL - (unsigned long long)(cents) : (unsigned long long)(cents);
            char digits[24];
            char *end = digits + sizeof digits, *at = end;
            const unsigned fraction = unsigned(n % 100);
            if (fraction) {
                if (fraction % 10)
                    *--at = char('0' + fraction % 10);
                *--at = char('0' + fraction / 10);
                *--at = '.';
            }
            n /= 100;
            do {
                *--at = char('0' + n % 10);
                n /= 10;
            } while (n);
            if (cents < 0)
                *--at = '-';
            out.append(at, end);
            return;
        }
    }
    char digits[32];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 15).ptr);
}

QString foldForFind(const QString &text)
{
    std::string folded;
    appendFolded(folded, text);
    return QString::fromStdString(folded);
}

void RowFinder::clear()
{
    m_text.clear();
    m_text.shrink_to_fit();
    m_starts.clear();
    m_starts.shrink_to_fit();
    m_built = false;
}

void RowFinder::build(const TableSource &source)
{
    clear();
    const int rows = source.rowCount();
    // A large table is read in parts side by side; the rows stand still
    // while the window waits for them.
    const int parts = rows >= 65536 ? int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)) : 1;
    const auto firstOf = [&](int part) { return int(qint64(rows) * part / parts); };
    std::vector<RowFinder> pieces(size_t(parts - 1));
    std::vector<std::exception_ptr> failures(size_t(parts - 1));
    std::vector<std::thread> threads;
    for (int p = 1; p < parts; ++p)
        threads.emplace_back([&, p] {
            try {
                pieces[size_t(p - 1)].appendRows(source, firstOf(p), firstOf(p + 1) - firstOf(p));
            } catch (...) {
                failures[size_t(p - 1)] = std::current_exception();
            }
        });
    std::exception_ptr failure;
    try {
        m_starts.reserve(size_t(rows) + 1);
        appendRows(source, 0, firstOf(1));
    } catch (...) {
        failure = std::current_exception();
    }
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &f : failures)
        if (!failure)
            failure = f;
    if (failure) {
        clear();
        std::rethrow_exception(failure);
    }
    size_t size = m_text.size();
    for (const RowFinder &piece : pieces)
        size += piece.m_text.size();
    m_text.reserve(size);
    for (RowFinder &piece : pieces) {
        const auto shift = unsigned(m_text.size());
        for (const unsigned start : piece.m_starts)
            m_starts.push_back(start + shift);
        m_text.append(piece.m_text);
        piece.clear();
    }
    m_starts.push_back(unsigned(m_text.size()));
    m_built = true;
}

void RowFinder::appendRows(const TableSource &source, int first, int count)
{
    const int columns = source.columnCount();
    std::vector<CellKind> kinds(size_t(std::max(columns, 0)));
    for (int c = 0; c < columns; ++c)
        kinds[size_t(c)] = source.kind(c);
    // A block of rows at a time, each column read at once where the source
    // can; the text is written row by row.
    constexpr int Block = 1024;
    const size_t begin = m_text.size();
    std::vector<db::CellView> cells(size_t(Block) * size_t(std::max(columns, 0)));
    std::vector<char> typed(size_t(std::max(columns, 0)));
    for (int at = first; at < first + count; at += Block) {
        const int n = std::min(Block, first + count - at);
        if (at == first + Block) // room for the rest, as the first block goes
            m_text.reserve(m_text.size() + ((m_text.size() - begin) / Block + 1) * size_t(count - Block) * 9 / 8);
        for (int c = 0; c < columns; ++c)
            typed[size_t(c)] = kinds[size_t(c)] != CellKind::Presence &&
                               source.readColumn(c, at, n, cells.data() + size_t(c) * Block);
        for (int i = 0; i < n; ++i) {
            const int r = at + i;
            m_starts.push_back(unsigned(m_text.size()));
            for (int c = 0; c < columns; ++c) {
                const db::CellView *cell = typed[size_t(c)] ? &cells[size_t(c) * Block + size_t(i)] : nullptr;
                if (!appendCell(cell, source, r, c, kinds[size_t(c)]))
                    appendFolded(m_text, source.text(r, c));
                m_text.push_back('\x1F');
            }
        }
    }
}

bool RowFinder::appendCell(const db::CellView *cell, const TableSource &source, int row, int column, CellKind kind)
{
    // A number is shown with up to 15 significant digits (%.15g): written so
    // here without a text in between.
    char digits[32];
    const auto number = [&](const auto &v) {
        m_text.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
    };
    if (!cell) {
        if (kind != CellKind::Number)
            return false;
        const QVariant v = source.value(row, column);
        if (v.typeId() == QMetaType::Double)
            appendShownNumber(m_text, v.toDouble());
        else if (v.typeId() == QMetaType::LongLong)
            number(v.toLongLong());
        else
            return false;
        return true;
    }
    switch (cell->kind) {
    case db::CellView::Null: return true;
    case db::CellView::Real: appendShownNumber(m_text, cell->real); return true;
    case db::CellView::Integer: number(cell->integer); return true;
    case db::CellView::Text: return appendFoldedUtf8(m_text, cell->utf8, size_t(cell->size));
    default: return false; // dates as the source shows them, other values
    }
}

void RowFinder::follow(const TableSource &source, const std::vector<db::RowEdit> &edits)
{
    if (!m_built) {
        build(source);
        return;
    }
    if (edits.empty() && rowCount() == source.rowCount())
        return;
    // Where each row now was before the edits; -1 for a row to read again.
    std::vector<int> was(static_cast<size_t>(rowCount()));
    std::iota(was.begin(), was.end(), 0);
    for (const db::RowEdit &e : edits) {
        const auto at = was.begin() + std::clamp(e.first, 0, int(was.size()));
        switch (e.kind) {
        case db::RowEdit::Removed: was.erase(at, at + std::min<ptrdiff_t>(e.count, was.end() - at)); break;
        case db::RowEdit::Inserted: was.insert(at, size_t(std::max(e.count, 0)), -1); break;
        case db::RowEdit::Changed: std::fill(at, at + std::min<ptrdiff_t>(e.count, was.end() - at), -1); break;
        }
    }
    if (int(was.size()) != source.rowCount()) {
        build(source);
        return;
    }
    std::string old;
    old.swap(m_text);
    std::vector<unsigned> oldStarts;
    oldStarts.swap(m_starts);
    m_text.reserve(old.size());
    m_starts.reserve(was.size() + 1);
    for (size_t r = 0; r < was.size();) {
        if (was[r] < 0) {
            // A run of rows to read again.
            size_t end = r;
            while (end < was.size() && was[end] < 0)
                ++end;
            appendRows(source, int(r), int(end - r));
            r = end;
            continue;
        }
        // A run of rows kept in their order: their text in one piece.
        size_t end = r + 1;
        while (end < was.size() && was[end] == was[end - 1] + 1)
            ++end;
        const unsigned from = oldStarts[size_t(was[r])], to = oldStarts[size_t(was[end - 1]) + 1];
        const unsigned shift = unsigned(m_text.size()) - from;
        for (size_t k = r; k < end; ++k)
            m_starts.push_back(oldStarts[size_t(was[k])] + shift);
        m_text.append(old, from, to - from);
        r = end;
    }
    m_starts.push_back(unsigned(m_text.size()));
    m_built = true;
}

std::vector<int> RowFinder::match(const QString &needle, const std::vector<int> *within) const
{
    std::vector<int> found;
    std::string key;
    appendFolded(key, needle);
    const int rows = rowCount();
    if (key.empty()) {
        if (within)
            return *within;
        found.resize(size_t(std::max(rows, 0)));
        for (int r = 0; r < rows; ++r)
            found[size_t(r)] = r;
        return found;
    }
    const char *text = m_text.data();
    const size_t keySize = key.size();
    if (within) {
        for (const int r : *within) {
            if (r < 0 || r >= rows)
                continue;
            const char *begin = text + m_starts[size_t(r)];
            const size_t size = m_starts[size_t(r) + 1] - m_starts[size_t(r)];
            if (memmem(begin, size, key.data(), keySize))
                found.push_back(r);
        }
        return found;
    }
    // One pass over all the text; a hit names its row, and the search goes on
    // at the next row.
    const char *end = text + m_text.size();
    const char *at = text;
    while (at < end) {
        const void *hit = memmem(at, size_t(end - at), key.data(), keySize);
        if (!hit)
            break;
        const auto offset = unsigned(static_cast<const char *>(hit) - text);
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
        const int row = int(next - m_starts.begin()) - 1;
        found.push_back(row);
        at = text + *next;
    }
    return found;
}

namespace {

// The locale's collation puts Chinese in pinyin order.
const QCollator &chineseCollator()
{
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Chinese, QLocale::China)};
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

bool isEmptyValue(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return true;
    return v.typeId() == QMetaType::QString && v.toString().isEmpty();
}

// Cells are read from the source a block at a time.
constexpr int Block = 4096;

// Calls `cell(row, view)` for every row of the column, `view` as the source
// holds it, or of kind Other when it must be read with value().
template <class F> void eachCell(const TableSource &source, int column, int count, F &&cell)
{
    std::vector<db::CellView> views(size_t(std::min(count, Block)));
    for (int first = 0; first < count; first += Block) {
        const int n = std::min(Block, count - first);
        if (!source.readColumn(column, first, n, views.data()))
            std::fill(views.begin(), views.begin() + n, db::CellView{db::CellView::Other});
        for (int i = 0; i < n; ++i)
            cell(first + i, views[size_t(i)]);
    }
}

// A double as an unsigned number of the same order, never 0 (so that 0 - key
// reverses the order) and keeping its low zero bits (whole numbers and cents
// leave most of them 0, which the sort then skips). -0 and 0 are equal.
uint64_t orderedBits(double key)
{
    uint64_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    const uint64_t sign = uint64_t(1) << 63, magnitude = bits & ~sign;
    return bits & sign ? sign - magnitude : sign + magnitude;
}

// A stable LSD radix sort of `items` on bits [from, from + bits), in as few
// passes of up to 11 bits (13 for many items) as cover them; a digit that
// every item shares is skipped.
void radixSort(std::vector<uint64_t> &items, int from, int bits)
{
    if (bits <= 0)
        return;
    const int widest = items.size() >= 50000 ? 13 : 11;
    const int passes = (bits + widest - 1) / widest, digit = (bits + passes - 1) / passes;
    const uint64_t mask = (uint64_t(1) << digit) - 1;
    std::vector<uint64_t> spare(items.size());
    std::vector<size_t> counts(size_t(1) << digit);
    for (int shift = from; shift < from + bits; shift += digit) {
        std::fill(counts.begin(), counts.end(), 0);
        for (const uint64_t k : items)
            ++counts[(k >> shift) & mask];
        if (items.empty() || counts[(items.front() >> shift) & mask] == items.size())
            continue;
        size_t at = 0;
        for (size_t &n : counts) {
            const size_t here = n;
            n = at;
            at += here;
        }
        for (const uint64_t k : items)
            spare[counts[(k >> shift) & mask]++] = k;
        items.swap(spare);
    }
}

int bitWidth(uint64_t v)
{
    return v ? 64 - __builtin_clzll(v) : 0;
}

// `rows` ordered by their keys (`keyOf[r]` that of row r, reversed when
// `descending`), equal keys keeping their order. Where the keys' spread and
// the rows' places fit in 64 bits together, key and place are sorted as one
// number; otherwise as pairs.
std::vector<int> orderByKeys(const std::vector<int> &rows, const std::vector<uint64_t> &keyOf, bool descending)
{
    const size_t n = rows.size();
    std::vector<int> ordered;
    ordered.reserve(n);
    if (n == 0)
        return ordered;
    const auto key = [&](size_t i) { return descending ? 0 - keyOf[size_t(rows[i])] : keyOf[size_t(rows[i])]; };
    uint64_t low = key(0), high = low;
    for (size_t i = 0; i < n; ++i) {
        low = std::min(low, key(i));
        high = std::max(high, key(i));
    }
    // Low bits that no key's distance from the lowest sets order nothing.
    uint64_t spread = 0;
    for (size_t i = 0; i < n; ++i)
        spread |= key(i) - low;
    const int zeros = spread ? __builtin_ctzll(spread) : 0;
    const int keyBits = bitWidth((high - low) >> zeros), placeBits = std::max(bitWidth(n - 1), 1);
    if (keyBits + placeBits <= 64) {
        std::vector<uint64_t> items(n);
        for (size_t i = 0; i < n; ++i)
            items[i] = keyBits ? (((key(i) - low) >> zeros) << placeBits) | i : i;
        radixSort(items, placeBits, keyBits);
        const uint64_t place = placeBits == 64 ? ~uint64_t(0) : (uint64_t(1) << placeBits) - 1;
        for (const uint64_t item : items)
            ordered.push_back(rows[size_t(item & place)]);
        return ordered;
    }
    std::vector<std::pair<uint64_t, int>> keyed(n), spare(n);
    for (size_t i = 0; i < n; ++i)
        keyed[i] = {key(i), rows[i]};
    std::vector<std::array<size_t, 256>> counts(8);
    for (auto &c : counts)
        c.fill(0);
    for (const auto &k : keyed)
        for (int b = 0; b < 8; ++b)
            ++counts[size_t(b)][(k.first >> (8 * b)) & 0xFF];
    for (int b = 0; b < 8; ++b) {
        if (counts[size_t(b)][(keyed.front().first >> (8 * b)) & 0xFF] == n)
            continue;
        size_t at = 0;
        for (size_t &c : counts[size_t(b)]) {
            const size_t here = c;
            c = at;
            at += here;
        }
        for (const auto &k : keyed)
            spare[counts[size_t(b)][(k.first >> (8 * b)) & 0xFF]++] = k;
        keyed.swap(spare);
    }
    for (const auto &k : keyed)
        ordered.push_back(k.second);
    return ordered;
}

// A number, date or date-time column's key of a value read as a QVariant:
// dates as Julian days, date-times as wall-clock seconds from Julian day 0,
// as the source's own read gives them; false when it has none.
bool keyOfValue(const QVariant &v, CellKind kind, double &key)
{
    constexpr double SecondsPerDay = 86400;
    bool ok = kind == CellKind::Presence || !isEmptyValue(v);
    if (!ok)
        return false;
    switch (v.typeId()) {
    case QMetaType::QDate:
        key = double(v.toDate().toJulianDay()) * (kind == CellKind::DateTime ? SecondsPerDay : 1);
        break;
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        key = double(t.date().toJulianDay()) * SecondsPerDay + t.time().msecsSinceStartOfDay() / 1000.0;
        break;
    }
    case QMetaType::Bool: key = v.toBool() ? 1 : 0; break;
    case QMetaType::Double: key = v.toDouble(); break;
    default: key = v.toDouble(&ok); break;
    }
    return ok && !std::isnan(key);
}

} // namespace

std::vector<int> sortRows(const TableSource &source, std::vector<int> rows, int column, Qt::SortOrder order)
{
    const int count = source.rowCount();
    std::erase_if(rows, [count](int r) { return r < 0 || r >= count; });
    if (column < 0 || column >= source.columnCount())
        return rows;
    const CellKind kind = source.kind(column);
    // Every row's key, read once from the column; 0 for an empty cell (no
    // key is 0).
    std::vector<uint64_t> keys(size_t(count), 0);
    if (kind == CellKind::Text) {
        // Only the rows asked for are collated.
        std::vector<char> wanted(size_t(rows.size() < size_t(count) ? count : 0), 0);
        for (const int r : rows)
            if (!wanted.empty())
                wanted[size_t(r)] = 1;
        // Collation is dear: each distinct text gets its sort key once, and a
        // row's key is the rank of its text among them.
        std::unordered_map<std::string_view, int> ids;
        std::deque<QByteArray> read; // texts read as values, for the views above
        std::vector<std::string_view> distinct;
        std::vector<int> idOf(size_t(count), -1);
        const auto add = [&](int r, std::string_view text) {
            if (text.empty())
                return;
            const auto [it, added] = ids.try_emplace(text, int(distinct.size()));
            if (added)
                distinct.push_back(text);
            idOf[size_t(r)] = it->second;
        };
        eachCell(source, column, count, [&](int r, const db::CellView &cell) {
            if (!wanted.empty() && !wanted[size_t(r)])
                return;
            if (cell.kind == db::CellView::Text) {
                add(r, std::string_view(cell.utf8, size_t(cell.size)));
            } else if (cell.kind == db::CellView::Other) {
                const QVariant v = source.value(r, column);
                if (!isEmptyValue(v)) {
                    const QByteArray &text = read.emplace_back(v.toString().toUtf8());
                    add(r, std::string_view(text.constData(), size_t(text.size())));
                }
            }
        });
        const QCollator &collator = chineseCollator();
        std::vector<QCollatorSortKey> sortKeys;
        sortKeys.reserve(distinct.size());
        for (const std::string_view text : distinct)
            sortKeys.push_back(collator.sortKey(QString::fromUtf8(text.data(), qsizetype(text.size()))));
        std::vector<int> byKey(distinct.size());
        std::iota(byKey.begin(), byKey.end(), 0);
        std::sort(byKey.begin(), byKey.end(),
                  [&](int a, int b) { return sortKeys[size_t(a)].compare(sortKeys[size_t(b)]) < 0; });
        // Texts that collate alike share a rank, so their rows keep table order.
        std::vector<uint64_t> rank(distinct.size());
        for (size_t i = 0, r = 0; i < byKey.size(); ++i) {
            if (i > 0 && sortKeys[size_t(byKey[i - 1])].compare(sortKeys[size_t(byKey[i])]) < 0)
                ++r;
            rank[size_t(byKey[i])] = r;
        }
        for (int r = 0; r < count; ++r)
            if (idOf[size_t(r)] >= 0)
                keys[size_t(r)] = rank[size_t(idOf[size_t(r)])] + 1;
    } else {
        // A text in a typed column sorts as its number when it is one, else
        // with the empty cells.
        eachCell(source, column, count, [&](int r, const db::CellView &cell) {
            double key = 0;
            bool ok = true;
            switch (cell.kind) {
            case db::CellView::Null: ok = false; break;
            case db::CellView::Real: key = cell.real; ok = !std::isnan(key); break;
            case db::CellView::Integer:
            case db::CellView::Day:
            case db::CellView::Seconds: key = double(cell.integer); break;
            case db::CellView::Text: ok = keyOfValue(QString::fromUtf8(cell.utf8, cell.size), kind, key); break;
            case db::CellView::Other: ok = keyOfValue(source.value(r, column), kind, key); break;
            }
            if (ok)
                keys[size_t(r)] = orderedBits(key);
        });
    }
    // Empty cells go last whichever the direction, in the order given.
    std::vector<int> emptyRows;
    const auto firstEmpty = std::stable_partition(rows.begin(), rows.end(), [&](int r) {
        return keys[size_t(r)] != 0;
    });
    emptyRows.assign(firstEmpty, rows.end());
    rows.erase(firstEmpty, rows.end());
    std::vector<int> ordered = orderByKeys(rows, keys, order == Qt::DescendingOrder);
    ordered.insert(ordered.end(), emptyRows.begin(), emptyRows.end());
    return ordered;
}

} // namespace data
