#pragma once

#include "TableSource.h"
#include <Qt>
#include <string>
#include <vector>

namespace db { struct RowEdit; }

namespace data {

// A text as the find compares it: letter case and full-width forms folded
// (Ｚ and z, １ and 1, the ideographic space and a blank).
QString foldForFind(const QString &text);

// A number as the grid shows it (%.15g), appended to `out`.
void appendShownNumber(std::string &out, double v);

// The rows of a source whose shown text (TableSource::text, any column)
// contains what the operator typed. build() reads every cell once; each
// match() then searches the folded text alone, so a keystroke over a
// million rows costs one pass over memory, not a million cell reads.
class RowFinder {
public:
    void build(const TableSource &source);
    // After `edits` to the source's rows (as a recordset reports them), only
    // the rows inserted or changed are read again.
    void follow(const TableSource &source, const std::vector<db::RowEdit> &edits);
    void clear();
    bool isBuilt() const { return m_built; }
    int rowCount() const { return int(m_starts.size()) - 1; }

    // The 0-based rows that contain `needle`, ascending. An empty needle
    // matches every row. When `within` is given (the rows a shorter needle
    // that this one contains left), only those are searched.
    std::vector<int> match(const QString &needle, const std::vector<int> *within = nullptr) const;

private:
    void appendRows(const TableSource &source, int first, int count);
    bool appendCell(const db::CellView *cell, const TableSource &source, int row, int column, CellKind kind);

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
