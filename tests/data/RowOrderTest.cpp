/*
 * Checks row sorting, number display and text search against slower or independent answers. Random
 * tables come from fixed seeds, so a failing run can be repeated exactly. The sort tests compare
 * data::sortRows with expectedOrder, a plain comparison sort over the same cells. The number test
 * takes std::to_chars as its reference, and the finder test compares an index that followed edits
 * with one built afresh from the edited table. Rows can serve its cells through two reading paths,
 * and the tests switch `typed` to show that the path does not change the answer.
 */
#include "HeldCells.h"
#include "RowEdit.h"
#include "RowOrder.h"
#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

using data::CellKind;

// Rows held as values. With `typed`, the source also reads whole columns as
// a recordset's rows do (a text in a number column, say, as Other); without,
// every cell goes through value(). The two must sort and find alike.
class Rows : public data::TableSource {
public:
    // Indexed by column, as the cells of a row are; value() does no range check, so a row must
    // have at least as many cells as there are kinds.
    std::vector<CellKind> kinds;
    std::vector<std::vector<QVariant>> rows;
    bool typed = true;

    int columnCount() const override { return int(kinds.size()); }
    QString caption(int c) const override { return QString::number(c); }
    CellKind kind(int c) const override { return kinds[size_t(c)]; }
    int rowCount() const override { return int(rows.size()); }
    QVariant value(int r, int c) const override { return rows[size_t(r)][size_t(c)]; }
    // Returning false leaves `out` untouched and refuses the whole-column read, so the caller has
    // to fetch the cells one at a time.
    bool readColumn(int c, int first, int count, db::CellView *out) const override
    {
        if (typed)
            m_cells.read(rows, kinds[size_t(c)], c, first, count, out);
        return typed;
    }

private:
    // A member and not a local of readColumn, so that anything it holds outlives the call that
    // filled `out`.
    HeldCells m_cells;
};

// The same name stands first and tenth, so equal keys turn up often and show whether table order
// is kept. The null string makes an empty cell that is still a valid QVariant, the line break and
// the emoji test text handling, and Latin names differ in case or width.
const QStringList Names{QStringLiteral("张伟"), QStringLiteral("王芳"), QStringLiteral("李娜"), QStringLiteral("赵敏"),
                        QStringLiteral("阿强"), QStringLiteral("陈静"), QStringLiteral("Zhang Wei"),
                        QStringLiteral("ZHANG wei"), QStringLiteral("ｚｈａｎｇ１２"), QStringLiteral("张伟"),
                        QString(), QStringLiteral("行一\n行二"), QStringLiteral("😀笑")};

// One draw decides both whether the cell is empty (0, a tenth of them) and, for numbers, which
// form it takes. A given seed therefore yields the same table as long as the draws keep their
// order.
QVariant randomCell(CellKind kind, std::mt19937 &random)
{
    const int pick = int(random() % 10);
    if (pick == 0)
        return {};
    switch (kind) {
    case CellKind::Text: return Names[int(random() % Names.size())];
    case CellKind::Number:
        // Zero has already returned, so pick is 1 to 9: the five special forms get a tenth of the
        // cells each, and plain cents get the remaining four tenths.
        switch (pick) {
        case 1: return QStringLiteral("12"); // a text where a number belongs: sorts as 12
        case 2: return QStringLiteral("abc"); // and one that is none: with the empty
        case 3: return QVariant::fromValue(qlonglong(int(random() % 2001) - 1000));
        // The two zeros compare equal though their bits differ, so rows holding them must stay in
        // table order; a sort key made from the raw bits would split them.
        case 4: return (random() % 2) ? 0.0 : -0.0;
        // Spreads from -3e8 to about 3.1e8 with long fractions, so keys differ in their low bits
        // too.
        case 5: return double(random()) / 7.0 - 3e8;
        default: return (int(random() % 2000001) - 1000000) / 100.0; // cents
        }
    // Starts before 1970 and reaches 2036, so day counts on both sides of the Unix epoch occur.
    case CellKind::Date: return QDate(1900, 1, 1).addDays(int(random() % 50000));
    case CellKind::DateTime:
        return QDateTime(QDate(1990, 1, 1).addDays(int(random() % 12000)),
                         QTime::fromMSecsSinceStartOfDay(int(random() % 86400) * 1000));
    case CellKind::Presence: return bool(random() % 2);
    }
    return {};
}

