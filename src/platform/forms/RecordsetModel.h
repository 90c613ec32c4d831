#pragma once

#include "RowEdit.h"
#include "Value.h"
#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <QVector>
#include <vector>

namespace db { class Recordset; }

namespace forms {

// A read-only table model over a window of a recordset's rows, for FlexGrid.
// Column 0 is the grid's fixed row-header column (empty); columns 1..N are
// the recordset's fields in their order. Its rows are records top ..
// top + capacity - 1 only: a view then never keeps state per record, so what
// Qt does per row (a removal walks every header section) costs the window,
// not the table. Values are read on demand through Recordset::valueAt.
class RecordsetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordsetModel(QObject *parent = nullptr);

    // Rebinds. Bound again to the same recordset after a requery that told
    // its few row edits, the model takes them in without a reset, gives them
    // to `followed` (so the grid can keep its place on its record) and
    // returns true; otherwise it is a model reset. Either way the window
    // keeps its top, within the rows there are. The model keeps the pointer,
    // not the rows: whoever owns the recordset unbinds (nullptr) before
    // destroying it.
    bool setRecordset(const db::Recordset *rs, std::vector<db::RowEdit> *followed = nullptr);
    const db::Recordset *recordset() const { return m_rs; }

    // Records in all, and the window: its first record and how many it may hold.
    int recordCount() const { return m_total; }
    int top() const { return m_top; }
    int capacity() const { return m_capacity; }
    // Shows records top .. top + capacity - 1 (fewer at the end); model row r
    // is record top + r.
    void setWindow(int top, int capacity);

    // Header captions by grid column (1..N); kept across rebinding.
    void setCaption(int column, const QString &text);
    QString caption(int column) const;

    // The text a cell shows; `record` counts from 0 over the whole recordset.
    QString cellText(int record, int column) const;

    // The plain default text of a value: numbers without separators or
    // trailing zeros (1500, 1234.5), dates as yyyy-M-d, Null empty, bytes
    // as a marker with their size.
    static QString plainText(const QVariant &value, db::FieldType type = db::FieldType::Text);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    bool follow(const db::Recordset *rs, std::vector<db::RowEdit> *followed);
    int shownFor(int top, int capacity) const;

    const db::Recordset *m_rs = nullptr;
    quint64 m_version = 0;
    int m_total = 0;
    int m_top = 0;
    int m_capacity = 0;
    int m_shown = 0;
    int m_fields = 0;
    QVector<db::FieldType> m_types;
    QVector<QString> m_captions;
};

} // namespace forms
