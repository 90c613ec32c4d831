#pragma once

#include "TableSource.h"
#include <Qt>
#include <string>
#include <vector>

namespace data {

// A text as the find compares it: letter case and full-width forms folded
// (Ｚ and z, １ and 1, the ideographic space and a blank).
QString foldForFind(const QString &text);

// The rows of a source whose shown text (TableSource::text, any column)
// contains what the operator typed. build() reads every cell once; each
// match() then searches the folded text alone, so a keystroke over a
// million rows costs one pass over memory, not a million cell reads.
class RowFinder {
public:
    void build(const TableSource &source);
    void clear();
    bool isBuilt() const { return m_built; }
    int rowCount() const { return int(m_starts.size()) - 1; }

    // The 0-based rows that contain `needle`, ascending. An empty needle
    // matches every row. When `within` is given (the rows a shorter needle
    // that this one contains left), only those are searched.
    std::vector<int> match(const QString &needle, const std::vector<int> *within = nullptr) const;

private:
    std::string m_text;              // folded UTF-8, cells split by 0x1F
    std::vector<unsigned> m_starts;  // where each row begins; one past the end last
    bool m_built = false;
};

// The rows `rows` (0-based source rows) ordered by column `column`: numbers
// as numbers, dates as dates, text in the order of Chinese (pinyin), by
// QCollator; Null and empty last in either direction; rows with equal keys
// keep their order.
std::vector<int> sortRows(const TableSource &source, std::vector<int> rows, int column, Qt::SortOrder order);

} // namespace data
