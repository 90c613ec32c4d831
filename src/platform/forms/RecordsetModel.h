#pragma once

#include "RowEdit.h"
#include "Value.h"
#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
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
    // The first half of that: takes in the edits and returns true, or
    // changes nothing and returns false.
    bool followEdits(const db::Recordset *rs, std::vector<db::RowEdit> *followed);
    const db::Recordset *recordset() const { return m_rs; }

    // Rows the view shows (every record, or those of the row map), and the
    // window over them: its first position and how many it may hold.
    int recordCount() const { return m_total; }
    int top() const { return m_top; }
    int capacity() const { return m_capacity; }
    // Shows positions top .. top + capacity - 1 (fewer at the end); model row
    // r is position top + r.
    void setWindow(int top, int capacity);

    // The view's order: position p shows record map[p] (0-based records; a
    // find leaves some out, a sort reorders them). Without a map position p
    // is record p. Binding a recordset again drops the map, which names the
    // rows of the one before.
    void setRowMap(std::vector<int> map);
    void clearRowMap();
    bool hasRowMap() const { return m_mapped; }
    int sourceCount() const { return m_records; }
    const std::vector<int> &rowMap() const { return m_map; }
    // The record at a view position, -1 when none; the position of a
    // record, -1 when the view leaves it out.
    int recordAt(int position) const;
    int positionOf(int record) const;

    // Header captions by grid column (1..N); kept across rebinding.
    void setCaption(int column, const QString &text);
    QString caption(int column) const;

    // A column a window shows otherwise than as stored (a code by its name):
    // `text` gives the text of a record's cell, which the find, the sort, the
    // export and the print then read too. Kept across rebinding; an empty
    // function shows the stored value again.
    using ColumnText = std::function<QString(int record)>;
    void setColumnText(int column, ColumnText text);
    bool hasColumnText(int column) const;
    // Records drawn in the warning colours (an entry that fails a check);
    // kept across rebinding. markedChanged() repaints them after the
    // function's answers change.
    void setMarked(std::function<bool(int record)> marked);
    void markedChanged();

    // The text a cell shows; `position` counts from 0 over the view's rows.
    QString cellText(int position, int column) const;
    // The text of a record's cell, in the recordset's order.
    QString recordText(int record, int column) const;
    db::FieldType fieldType(int column) const { return column >= 1 && column <= m_fields ? m_types[column - 1] : db::FieldType::Text; }

    // The plain default text of a value: numbers without separators or
    // trailing zeros (1500, 1234.5), dates as yyyy-M-d, Null empty, bytes
    // as a marker with their size.
    static QString plainText(const QVariant &value, db::FieldType type = db::FieldType::Text);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int shownFor(int top, int capacity) const;
    void resetRows(int total);

    const db::Recordset *m_rs = nullptr;
    quint64 m_version = 0;
    int m_total = 0;   // positions in the view
    int m_records = 0; // records in the recordset
    std::vector<int> m_map;
    bool m_mapped = false;
    int m_top = 0;
    int m_capacity = 0;
    int m_shown = 0;
    int m_fields = 0;
    QVector<db::FieldType> m_types;
    QVector<QString> m_captions;
    QVector<ColumnText> m_texts;
    std::function<bool(int record)> m_marked;
};

} // namespace forms