Rows randomRows(int count, std::mt19937 &random)
{
    Rows t;
    t.kinds = {CellKind::Text, CellKind::Number, CellKind::Date, CellKind::DateTime};
    for (int r = 0; r < count; ++r) {
        std::vector<QVariant> row;
        for (const CellKind k : t.kinds)
            row.push_back(randomCell(k, random));
        t.rows.push_back(row);
    }
    return t;
}

// The order the rules give, by comparisons: numbers and dates by value,
// text by the Chinese collation, empty (and unreadable) cells last in table
// order, equal keys in table order.
std::vector<int> expectedOrder(const Rows &t, std::vector<int> rows, int column, Qt::SortOrder order)
{
    // Numeric mode compares runs of digits by value, which puts 员工9 before 员工10; a plain collation
    // would put the 1 first.
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setNumericMode(true);
    const CellKind kind = t.kinds[size_t(column)];
    const auto number = [&](const QVariant &v, bool &ok) {
        ok = !v.isNull() && !(v.typeId() == QMetaType::QString && v.toString().isEmpty());
        if (!ok)
            return 0.0;
        if (v.typeId() == QMetaType::QDate)
            return double(v.toDate().toJulianDay());
        // Seconds counted from the local date and time, so the order is that of the clock as read,
        // not of UTC. Midnight on 1990-01-01, Julian day 2447893, becomes 211497955200, well
        // within what a double holds exactly.
        if (v.typeId() == QMetaType::QDateTime)
            return double(v.toDateTime().date().toJulianDay()) * 86400 + v.toDateTime().time().msecsSinceStartOfDay() / 1000.0;
        return v.toDouble(&ok);
    };
    // Must agree with what the comparator below can compare: a row let through here needs a usable
    // key, since the comparator does not look at `ok`.
    const auto empty = [&](int r) {
        const QVariant &v = t.rows[size_t(r)][size_t(column)];
        if (kind == CellKind::Text)
            return v.isNull() || v.toString().isEmpty();
        bool ok;
        number(v, ok);
        return !ok;
    };
    // Empties move behind `last` before the sort and are left out of it, so they end up last in
    // descending order as well. Rows 0 1 2 3 with 1 empty become 0 2 3 1.
    const auto last = std::stable_partition(rows.begin(), rows.end(), [&](int r) { return !empty(r); });
    // Descending swaps the operands and does not reverse the result, because reversing would also
    // turn equal keys round. Keys 5, 7, 5 in rows 0, 1, 2 must give 1 0 2; an ascending sort read
    // backwards gives 1 2 0.
    std::stable_sort(rows.begin(), last, [&](int a, int b) {
        if (order == Qt::DescendingOrder)
            std::swap(a, b);
        const QVariant &x = t.rows[size_t(a)][size_t(column)], &y = t.rows[size_t(b)][size_t(column)];
        if (kind == CellKind::Text)
            return collator.compare(x.toString(), y.toString()) < 0;
        bool ok;
        return number(x, ok) < number(y, ok);
    });
    return rows;
}

// Runs 32 comparisons: two ways of reading, four columns, two directions, and the full table or a
// part of it. The trace text names the combination that failed.
TEST(SortRows, EveryKindOrdersAsItsRulesSayReadWholeOrCellByCell)
{
    std::mt19937 random(24);
    Rows t = randomRows(700, random);
    std::vector<int> all(t.rows.size());
    std::iota(all.begin(), all.end(), 0);
    std::vector<int> some; // what a find might leave, in its order
    // Takes 234 of the 700 rows. The sort must return these row numbers and no others, which
    // catches code that assumes it was handed the whole table.
    for (int r = 0; r < int(t.rows.size()); r += 3)
        some.push_back(r);
    for (const bool typed : {true, false}) {
        t.typed = typed;
        for (int column = 0; column < t.columnCount(); ++column)
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
                for (const std::vector<int> *rows : {&all, &some})
                    EXPECT_EQ(data::sortRows(t, *rows, column, order), expectedOrder(t, *rows, column, order))
                        << "column " << column << (order == Qt::AscendingOrder ? " up" : " down")
                        << (typed ? " typed" : " by value") << (rows == &all ? " all" : " some");
    }
}

