/*
 * Forwards each call to the recordset that made the handle. The stored index goes through column()
 * again on each call, so a closed recordset throws. Both writers end in stage(), told apart by its
 * append flag.
 */
#include "Field.h"

#include "Recordset.h"
#include "detail/Snapshot.h"

namespace db {

QString Field::name() const
{
    return m_rs->rows()->columnName(m_rs->column(m_column));
}

FieldType Field::type() const
{
    return m_rs->rows()->columnType(m_rs->column(m_column));
}

QVariant Field::value() const
{
    return m_rs->fieldValue(m_rs->column(m_column));
}

void Field::setValue(const QVariant &value)
{
    m_rs->stage(m_rs->column(m_column), value, false);
}

qint64 Field::actualSize() const
{
    const int c = m_rs->column(m_column);
    const int row = m_rs->currentRow();
    // fieldValue() sees staged values. Text is counted as UTF-8, so "é" gives 2.
    if (m_rs->editPending()) {
        const QVariant v = m_rs->fieldValue(c);
        if (v.isNull())
            return 0;
        return v.typeId() == QMetaType::QString ? v.toString().toUtf8().size() : v.toByteArray().size();
    }
    return m_rs->rows()->size(row, c);
}

QByteArray Field::getChunk(qint64 size)
{
    return m_rs->nextChunk(m_rs->column(m_column), size);
}

void Field::appendChunk(const QByteArray &bytes)
{
    m_rs->stage(m_rs->column(m_column), bytes, true);
}

} // namespace db
