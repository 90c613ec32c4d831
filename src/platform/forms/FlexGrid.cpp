#include "FlexGrid.h"

#include "RecordsetModel.h"
#include "Twips.h"
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

namespace forms {

FlexGrid::FlexGrid(QWidget *parent) : QTableView(parent), m_model(new RecordsetModel(this))
{
    setModel(m_model);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    // Uniform fixed row heights: the view never measures a row, so a million
    // rows open and scroll as fast as ten.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setColWidth(0, 0);
}

FlexGrid::~FlexGrid() = default;

void FlexGrid::setDataSource(const db::Recordset *rs)
{
    // Keep the operator's place where it still exists after a reset; rows
    // followed one by one keep it by themselves.
    const QModelIndex current = currentIndex();
    const int scroll = verticalScrollBar()->value();
    const bool fixedHidden = horizontalHeader()->isSectionHidden(0);
    if (m_model->setRecordset(rs))
        return;
    horizontalHeader()->setSectionHidden(0, fixedHidden);
    if (current.isValid() && current.row() < m_model->rowCount() &&
        current.column() < m_model->columnCount())
        setCurrentIndex(m_model->index(current.row(), current.column()));
    verticalScrollBar()->setValue(scroll);
}

const db::Recordset *FlexGrid::dataSource() const
{
    return m_model->recordset();
}

void FlexGrid::setTextMatrix(int row, int col, const QString &text)
{
    if (row == 0)
        m_model->setCaption(col, text);
}

QString FlexGrid::textMatrix(int row, int col) const
{
    if (row == 0)
        return m_model->caption(col);
    return m_model->cellText(row - 1, col);
}

int FlexGrid::Rows() const
{
    return m_model->rowCount() + 1;
}

int FlexGrid::Cols() const
{
    return m_model->columnCount();
}

int FlexGrid::Row() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

void FlexGrid::setColWidth(int col, int twips)
{
    const int pixels = twipsToPixels(twips);
    // A section cannot be narrower than the header's minimum; width 0 hides it.
    horizontalHeader()->setSectionHidden(col, pixels <= 0);
    if (pixels > 0)
        setColumnWidth(col, pixels);
}

int FlexGrid::colWidth(int col) const
{
    return horizontalHeader()->isSectionHidden(col) ? 0 : pixelsToTwips(columnWidth(col));
}

void FlexGrid::setUserResizableColumns(bool on)
{
    horizontalHeader()->setSectionResizeMode(on ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void FlexGrid::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // A press past the last row leaves no current row.
    if (!indexAt(event->position().toPoint()).isValid())
        setCurrentIndex(QModelIndex());
    QTableView::mousePressEvent(event);
    emit mouseDown(event->button());
}

void FlexGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        emit gridClicked();
    }
}

} // namespace forms
