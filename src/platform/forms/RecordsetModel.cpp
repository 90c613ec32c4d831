#include "RecordsetModel.h"

#include "Recordset.h"
#include <QDate>
#include <QDateTime>

namespace forms {

namespace {

// Past this many edits a reset repaints no more and costs less.
constexpr size_t MaxFollowedEdits = 64;

} // namespace

RecordsetModel::RecordsetModel(QObject *parent) : QAbstractTableModel(parent) {}

bool RecordsetModel::follow(const db::Recordset *rs)
{
    if (!rs || rs != m_rs || !rs->isOpen() || m_version == 0 || rs->fieldCount() != m_fields)
        return false;
    const auto edits = rs->editsSince(m_version);
    if (!edits || edits->size() > MaxFollowedEdits)
        return false;
    qint64 rows = m_rows;
    for (const db::RowEdit &e : *edits)
        rows += e.kind == db::RowEdit::Inserted ? e.count : e.kind == db::RowEdit::Removed ? -e.count : 0;
    if (rows != rs->recordCount())
        return false;
    for (const db::RowEdit &e : *edits) {
        const int last = e.first + e.count - 1;
        switch (e.kind) {
        case db::RowEdit::Removed:
            beginRemoveRows({}, e.first, last);
            m_rows -= e.count;
            endRemoveRows();
            break;
        case db::RowEdit::Inserted:
            beginInsertRows({}, e.first, last);
            m_rows += e.count;
            endInsertRows();
            break;
        case db::RowEdit::Changed:
            emit dataChanged(index(e.first, 0), index(last, m_fields), {Qt::DisplayRole});
            break;
        }
    }
    m_version = rs->version();
    return true;
}

bool RecordsetModel::setRecordset(const db::Recordset *rs)
{
    if (follow(rs))
        return true;
    beginResetModel();
    m_rs = rs;
    m_rows = 0;
    m_fields = 0;
    m_types.clear();
    // A recordset whose open failed shows no rows; sizes are read once here so
    // that a later requery cannot make the view ask for rows that are gone.
    if (rs && rs->isOpen()) {
        m_rows = rs->recordCount();
        m_fields = rs->fieldCount();
        m_types.reserve(m_fields);
        for (int c = 0; c < m_fields; ++c)
            m_types.append(rs->fieldType(c));
    }
    m_version = rs && rs->isOpen() ? rs->version() : 0;
    endResetModel();
    return false;
}

void RecordsetModel::setCaption(int column, const QString &text)
{
    if (column < 0)
        return;
    if (column >= m_captions.size())
        m_captions.resize(column + 1);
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

QString RecordsetModel::cellText(int row, int column) const
{
    if (!m_rs || row < 0 || row >= m_rows || column < 1 || column > m_fields)
        return {};
    return plainText(m_rs->valueAt(row, column - 1), m_types[column - 1]);
}

QString RecordsetModel::plainText(const QVariant &value, db::FieldType type)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (type == db::FieldType::Binary)
        return QStringLiteral("<二进制 %1 字节>").arg(value.toLongLong());
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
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
    return parent.isValid() ? 0 : m_rows;
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    // Column 0 stays even when nothing is bound, as the grid's fixed column.
    return parent.isValid() ? 0 : m_fields + 1;
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return cellText(index.row(), index.column());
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
