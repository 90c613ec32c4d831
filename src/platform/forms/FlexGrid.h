#pragma once

#include <QString>
#include <QTableView>

namespace db { class Recordset; }

namespace forms {

class RecordsetModel;

// The grid of every record window, bound to a recordset. Grid row 0 is the
// header row and data row n (from 1) is record n; grid column 0 is the fixed
// row-header column, hidden by giving it the width 0, and columns 1..N are the
// recordset's fields. Rows are read only when shown; binding again after a
// requery that changed a few rows passes on just those rows.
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

    // Row 0 of column `col` (1..N) is its header caption; other rows are read only.
    void setTextMatrix(int row, int col, const QString &text);
    QString textMatrix(int row, int col) const;
    void setHeaderCaption(int col, const QString &text) { setTextMatrix(0, col, text); }

    // Grid rows including the header row, grid columns including column 0.
    int Rows() const;
    int Cols() const;
    // The current grid row: 1 for the first data row, 0 when none.
    int Row() const;

    void setColWidth(int col, int twips);
    int colWidth(int col) const; // twips
    void setUserResizableColumns(bool on);

signals:
    // A left click anywhere on the grid (the window then reads Row()).
    void gridClicked();
    // Any mouse button pressed over the grid.
    void mouseDown(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    RecordsetModel *m_model;
    bool m_pressed = false;
};

} // namespace forms
