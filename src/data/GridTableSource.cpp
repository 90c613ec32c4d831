#include "GridTableSource.h"

#include "FlexGrid.h"
#include "Recordset.h"
#include "RecordsetModel.h"
#include <QHeaderView>

namespace data {

CellKind kindOfField(int fieldType)
{
    switch (db::FieldType(fieldType)) {
    case db::FieldType::Number:
    case db::FieldType::Integer: return CellKind::Number;
    case db::FieldType::Date: return CellKind::Date;
    case db::FieldType::DateTime: return CellKind::DateTime;
    case db::FieldType::Binary: return CellKind::Presence;
    case db::FieldType::Text: break;
    }
    return CellKind::Text;
}

GridTableSource::GridTableSource(const forms::FlexGrid &grid, Order order) : m_grid(grid), m_order(order)
{
    const QHeaderView *header = grid.horizontalHeader();
    // In the order the operator sees the columns.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        if (column < 1 || column >= grid.Cols() || header->isSectionHidden(column))
            continue;
        m_columns.append(column);
        // A column shown otherwise than as stored is its text.
        m_kinds.append(grid.recordsetModel()->hasColumnText(column)
                           ? CellKind::Text
                           : kindOfField(int(grid.recordsetModel()->fieldType(column))));
    }
}

QString GridTableSource::caption(int column) const
{
    return m_grid.textMatrix(0, m_columns[column]);
}

int GridTableSource::rowCount() const
{
    return m_order == Order::View ? m_grid.Rows() - 1 : m_grid.recordsetModel()->sourceCount();
}

int GridTableSource::record(int row) const
{
    if (m_order == Order::Records)
        return row >= 0 && row < m_grid.recordsetModel()->sourceCount() ? row : -1;
    return m_grid.recordsetModel()->recordAt(row);
}

QVariant GridTableSource::value(int row, int column) const
{
    const db::Recordset *rs = m_grid.dataSource();
    const int r = record(row);
    if (!rs || r < 0)
        return {};
    if (m_grid.recordsetModel()->hasColumnText(m_columns[column]))
        return m_grid.recordsetModel()->recordText(r, m_columns[column]);
    const QVariant v = rs->valueAt(r, m_columns[column] - 1);
    // A photo is held as its size only: whether there is one is what counts.
    if (m_kinds[column] == CellKind::Presence)
        return !v.isNull() && (v.typeId() == QMetaType::QByteArray ? !v.toByteArray().isEmpty() : v.toLongLong() > 0);
    return v;
}

bool GridTableSource::readColumn(int column, int first, int count, db::CellView *out) const
{
    const db::Recordset *rs = m_grid.dataSource();
    if (!rs || m_kinds[column] == CellKind::Presence || m_grid.recordsetModel()->hasColumnText(m_columns[column]))
        return false;
    if (m_order == Order::Records || !m_grid.hasRowMap()) {
        rs->readColumn(m_columns[column] - 1, first, count, out);
        return true;
    }
    // The grid's order: record by record.
    for (int i = 0; i < count; ++i)
        rs->readColumn(m_columns[column] - 1, record(first + i), 1, out + i);
    return true;
}

QString GridTableSource::text(int row, int column) const
{
    // The grid's text, that the find matches; a photo as there or not.
    if (m_kinds[column] == CellKind::Presence)
        return TableSource::text(row, column);
    return m_grid.recordsetModel()->recordText(record(row), m_columns[column]);
}

} // namespace data