TEST(SortRows, WideKeysAndEqualKeysKeepTheirOrder)
{
    // Keys over the whole range of doubles (no bit is shared), and a column
    // where every row is alike: table order stands.
    Rows t;
    t.kinds = {CellKind::Number, CellKind::Number};
    std::mt19937_64 random(7);
    for (int r = 0; r < 3000; ++r) {
        double wide;
        // Random bits copied into a double reach extreme exponents and both signs, which
        // arithmetic on small integers would not.
        const uint64_t bits = random();
        std::memcpy(&wide, &bits, sizeof wide);
        // NaN is false in each comparison with `<` and so has no place in an order; it is stored
        // as an empty cell instead.
        t.rows.push_back({std::isnan(wide) ? QVariant() : QVariant(wide), 5.0});
    }
    std::vector<int> all(t.rows.size());
    std::iota(all.begin(), all.end(), 0);
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        EXPECT_EQ(data::sortRows(t, all, 0, order), expectedOrder(t, all, 0, order));
        // With one shared key, both directions must return the input unchanged.
        EXPECT_EQ(data::sortRows(t, all, 1, order), all);
    }
}

TEST(ShownNumber, IsWhatPercentFifteenGWrites)
{
    // Chosen around the edges of 15 significant digits: 0.1 + 0.2 must show as 0.3, 1e12 is
    // written out in full, 1e15 turns to exponent form, and -0.0 keeps its sign.
    std::vector<double> values{0.0, -0.0, 0.01, -0.01, 0.1, 0.5, 1, -1, 3000.25, 12.3, 99.99, 100.1, 1e11 + 0.01,
                               999999999999.99, 1e12, 1e15, 123456789012345.67, 0.1 + 0.2, 1.005, 5e-324, -3265,
                               1e-5, 2.5e-3, 4503599627370496.5, -7.07, 1e300};
    std::mt19937_64 random(12);
    for (int i = 0; i < 20000; ++i) {
        // Cents up to about 1e12 either way. The remainder is made signed before the subtraction,
        // as an unsigned result below zero would wrap to a huge number.
        values.push_back(double(int64_t(random() % 200000000000000ULL) - 100000000000000LL) / 100.0);
        values.push_back(double(int64_t(random() % 2000000) - 1000000) / 100.0);
        values.push_back(double(random() % 100000) / 1000.0);
    }
    for (const double v : values) {
        char digits[32];
        // std::to_chars writes no terminating zero, so the string is built from the start of the
        // buffer up to the returned end.
        const std::string expected(digits, std::to_chars(digits, digits + sizeof digits, v, std::chars_format::general, 15).ptr);
        std::string shown;
        data::appendShownNumber(shown, v);
        // Stops at the first mismatch, since one wrong rule could otherwise report thousands of
        // the 60026 values.
        ASSERT_EQ(shown, expected) << v;
    }
}

// Covers both text and number cells: "-" and "2.5" can occur in shown amounts, and the needle with
// a blank stands against a name that has a line break in that place.
const QStringList Needles{QStringLiteral("张"), QStringLiteral("zhang"), QStringLiteral("ＺＨＡＮＧ"), QStringLiteral("1"),
                          QStringLiteral("-"), QStringLiteral("2.5"), QStringLiteral("行一 行二"), QStringLiteral("😀"),
                          QStringLiteral("19"), QStringLiteral("王芳")};

// One list of rows for each needle, in needle order, so comparing two results checks which rows
// were found and also the order they came in.
std::vector<std::vector<int>> matches(const data::RowFinder &finder)
{
    std::vector<std::vector<int>> all;
    for (const QString &needle : Needles)
        all.push_back(finder.match(needle));
    return all;
}

