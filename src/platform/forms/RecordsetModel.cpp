/*
 * Serves a sliding window of a recordset's rows to a Qt view and reads the cell text on demand.
 * Three numberings meet here: records of the recordset, positions in the view (records seen
 * through the optional row map) and model rows, which are positions less m_top. setRecordset first
 * lets followEdits take in a few row edits and otherwise resets the model. Each change of m_shown
 * happens between Qt's begin and end calls, because rowCount returns it.
 */
#include "RecordsetModel.h"

#include "Recordset.h"
#include <QColor>
#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <limits>
#include <utility>

namespace forms {

namespace {

// Past this many edits a reset repaints no more and costs less.
constexpr size_t MaxFollowedEdits = 64;

} // namespace

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent) {}

bool RecordsetModel::followEdits(const db::Recordset *rs, std::vector<db::RowEdit> *followed)
{
    // m_version is 0 while no open recordset is bound, so there is no point to count edits from. A
    // different field count changes the columns, which needs a reset.
    if (!rs || rs != m_rs || !rs->isOpen() || m_version == 0 || rs->fieldCount() != m_fields)
        return false;
    // A map names the rows it was made for: it stays only while they do.
    if (m_mapped)
        return rs->version() == m_version && rs->rowsRead() == m_records;
    const auto edits = rs->editsSince(m_version);
    if (!edits || edits->size() > MaxFollowedEdits)
        return false;
    // The edits must account for the new row count exactly: 100 rows with 3 inserted and 1 removed
    // must give 102, otherwise the caller has to reset.
    qint64 rows = m_total;
    for (const db::RowEdit &e : *edits)
        rows += e.kind == db::RowEdit::Inserted ? e.count : e.kind == db::RowEdit::Removed ? -e.count : 0;
    if (rows != rs->rowsRead())
        return false;
    m_total = m_records = int(rows);
    m_version = rs->version();
    // Needs the new m_total, and must come before the repainting below, which reads the m_top and
    // m_shown it leaves behind.
    setWindow(m_top, m_capacity);
    // Only the rows an edit reached are repainted: those changed in place,
    // and from the first insertion or removal on, the rows it moved. A later
    // edit's rows are counted after the earlier ones, and an earlier change
    // moved by a later insertion lies past that insertion, repainted anyway.
    int movedFrom = std::numeric_limits<int>::max();
    std::vector<std::pair<int, int>> changed;
    for (const db::RowEdit &e : *edits) {
        if (e.kind == db::RowEdit::Changed)
            changed.emplace_back(e.first, e.first + e.count);
        else
            movedFrom = std::min(movedFrom, e.first);
    }
    if (movedFrom != std::numeric_limits<int>::max())
        changed.emplace_back(movedFrom, std::numeric_limits<int>::max());
    std::sort(changed.begin(), changed.end());
    const int end = m_top + m_shown;
    for (size_t i = 0; i < changed.size();) {
        // Ranges run from first up to but not including last, and touching ones are merged into
        // one signal. Records 2..4 and 4..6 become 2..6; with m_top 3 and 10 rows shown this is
        // clipped to 3..6, so model rows 0 to 2 are repainted.
        int first = changed[i].first, last = changed[i].second;
        for (++i; i < changed.size() && changed[i].first <= last; ++i)
            last = std::max(last, changed[i].second);
        first = std::max(first, m_top);
        last = std::min(last, end);
        if (first < last)
            emit dataChanged(index(first - m_top, 0), index(last - 1 - m_top, m_fields), {Qt::DisplayRole});
    }
    if (followed)
        *followed = *edits;
    return true;
}

// The positions left from top on, limited by the capacity: of 100 positions, top 95 with capacity
// 20 shows 5. A negative capacity counts as 0, as std::clamp needs its bounds in order.
int RecordsetModel::shownFor(int top, int capacity) const
{
    return std::clamp(m_total - top, 0, std::max(capacity, 0));
}

bool RecordsetModel::setRecordset(const db::Recordset *rs, std::vector<db::RowEdit> *followed)
{
    if (followed)
        followed->clear();
    if (followEdits(rs, followed))
        return true;
    beginResetModel();
    m_rs = rs;
    m_total = m_records = 0;
    m_fields = 0;
    m_types.clear();
    m_map.clear();
    m_mapped = false;
    // A recordset whose open failed shows no rows; sizes are read once here so
    // that a later requery cannot make the view ask for rows that are gone.
    if (rs && rs->isOpen()) {
        m_total = m_records = rs->rowsRead();
        m_fields = rs->fieldCount();
        m_types.reserve(m_fields);
        for (int c = 0; c < m_fields; ++c)
            m_types.append(rs->fieldType(c));
    }
    m_version = rs && rs->isOpen() ? rs->version() : 0;
    // The old top is kept if it still names a position, otherwise it becomes the last one, or 0
    // when there are no rows.
    m_top = std::clamp(m_top, 0, std::max(m_total - 1, 0));
    m_shown = shownFor(m_top, m_capacity);
    endResetModel();
    return false;
}

