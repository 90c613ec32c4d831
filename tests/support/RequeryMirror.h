#pragma once

#include "Recordset.h"
#include "RowEdit.h"
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// What a requery property test compares: the rows of a recordset as text, and
// the view that followed the recordset's edits.
namespace testsupport {

// With each value's type: 100 read as a whole number is not 100 read as a real.
inline QString rowText(const db::Recordset &rs, int row)
{
    QStringList cells;
    for (int c = 0; c < rs.fieldCount(); ++c) {
        const QVariant v = rs.valueAt(row, c);
        cells << (v.isNull() ? QStringLiteral("<null>")
                             : QString::fromLatin1(v.typeName()) + QLatin1Char(':') + v.toString());
    }
    return cells.join(QLatin1Char('|'));
}

inline std::vector<QString> rowsOf(const db::Recordset &rs)
{
    std::vector<QString> rows;
    for (int r = 0; r < rs.recordCount(); ++r)
        rows.push_back(rowText(rs, r));
    return rows;
}

// What a view that applied the edits shows: rows it did not hear about keep
// what they showed before, so they must still be right where they moved.
struct Mirror {
    std::vector<std::optional<QString>> rows; // none: told to read again

    void reset(const db::Recordset &rs)
    {
        rows.clear();
        for (const QString &r : rowsOf(rs))
            rows.emplace_back(r);
    }
    void apply(const std::vector<db::RowEdit> &edits)
    {
        for (const db::RowEdit &e : edits) {
            ASSERT_GE(e.first, 0);
            ASSERT_GT(e.count, 0);
            switch (e.kind) {
            case db::RowEdit::Removed:
                ASSERT_LE(size_t(e.first + e.count), rows.size());
                rows.erase(rows.begin() + e.first, rows.begin() + e.first + e.count);
                break;
            case db::RowEdit::Inserted:
                ASSERT_LE(size_t(e.first), rows.size());
                rows.insert(rows.begin() + e.first, size_t(e.count), std::nullopt);
                break;
            case db::RowEdit::Changed:
                ASSERT_LE(size_t(e.first + e.count), rows.size());
                for (int i = e.first; i < e.first + e.count; ++i)
                    rows[size_t(i)].reset();
                break;
            }
        }
    }
};

// The recordset after a requery against `fresh`, a new read of its table:
// the same rows in the same order, on the first row, and a view that applied
// the requery's edits shows every row right. Returns whether the requery
// went by edits (rather than a whole read); the mirror then shows `rs`.
inline bool expectLikeFreshRead(db::Recordset &rs, const db::Recordset &fresh, quint64 before, Mirror &mirror)
{
    const std::vector<QString> expected = rowsOf(fresh);
    EXPECT_EQ(rowsOf(rs), expected);
    EXPECT_EQ(rs.absolutePosition(), expected.empty() ? 0 : 1);
    EXPECT_EQ(rs.bof(), expected.empty());
    const auto edits = rs.editsSince(before);
    if (edits)
        mirror.apply(*edits);
    else
        mirror.reset(rs);
    EXPECT_EQ(mirror.rows.size(), expected.size());
    for (size_t i = 0; i < expected.size() && i < mirror.rows.size(); ++i) {
        if (mirror.rows[i]) {
            EXPECT_EQ(*mirror.rows[i], expected[i]) << "view row " << i << " was not told it changed";
        }
    }
    mirror.reset(rs);
    return edits.has_value();
}

} // namespace testsupport
