#pragma once

#include "Value.h"
#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <QVector>

namespace db { class Recordset; }

namespace forms {

// A read-only table model over a recordset, for FlexGrid. Column 0 is the
// grid's fixed row-header column (empty); columns 1..N are the recordset's
// fields in their order. Reads values on demand through Recordset::valueAt,
// so a bind costs nothing per row that is not on screen.
class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject *parent = nullptr);

    // Rebinds. Bound again to the same recordset after a requery that told
    // its few row edits, the model passes them on (rows inserted, removed,
    // changed) and returns true, so views keep their place; otherwise it is a
    // model reset. The model keeps the pointer, not the rows: whoever owns the
    // recordset unbinds (nullptr) before destroying it.
    bool setRecordset(const db::Recordset *rs);
    const db::Recordset *recordset() const { return m_rs; }

    // Header captions by grid column (1..N); kept across rebinding.
    void setCaption(int column, const QString &text);
    QString caption(int column) const;

    // The text a cell shows.
    QString cellText(int row, int column) const;

    // The plain default text of a value: numbers without separators or
    // trailing zeros (1500, 1234.5), dates as yyyy-M-d, Null empty, bytes
    // as a marker with their size.
    static QString plainText(const QVariant &value, db::FieldType type = db::FieldType::Text);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool follow(const db::Recordset *rs);

    const db::Recordset *m_rs = nullptr;
    quint64 m_version = 0;
    int m_rows = 0;
    int m_fields = 0;
    QVector<db::FieldType> m_types;
    QVector<QString> m_captions;
};

} // namespace forms
