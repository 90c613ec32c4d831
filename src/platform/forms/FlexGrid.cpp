#include "FlexGrid.h"

#include "DbError.h"
#include "RecordsetModel.h"
#include "Recordset.h"
#include "Twips.h"
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <optional>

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

namespace {

// Where the current record goes when rows are inserted or removed before or
// on it, as a Qt view moves its current index: a removed current row passes
// to the row after it, else to the one before.
int followCurrent(int current, const std::vector<db::RowEdit> &edits, int total)
{
    int rows = total;
    for (const db::RowEdit &e : edits)
        rows += e.kind == db::RowEdit::Removed ? e.count : e.kind == db::RowEdit::Inserted ? -e.count : 0;
    for (const db::RowEdit &e : edits) {
        if (current < 0)
            return current;
        const int last = e.first + e.count - 1;
        if (e.kind == db::RowEdit::Inserted) {
            if (current >= e.first)
                current += e.count;
            rows += e.count;
        } else if (e.kind == db::RowEdit::Removed) {
            if (current > last)
                current -= e.count;
            else if (current >= e.first)
                current = last + 1 < rows ? e.first : e.first - 1;
            rows -= e.count;
        }
    }
    return current;
}

} // namespace

void FlexGrid::setDataSource(const db::Recordset *rs)
{
    const bool fixedHidden = horizontalHeader()->isSectionHidden(0);
    std::vector<db::RowEdit> edits;
    const bool mapped = m_model->hasRowMap();
    const int currentRecord = m_model->recordAt(m_current);
    {
        const QScopedValueRollback syncing(m_syncing, true);
        const QScopedValueRollback rebinding(m_rebinding, true);
        if (mapped && m_model->setRecordset(rs, &edits)) {
            // The same rows: the map stands, and the place with it.
        } else if (mapped) {
            // The map went with the rows it named; the place is kept by record.
            horizontalHeader()->setSectionHidden(0, fixedHidden);
            m_current = currentRecord < m_model->recordCount() ? currentRecord : -1;
        } else if (followEdits(rs, &edits)) {
            m_current = followCurrent(m_current, edits, m_model->recordCount());
        } else {
            // A reset keeps the operator's place where it still exists.
            m_model->setRecordset(rs, &edits);
            horizontalHeader()->setSectionHidden(0, fixedHidden);
            if (m_current >= m_model->recordCount())
                m_current = -1;
        }
    }
    showWindow(m_model->top());
    emit dataSourceBound();
}

template <class Change> bool FlexGrid::withRowsRepainted(Change change)
{
    const int before = m_model->rowCount();
    {
        // The model repaints the rows whose records changed. Told of a
        // changed count of rows, Qt would lay the whole view out again and
        // repaint it, frame and scroll bars included.
        const QSignalBlocker quiet(verticalHeader());
        if (!change())
            return false;
    }
    // Rows that came or went at the end of the window: their band.
    if (const int after = m_model->rowCount(); after != before) {
        const int first = std::min(before, after);
        const int y = first == 0 ? 0 : rowViewportPosition(first - 1) + rowHeight(first - 1);
        viewport()->update(0, y, viewport()->width(), viewport()->height() - y);
    }
    return true;
}

bool FlexGrid::followEdits(const db::Recordset *rs, std::vector<db::RowEdit> *edits)
{
    return withRowsRepainted([&] { return m_model->followEdits(rs, edits); });
}

void FlexGrid::setRowMap(std::vector<int> map)
{
    const int record = m_model->recordAt(m_current);
    {
        const QScopedValueRollback syncing(m_syncing, true);
        const QScopedValueRollback rebinding(m_rebinding, true);
        m_model->setRowMap(std::move(map));
    }
    m_current = m_model->positionOf(record);
    showWindow(m_model->top());
    if (m_current >= 0)
        showRecord(m_current, EnsureVisible);
}