void RecordsetModel::setWindow(int top, int capacity)
{
    top = std::clamp(top, 0, std::max(m_total - 1, 0));
    capacity = std::max(capacity, 0);
    const int shown = shownFor(top, capacity);
    // Rows that exist before and after the move. Going from top 0 to 90 of 100 with capacity 20
    // leaves 10 rows: model rows 10 to 19 are removed and rows 0 to 9 repainted. With the same top
    // they show the same positions and need no repainting here.
    const int kept = top != m_top ? std::min(shown, m_shown) : 0;
    // Rows past the ones kept come or go at the window's end; the kept ones
    // show other records when the window moved, and are repainted then.
    if (shown > m_shown) {
        beginInsertRows({}, m_shown, shown - 1);
        m_top = top;
        m_capacity = capacity;
        m_shown = shown;
        endInsertRows();
    } else if (shown < m_shown) {
        beginRemoveRows({}, shown, m_shown - 1);
        m_top = top;
        m_capacity = capacity;
        m_shown = shown;
        endRemoveRows();
    } else {
        m_top = top;
        m_capacity = capacity;
    }
    if (kept > 0)
        emit dataChanged(index(0, 0), index(kept - 1, m_fields), {Qt::DisplayRole});
}

void RecordsetModel::resetRows(int total)
{
    beginResetModel();
    m_total = total;
    m_top = std::clamp(m_top, 0, std::max(m_total - 1, 0));
    m_shown = shownFor(m_top, m_capacity);
    endResetModel();
}

void RecordsetModel::setRowMap(std::vector<int> map)
{
    // A map may only name records there are.
    std::erase_if(map, [this](int r) { return r < 0 || r >= m_records; });
    m_map = std::move(map);
    // Kept apart from the map's size because an empty map is still a map: a find without hits
    // shows no rows, not every record.
    m_mapped = true;
    resetRows(int(m_map.size()));
}

void RecordsetModel::clearRowMap()
{
    if (!m_mapped)
        return;
    m_map.clear();
    m_map.shrink_to_fit();
    m_mapped = false;
    resetRows(m_records);
}

int RecordsetModel::recordAt(int position) const
{
    if (position < 0 || position >= m_total)
        return -1;
    return m_mapped ? m_map[size_t(position)] : position;
}

int RecordsetModel::positionOf(int record) const
{
    if (record < 0 || record >= m_records)
        return -1;
    if (!m_mapped)
        return record;
    // A linear search, since a sorted view leaves the map in no record order; if a record is named
    // twice, its first position is returned.
    const auto it = std::find(m_map.begin(), m_map.end(), record);
    return it == m_map.end() ? -1 : int(it - m_map.begin());
}

void RecordsetModel::setCaption(int column, const QString &text)
{
    if (column < 0)
        return;
    // Growing the list leaves null captions in between, and caption() answers those with the
    // field's name. An empty but non-null text is a caption of its own and hides that name.
    if (column >= m_captions.size())
        m_captions.resize(column + 1);
    // The same caption again repaints nothing: the header would lay out the grid anew.
    if (!m_captions[column].isNull() && m_captions[column] == text)
        return;
    m_captions[column] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

QString RecordsetModel::caption(int column) const
{
    if (column >= 0 && column < m_captions.size() && !m_captions[column].isNull())
        return m_captions[column];
    if (m_rs && column >= 1 && column <= m_fields)
        return m_rs->fieldName(column - 1);
    return {};
}

void RecordsetModel::setColumnText(int column, ColumnText text)
{
    if (column < 1)
        return;
    if (column >= m_texts.size())
        m_texts.resize(column + 1);
    m_texts[column] = std::move(text);
    // A column beyond the present fields keeps its function for a later binding, but there is
    // nothing to repaint yet.
    if (m_shown > 0 && column <= m_fields)
        emit dataChanged(index(0, column), index(m_shown - 1, column));
}

bool RecordsetModel::hasColumnText(int column) const
{
    return column >= 1 && column < m_texts.size() && m_texts[column];
}

// The function is asked by record number, not by position, so marks stay with their records when
// the row map reorders the view.
void RecordsetModel::setMarked(std::function<bool(int record)> marked)
{
    m_marked = std::move(marked);
    markedChanged();
}

void RecordsetModel::markedChanged()
{
    if (m_shown > 0)
        emit dataChanged(index(0, 0), index(m_shown - 1, m_fields), {Qt::BackgroundRole, Qt::ForegroundRole});
}

QString RecordsetModel::cellText(int position, int column) const
{
    return recordText(recordAt(position), column);
}

QString RecordsetModel::recordText(int record, int column) const
{
    if (!m_rs || record < 0 || record >= m_records || column < 1 || column > m_fields)
        return {};
    if (hasColumnText(column))
        return m_texts[column](record);
    return plainText(m_rs->valueAt(record, column - 1), m_types[column - 1]);
}

QString RecordsetModel::plainText(const QVariant &value, db::FieldType type)
{
    if (value.isNull() || !value.isValid())
        return {};
    // For a Binary field the value is read as the byte count, not as the bytes; a QByteArray under
    // another type is measured further down.
    if (type == db::FieldType::Binary)
        return QStringLiteral("<二进制 %1 字节>").arg(value.toLongLong());
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 reads 0.3. From 1e15 on,
        // this format switches to exponent notation.
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-M-d"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-M-d H:mm:ss"));
    case QMetaType::QByteArray:
        return QStringLiteral("<二进制 %1 字节>").arg(value.toByteArray().size());
    default:
        return value.toString();
    }
}

int RecordsetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    // Column 0 stays even when nothing is bound, as the grid's fixed column.
    return parent.isValid() ? 0 : m_fields + 1;
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return cellText(m_top + index.row(), index.column());
    // The colours do not depend on the column, so a marked record is coloured in the fixed column
    // 0 as well.
    if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && m_marked) {
        const int record = recordAt(m_top + index.row());
        if (record >= 0 && m_marked(record))
            return role == Qt::BackgroundRole ? QColor(255, 214, 214) : QColor(160, 0, 0);
    }
    return {};
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return caption(section);
    return section + 1;
}

} // namespace forms
