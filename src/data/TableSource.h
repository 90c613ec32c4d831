#pragma once

#include "Value.h"
#include <QString>
#include <QVariant>

// Find, sort, export and print, for any window with a table on screen.
//
// The pieces and how a window uses them:
//   TableSource   what the exporters and the printer read: captions, a row
//                 count and a typed value per cell, in the order to write.
//                 A window with a table of its own (not a recordset grid)
//                 implements it over the rows it already holds.
//   TableExport   writeXlsx / writeCsv (TableExport.h): a source to a file,
//                 written under a temporary name beside it and renamed when
//                 whole; throws ExportError with the reason in Chinese.
//   TablePrinter  the paged table on a printer or a PDF (TablePrinter.h).
//   RowOrder      the rows a find leaves and a header click orders, as a
//                 map from view position to row (RowOrder.h).
//   GridTools     all of the above attached to a FlexGrid (GridTools.h):
//                 Ctrl+F find bar, header-click sort, Ctrl+E export,
//                 Ctrl+P print, the grid's context menu. Every record
//                 window has one through recordwindow::wire; another window
//                 attaches one with `new GridTools(grid, window)`.
// Every piece reads the rows the window holds; none reads a table again.
namespace data {

// What a column holds, for typed cells and for sorting.
enum class CellKind {
    Text,     // QString
    Number,   // double or qlonglong
    Date,     // QDate
    DateTime, // QDateTime
    Presence, // bool: something is there or not (a photo), written 有/无
};

// value(), text() and readColumn() may be called from several threads at
// once while the rows stand still (the find's index of a large table is
// read so).
class TableSource {
public:
    virtual ~TableSource() = default;

    virtual int columnCount() const = 0;
    virtual QString caption(int column) const = 0;
    virtual CellKind kind(int column) const = 0;
    virtual int rowCount() const = 0;
    // The typed value of a cell (0-based row and column), Null as an invalid
    // QVariant. A value of another type than its column's kind (a text in a
    // number column) is written as it is.
    virtual QVariant value(int row, int column) const = 0;
    // The text of a cell as a page or a find shows it: numbers as the grid
    // shows them, dates yyyy-mm-dd, presence 有/无, Null empty.
    virtual QString text(int row, int column) const { return plainText(value(row, column), kind(column)); }
    // Rows [first, first + count) of a column as the rows are held, without a
    // QVariant per cell, for the passes over a whole column (the find's
    // index, a sort); a cell of kind Other is read with value(). False when
    // the source has no such read: then every cell is read with value().
    virtual bool readColumn(int column, int first, int count, db::CellView *out) const
    {
        Q_UNUSED(column) Q_UNUSED(first) Q_UNUSED(count) Q_UNUSED(out)
        return false;
    }

    static QString plainText(const QVariant &value, CellKind kind);
};

} // namespace data