void FlexGrid::clearRowMap()
{
    if (!m_model->hasRowMap())
        return;
    const int record = m_model->recordAt(m_current);
    {
        const QScopedValueRollback syncing(m_syncing, true);
        const QScopedValueRollback rebinding(m_rebinding, true);
        m_model->clearRowMap();
    }
    m_current = record;
    showWindow(m_model->top());
    if (m_current >= 0)
        showRecord(m_current, EnsureVisible);
}

bool FlexGrid::hasRowMap() const
{
    return m_model->hasRowMap();
}

int FlexGrid::recordOf(int row) const
{
    return m_model->recordAt(row - 1) + 1;
}

int FlexGrid::rowOf(int record) const
{
    return m_model->positionOf(record - 1) + 1;
}

void FlexGrid::readAll()
{
    const db::Recordset *rs = m_model->recordset();
    if (!rs || !rs->reading())
        return;
    try {
        rs->recordCount();
    } catch (const db::DbError &) {
        // The window tells the failure when the read reports it.
    }
    setDataSource(rs);
}

void FlexGrid::activateRow(int row)
{
    if (row > m_model->recordCount())
        readAll();
    if (row < 1 || row > m_model->recordCount())
        return;
    m_current = row - 1;
    showRecord(m_current, EnsureVisible);
    syncCurrent();
    emit gridClicked();
}

const db::Recordset *FlexGrid::dataSource() const
{
    return m_model->recordset();
}

int FlexGrid::rowsOnScreen() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()));
}

int FlexGrid::windowCapacity() const
{
    // The rows on screen, one cut off at the bottom, and one to move into.
    return std::max(16, rowsOnScreen() + 2);
}

int FlexGrid::lastTop() const
{
    return std::max(0, m_model->recordCount() - rowsOnScreen());
}

void FlexGrid::showWindow(int top)
{
    {
        const QScopedValueRollback syncing(m_syncing, true);
        withRowsRepainted([&] {
            m_model->setWindow(std::clamp(top, 0, lastTop()), windowCapacity());
            return true;
        });
    }
    syncScrollBar();
    syncCurrent();
}

void FlexGrid::syncScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const QSignalBlocker blocked(bar);
    bar->setRange(0, lastTop());
    bar->setPageStep(rowsOnScreen());
    bar->setSingleStep(1);
    bar->setValue(m_model->top());
    // The rows of the window are always drawn from the top of the viewport.
    if (verticalHeader()->offset() != 0)
        verticalHeader()->setOffset(0);
}

void FlexGrid::syncCurrent()
{
    QItemSelectionModel *selection = selectionModel();
    if (!selection) // while the view takes its model
        return;
    const QScopedValueRollback syncing(m_syncing, true);
    const int row = m_current - m_model->top();
    if (m_current >= 0 && row >= 0 && row < m_model->rowCount()) {
        const QModelIndex index = m_model->index(row, m_currentColumn);
        if (selection->currentIndex() != index || !selection->isRowSelected(row))
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (selection->currentIndex().isValid() || selection->hasSelection()) {
        selection->clear();
    }
}

void FlexGrid::showRecord(int record, ScrollHint hint)
{
    const int top = m_model->top(), rows = rowsOnScreen();
    int wanted = top;
    switch (hint) {
    case PositionAtTop: wanted = record; break;
    case PositionAtBottom: wanted = record - rows + 1; break;
    case PositionAtCenter: wanted = record - rows / 2; break;
    case EnsureVisible:
        if (record < top)
            wanted = record;
        else if (record >= top + rows)
            wanted = record - rows + 1;
        break;
    }
    if (std::clamp(wanted, 0, lastTop()) != top)
        showWindow(wanted);
}

void FlexGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (m_syncing || !index.isValid())
        return;
    const int record = m_model->top() + index.row();
    showRecord(record, hint);
    // Qt's own scrolling is left the columns; the rows are the window's.
    const QModelIndex shown = m_model->index(record - m_model->top(), index.column());
    {
        const QSignalBlocker blocked(verticalScrollBar());
        QTableView::scrollTo(shown, EnsureVisible);
    }
    syncScrollBar();
}

