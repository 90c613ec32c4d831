#pragma once

#include "RowEdit.h"

#include <QRect>
#include <QString>
#include <QTableView>
#include <functional>
#include <vector>

namespace db { class Recordset; }

namespace forms {

class RecordsetModel;

// The grid of every record window, bound to a recordset. Grid row 0 is the
// header row and data row n (from 1) is record n; grid column 0 is the fixed
// row-header column, hidden by giving it the width 0, and columns 1..N are the
// recordset's fields. The Qt view holds only the rows on screen (and a few
// more); the vertical scroll bar moves that window over the records, so a
// million rows cost what a screenful does. Binding again after a requery
// that changed a few rows keeps the operator's place on the same record.
class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);
    ~FlexGrid() override;

    // Binds the grid to `rs` again (nullptr unbinds). The grid keeps the
    // pointer: the recordset's owner rebinds after a requery and unbinds
    // before destroying it. After a requery of a few rows the grid keeps its
    // scroll position and current cell and repaints only those rows.
    void setDataSource(const db::Recordset *rs);
    const db::Recordset *dataSource() const;
    // Waits for the rows still read in the background and binds them all:
    // a row past those read so far, and what needs every row (a find, a
    // sort, an export).
    void readAll();

    // The view's order over the records, for a find and a sort: grid row n
    // shows record map[n - 1] + 1 (map of 0-based records). Binding a
    // recordset drops it (dataSourceBound then lets its maker build it
    // again). The current cell stays on its record where the map keeps it.
    void setRowMap(std::vector<int> map);
    void clearRowMap();
    bool hasRowMap() const;
    // The record (1 = the recordset's first row) that grid row `row` shows,
    // 0 when none; the grid row that shows a record, 0 when none.
    int recordOf(int row) const;
    int rowOf(int record) const;
    // Makes data row `row` current and on screen and tells it as a click.
    // This, showRow and Ctrl+End wait for rows still being read.
    void activateRow(int row);
    const RecordsetModel *recordsetModel() const { return m_model; }
    // A column shown otherwise than as stored, and rows marked in the
    // warning colours (RecordsetModel::setColumnText, setMarked).
    void setColumnText(int col, std::function<QString(int record)> text);
    void setMarked(std::function<bool(int record)> marked);
    void markedChanged();

    // Row 0 of column `col` (1..N) is its header caption; other rows are read only.
    void setTextMatrix(int row, int col, const QString &text);
    QString textMatrix(int row, int col) const;
    void setHeaderCaption(int col, const QString &text) { setTextMatrix(0, col, text); }

    // Grid rows including the header row, grid columns including column 0.
    int Rows() const;
    int Cols() const;
    // The current grid row: 1 for the first data row, 0 when none.
    int Row() const;
    // The first data row on screen (1 for the first record, 0 when none), and
    // scrolling to put `row` there as far as the rows below allow.
    int TopRow() const;
    void setTopRow(int row);
    // Scrolls the least so that data row `row` is wholly on screen.
    void showRow(int row);
    // Where a cell of a data row is in the viewport; empty when off screen.
    QRect cellRect(int row, int col) const;

    void setColWidth(int col, int twips);
    int colWidth(int col) const; // twips
    void setUserResizableColumns(bool on);

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

signals:
    // A left click anywhere on the grid (the window then reads Row()).
    void gridClicked();
    // Any mouse button pressed over the grid.
    void mouseDown(Qt::MouseButton button);
    // setDataSource has bound the grid again (the row map is gone).
    void dataSourceBound();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    int rowsOnScreen() const; // wholly shown, at least 1
    int windowCapacity() const;
    int lastTop() const;
    // Moves the window to start at `top` (clamped), the scroll bar with it.
    // Takes in the edits of a requery of the bound recordset, repainting only
    // what they reached; false when they cannot be followed.
    bool followEdits(const db::Recordset *rs, std::vector<db::RowEdit> *edits);
    // Runs a change of the window's rows that the model repaints itself, and
    // repaints the band of rows it added or removed at the window's end.
    template <class Change> bool withRowsRepainted(Change change);
    void showWindow(int top);
    void showRecord(int record, ScrollHint hint);
    void syncScrollBar();
    // Puts Qt's current cell and selection on the current record, or clears
    // them while it is outside the window.
    void syncCurrent();

    RecordsetModel *m_model;
    int m_current = -1; // current record, -1 when none
    int m_currentColumn = 1;
    bool m_syncing = false;
    bool m_inGeometry = false;
    bool m_rebinding = false; // the model is being rebound or given a row map
    bool m_pressed = false;
};

} // namespace forms