// Forty rounds share one generator, so each works on a different table and a different run of
// edits.
TEST(RowFinder, FollowingEditsFindsWhatAFreshIndexFinds)
{
    std::mt19937 random(28);
    for (int round = 0; round < 40; ++round) {
        Rows t = randomRows(200, random);
        t.kinds = {CellKind::Text, CellKind::Number, CellKind::Text};
        // Rows arrive four cells wide and are cut to three. The third cell keeps its date under a
        // column now called Text, so the index also meets a value whose type is not that of its
        // column.
        for (auto &row : t.rows)
            row.resize(3, Names[int(random() % Names.size())]);
        data::RowFinder followed;
        // Must come before the edits: follow() starts from this state and is told just what
        // changed since.
        followed.build(t);
        // A few edits as a recordset reports them: rows removed, inserted,
        // changed in place (a changed row may come to match or stop matching).
        std::vector<db::RowEdit> edits;
        for (int e = 0, n = 1 + int(random() % 4); e < n; ++e) {
            // Read anew for each edit, because positions in an edit count rows as the earlier
            // edits left them.
            const int size = int(t.rows.size());
            const auto kind = db::RowEdit::Kind(random() % 3);
            // An insertion may also go after the last row, hence one more place. Four edits remove
            // at most 12 of the 200 rows, so the divisor cannot reach zero.
            const int first = int(random() % (size + (kind == db::RowEdit::Inserted ? 1 : 0)));
            const int count = 1 + int(random() % 3);
            if (kind == db::RowEdit::Removed) {
                // Cuts the run at the end of the table: 3 rows from row 198 of 200 become 2, and
                // the edit reports that smaller number.
                const int removed = std::min(count, size - first);
                t.rows.erase(t.rows.begin() + first, t.rows.begin() + first + removed);
                edits.push_back({kind, first, removed});
            } else if (kind == db::RowEdit::Inserted) {
                for (int i = 0; i < count; ++i)
                    t.rows.insert(t.rows.begin() + first,
                                  {Names[int(random() % Names.size())], randomCell(CellKind::Number, random),
                                   Names[int(random() % Names.size())]});
                edits.push_back({kind, first, count});
            } else {
                const int changed = std::min(count, size - first);
                // The new third cell holds 张 and the round number, so a changed row surely matches
                // 张, and in round 19 also "19".
                for (int i = first; i < first + changed; ++i)
                    t.rows[size_t(i)] = {Names[int(random() % Names.size())], randomCell(CellKind::Number, random),
                                         QStringLiteral("张%1").arg(round)};
                edits.push_back({kind, first, changed});
            }
        }
        // Gets the table after the last edit together with the edits in the order they were made.
        followed.follow(t, edits);
        data::RowFinder fresh;
        fresh.build(t);
        ASSERT_EQ(followed.rowCount(), int(t.rows.size()));
        EXPECT_EQ(matches(followed), matches(fresh)) << "round " << round;
        // Read cell by cell, the index is the same.
        t.typed = false;
        data::RowFinder byValue;
        byValue.build(t);
        EXPECT_EQ(matches(byValue), matches(fresh)) << "round " << round;
    }
}

TEST(RowFinder, ALargeTableReadInPartsFindsEveryRow)
{
    // Past the size where the index is read in parts side by side.
    Rows t;
    t.kinds = {CellKind::Text, CellKind::Number};
    // Amounts rise by 0.25, so each is held exactly and occurs once: row 57501 has 14375.25.
    for (int r = 0; r < 70000; ++r)
        t.rows.push_back({QStringLiteral("员工%1").arg(r), r * 0.25});
    data::RowFinder finder;
    finder.build(t);
    ASSERT_EQ(finder.rowCount(), 70000);
    // Row numbers have at most five digits, so a five-digit needle cannot also match the start of
    // a longer one.
    EXPECT_EQ(finder.match(QStringLiteral("员工69999")), std::vector<int>{69999});
    EXPECT_EQ(finder.match(QStringLiteral("员工17500")), std::vector<int>{17500});
    EXPECT_EQ(finder.match(QStringLiteral("14375.25")), std::vector<int>{57501}); // the last part
    // A character found in each name must return the full table, so a part that was dropped or
    // counted twice changes the size.
    EXPECT_EQ(finder.match(QStringLiteral("工")).size(), size_t(70000));
}

} // namespace