void FlexGrid::scrollContentsBy(int dx, int dy)
{
    if (dx)
        QTableView::scrollContentsBy(dx, 0);
    if (dy && !m_syncing)
        showWindow(verticalScrollBar()->value());
}

void FlexGrid::updateGeometries()
{
    if (m_inGeometry) {
        QTableView::updateGeometries();
        return;
    }
    const QScopedValueRollback inGeometry(m_inGeometry, true);
    {
        const QSignalBlocker blocked(verticalScrollBar());
        QTableView::updateGeometries();
    }
    // A taller viewport needs a larger window; the scroll bar is ours. While
    // the model is rebound or given a row map, the window is placed after
    // every view has heard of the reset, not from within it.
    if (m_rebinding)
        return;
    if (m_model->capacity() != windowCapacity() || m_model->top() > lastTop())
        showWindow(m_model->top());
    else
        syncScrollBar();
}

void FlexGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (!m_syncing) {
        m_current = current.isValid() ? m_model->top() + current.row() : -1;
        if (current.isValid())
            m_currentColumn = current.column();
    }
    QTableView::currentChanged(current, previous);
}

QModelIndex FlexGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // To the last row of them all: the rows still being read come first.
    if (action == MoveEnd && (modifiers & Qt::ControlModifier))
        readAll();
    const int total = m_model->recordCount();
    int record = m_current;
    switch (action) {
    case MoveUp: record = record < 0 ? 0 : record - 1; break;
    case MoveDown: record = record < 0 ? 0 : record + 1; break;
    case MovePageUp: record = std::max(record, 0) - rowsOnScreen(); break;
    case MovePageDown: record = std::max(record, 0) + rowsOnScreen(); break;
    case MoveHome:
    case MoveEnd:
        if (modifiers & Qt::ControlModifier) {
            record = action == MoveHome ? 0 : total - 1;
            break;
        }
        [[fallthrough]];
    default:
        // Moves within the row are Qt's, from the current record on screen.
        if (m_current >= 0)
            showRecord(m_current, EnsureVisible);
        return QTableView::moveCursor(action, modifiers);
    }
    if (total == 0)
        return {};
    record = std::clamp(record, 0, total - 1);
    showRecord(record, EnsureVisible);
    return m_model->index(record - m_model->top(), m_currentColumn);
}

void FlexGrid::setColumnText(int col, std::function<QString(int record)> text)
{
    m_model->setColumnText(col, std::move(text));
}

void FlexGrid::setMarked(std::function<bool(int record)> marked)
{
    m_model->setMarked(std::move(marked));
}

void FlexGrid::markedChanged()
{
    m_model->markedChanged();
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
    return m_model->recordCount() + 1;
}

int FlexGrid::Cols() const
{
    return m_model->columnCount();
}

int FlexGrid::Row() const
{
    return m_current + 1;
}

int FlexGrid::TopRow() const
{
    return m_model->recordCount() > 0 ? m_model->top() + 1 : 0;
}

void FlexGrid::setTopRow(int row)
{
    showWindow(row - 1);
}

void FlexGrid::showRow(int row)
{
    if (row > m_model->recordCount())
        readAll();
    if (row >= 1 && row <= m_model->recordCount())
        showRecord(row - 1, EnsureVisible);
}

QRect FlexGrid::cellRect(int row, int col) const
{
    const int shown = row - 1 - m_model->top();
    if (row < 1 || shown < 0 || shown >= m_model->rowCount())
        return {};
    const QRect rect = visualRect(m_model->index(shown, col));
    return rect.intersects(viewport()->rect()) ? rect : QRect();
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

void FlexGrid::paintEvent(QPaintEvent *event)
{
    // Rows taken in while their read goes on are read under one lock for the
    // whole paint, not one per cell.
    std::optional<db::Recordset::RowsSoFar> rowsSoFar;
    if (const db::Recordset *rs = m_model->recordset(); rs && rs->isOpen() && rs->reading())
        rowsSoFar.emplace(*rs);
    QTableView::paintEvent(event);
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
