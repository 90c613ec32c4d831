#pragma once

#include "TableSource.h"
#include <QVector>

namespace forms { class FlexGrid; }

namespace data {

// A FlexGrid's rows as a table source: its text is the grid's (the photo
// column's 有/无), its values typed. Its shown columns (column 0 and
// hidden ones left out) under the grid's captions, its rows in the grid's
// order (those a find leaves, as a sort orders them), values read from the
// recordset the grid is bound to. The grid must outlive it and keep its
// binding while it is read.
class GridTableSource : public TableSource {
public:
    // View: the rows as the grid shows them. Records: every record of the
    // recordset in its order, whatever the grid leaves out (for the find and
    // the sort, which build the grid's order from them).
    enum class Order { View, Records };
    explicit GridTableSource(const forms::FlexGrid &grid, Order order = Order::View);

    int columnCount() const override { return int(m_columns.size()); }
    QString caption(int column) const override;
    CellKind kind(int column) const override { return m_kinds[column]; }
    int rowCount() const override;
    QVariant value(int row, int column) const override;
    QString text(int row, int column) const override;
    // Every column but the photo's.
    bool readColumn(int column, int first, int count, db::CellView *out) const override;

    // The grid column (1..N) that source column `column` is.
    int gridColumn(int column) const { return m_columns[column]; }

private:
    int record(int row) const;

    const forms::FlexGrid &m_grid;
    Order m_order;
    QVector<int> m_columns;
    QVector<CellKind> m_kinds;
};

// The kind of a column of the given field type.
CellKind kindOfField(int fieldType);

} // namespace data
