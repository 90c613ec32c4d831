#pragma once

#include "PersonnelTables.h"
#include "RecordController.h"
#include "SheetReader.h"
#include <QString>
#include <QStringList>
#include <QVector>

namespace import {

// A table that rows can be imported into, as its window's controller states
// it: the columns with their captions and how a text becomes each value.
struct ImportTarget {
    enum Table { Employees, Attendance, Evaluations, Salaries };

    Table table = Employees;
    QString title;                          // the window's name, "员工基本信息"
    RecordController::Setup setup;
    QVector<int> columns;                   // the importable columns, indexes into setup.columns
    int nameColumn = -1;                    // vcxm, index into setup.columns
    int numberColumn = -1;                  // cbh of the employee table, else -1

    static ImportTarget of(Table table);
    static QStringList titles();            // in Table order

    const RecordController::Column &column(int index) const { return setup.columns.at(index); }
    db::ColumnKind kind(int index) const { return db::columnKind(setup.columns.at(index).column); }

    // For each cell of a header row, the importable column it names (by the
    // grid's caption, or the column's name in any letter case), -1 for a
    // column that is ignored. A column named twice is taken the first time.
    QVector<int> match(const SheetRow &header) const;
};

// A cell as its text: a number in its shortest form, a date as the grid
// shows it (2004-5-3).
QString cellText(const QVariant &cell);

} // namespace import
