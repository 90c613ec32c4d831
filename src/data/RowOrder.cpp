#include "RowOrder.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace data {

QString foldForFind(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = QChar(u' ');
        else if (u == 0x1F || u == u'\n' || u == u'\r')
            c = QChar(u' '); // the index keeps these as separators
    }
    return folded.toCaseFolded();
}

namespace {

bool isPlainAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x80 || (c.unicode() >= 'A' && c.unicode() <= 'Z'))
            return false;
    return true;
}

} // namespace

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
    QString cell;
    for (int r = 0; r < rows; ++r) {
        m_starts.push_back(unsigned(m_text.size()));
        for (int c = 0; c < columns; ++c) {
            cell = source.text(r, c);
            // Digits and lower-case letters fold to themselves.
            if (isPlainAscii(cell)) {
                for (const QChar ch : cell)
                    m_text.push_back(ch.unicode() == 0x1F || ch.unicode() == '\n' || ch.unicode() == '\r'
                                         ? ' '
                                         : char(ch.unicode()));
            } else {
                const QByteArray utf8 = foldForFind(cell).toUtf8();
                m_text.append(utf8.constData(), size_t(utf8.size()));
            }
            m_text.push_back('\x1F');
        }
    }
    m_starts.push_back(unsigned(m_text.size()));
    m_built = true;
}

std::vector<int> RowFinder::match(const QString &needle, const std::vector<int> *within) const
{
    std::vector<int> found;
    const QByteArray key = foldForFind(needle).toUtf8();
    const int rows = rowCount();
    if (key.isEmpty()) {
        if (within)
            return *within;
        found.resize(size_t(std::max(rows, 0)));
        for (int r = 0; r < rows; ++r)
            found[size_t(r)] = r;
        return found;
    }
    const char *text = m_text.data();
    const size_t keySize = size_t(key.size());
    if (within) {
        for (const int r : *within) {
            if (r < 0 || r >= rows)
                continue;
            const char *begin = text + m_starts[size_t(r)];
            const size_t size = m_starts[size_t(r) + 1] - m_starts[size_t(r)];
            if (memmem(begin, size, key.constData(), keySize))
                found.push_back(r);
        }
        return found;
    }
    // One pass over all the text; a hit names its row, and the search goes on
    // at the next row.
    const char *end = text + m_text.size();
    const char *at = text;
    while (at < end) {
        const void *hit = memmem(at, size_t(end - at), key.constData(), keySize);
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
    std::vector<char> empty(size_t(count), 0);
    const CellKind kind = source.kind(column);
    if (kind == CellKind::Text) {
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
    // Numbers, dates, presence: one double per row. A text in a typed column
    // sorts as its number when it is one, else with the empty cells.
    std::vector<double> keys(size_t(count), 0.0);
    for (const int r : rows) {
        const QVariant v = source.value(r, column);
        double key = 0;
        bool ok = !isEmptyValue(v);
        if (ok) {
            switch (v.typeId()) {
            case QMetaType::QDate: key = double(v.toDate().toJulianDay()); break;
            case QMetaType::QDateTime: key = double(v.toDateTime().toMSecsSinceEpoch()); break;
            case QMetaType::Bool: key = v.toBool() ? 1 : 0; break;
            default: key = v.toDouble(&ok); break;
            }
        }
        if (kind == CellKind::Presence)
            ok = true;
        empty[size_t(r)] = !ok || std::isnan(key);
        keys[size_t(r)] = key;
    }
    return orderBy(std::move(rows), keys, empty, order, std::less<double>());
}

} // namespace data
