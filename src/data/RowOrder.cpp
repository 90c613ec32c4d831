#include "RowOrder.h"

#include <QCollator>
#include <charconv>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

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

} // namespace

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
    const int rows = source.rowCount(), columns = source.columnCount();
    m_starts.reserve(size_t(rows) + 1);
    std::vector<CellKind> kinds(size_t(std::max(columns, 0)));
    for (int c = 0; c < columns; ++c)
        kinds[size_t(c)] = source.kind(c);
    for (int r = 0; r < rows; ++r) {
        m_starts.push_back(unsigned(m_text.size()));
        for (int c = 0; c < columns; ++c) {
            // A number is shown with up to 15 significant digits (%.15g):
            // written so here without a text in between.
            if (kinds[size_t(c)] == CellKind::Number) {
                const QVariant v = source.value(r, c);
                if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong) {
                    char digits[32];
                    const auto end = v.typeId() == QMetaType::Double
                                         ? std::to_chars(digits, digits + sizeof digits, v.toDouble(),
                                                         std::chars_format::general, 15).ptr
                                         : std::to_chars(digits, digits + sizeof digits, v.toLongLong()).ptr;
                    m_text.append(digits, end);
                    m_text.push_back('\x1F');
                    continue;
                }
            }
            appendFolded(m_text, source.text(r, c));
            m_text.push_back('\x1F');
        }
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

template <class Key, class Less>
std::vector<int> orderBy(std::vector<int> rows, const std::vector<Key> &keys, const std::vector<char> &empty,
                         Qt::SortOrder order, Less less)
{
    // Empty cells go last whichever the direction; the rest keep table order
    // among equals.
    const auto firstEmpty = std::stable_partition(rows.begin(), rows.end(), [&](int r) { return !empty[size_t(r)]; });
    if (order == Qt::AscendingOrder)
        std::stable_sort(rows.begin(), firstEmpty, [&](int a, int b) { return less(keys[size_t(a)], keys[size_t(b)]); });
    else
        std::stable_sort(rows.begin(), firstEmpty, [&](int a, int b) { return less(keys[size_t(b)], keys[size_t(a)]); });
    return rows;
}

} // namespace

std::vector<int> sortRows(const TableSource &source, std::vector<int> rows, int column, Qt::SortOrder order)
{
    const int count = source.rowCount();
    std::erase_if(rows, [count](int r) { return r < 0 || r >= count; });
    if (column < 0 || column >= source.columnCount())
        return rows;
    const CellKind kind = source.kind(column);
    if (kind == CellKind::Text) {
        std::vector<char> empty(size_t(count), 0);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(size_t(count));
        const QCollator &collator = chineseCollator();
        const QCollatorSortKey none = collator.sortKey(QString());
        std::vector<char> wanted(size_t(count), 0);
        for (const int r : rows)
            wanted[size_t(r)] = 1;
        for (int r = 0; r < count; ++r) {
            if (!wanted[size_t(r)]) {
                keys.push_back(none);
                continue;
            }
            const QVariant v = source.value(r, column);
            empty[size_t(r)] = isEmptyValue(v);
            keys.push_back(empty[size_t(r)] ? none : collator.sortKey(v.toString()));
        }
        return orderBy(std::move(rows), keys, empty, order,
                       [](const QCollatorSortKey &a, const QCollatorSortKey &b) { return a.compare(b) < 0; });
    }
    // Numbers, dates, presence: one key per row, sorted with the row beside
    // it by a stable radix sort (no comparisons; equal keys keep table order).
    // A text in a typed column sorts as its number when it is one, else with
    // the empty cells.
    std::vector<std::pair<uint64_t, int>> keyed, spare;
    std::vector<int> emptyRows;
    keyed.reserve(rows.size());
    const bool descending = order == Qt::DescendingOrder;
    for (const int r : rows) {
        const QVariant v = source.value(r, column);
        double key = 0;
        bool ok = kind == CellKind::Presence || !isEmptyValue(v);
        if (ok) {
            switch (v.typeId()) {
            case QMetaType::QDate: key = double(v.toDate().toJulianDay()); break;
            case QMetaType::QDateTime: key = double(v.toDateTime().toMSecsSinceEpoch()); break;
            case QMetaType::Bool: key = v.toBool() ? 1 : 0; break;
            case QMetaType::Double: key = v.toDouble(); break;
            default: key = v.toDouble(&ok); break;
            }
        }
        if (!ok || std::isnan(key)) {
            emptyRows.push_back(r);
            continue;
        }
        // The bits of a double, made to order as unsigned numbers do.
        uint64_t bits;
        std::memcpy(&bits, &key, sizeof bits);
        bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
        keyed.emplace_back(descending ? ~bits : bits, r);
    }
    spare.resize(keyed.size());
    size_t counts[8][256] = {};
    for (const auto &k : keyed)
        for (int b = 0; b < 8; ++b)
            ++counts[b][(k.first >> (8 * b)) & 0xFF];
    for (int b = 0; b < 8; ++b) {
        // A byte that every key shares orders nothing.
        if (counts[b][(keyed.empty() ? 0 : keyed.front().first >> (8 * b)) & 0xFF] == keyed.size())
            continue;
        size_t at = 0;
        for (size_t &n : counts[b]) {
            const size_t here = n;
            n = at;
            at += here;
        }
        for (const auto &k : keyed)
            spare[counts[b][(k.first >> (8 * b)) & 0xFF]++] = k;
        keyed.swap(spare);
    }
    std::vector<int> ordered;
    ordered.reserve(rows.size());
    for (const auto &k : keyed)
        ordered.push_back(k.second);
    ordered.insert(ordered.end(), emptyRows.begin(), emptyRows.end());
    return ordered;
}

} // namespace data
