#pragma once

#include <QString>
#include <QVector>

// The change history in the words of the windows, for the operator: a table
// by its window's name, a column by the caption its record window gives it,
// each change as its old and new value.
namespace history {

// The window's name of a table ("员工工资信息" for tbyggz); a table no window
// names as it is.
QString tableCaption(const QString &table);
// The tables an entry can name, each with its window's name, in the order
// of the main window's tree.
struct TableChoice {
    QString table, caption;
};
QVector<TableChoice> tableChoices();
// A column by its record window's caption ("底薪"); one no window shows as it is.
QString columnCaption(const QString &table, const QString &column);

// One line of what an entry changed: the item, its value before and after.
struct ChangeLine {
    QString item, before, after;
    bool operator==(const ChangeLine &) const = default;
};
// The stored content (the columns, as contentText keeps them) and digest of
// an entry of `table` changing `rows` rows, one line per column; an entry of
// many rows as its row count and the SHA-256 of the rows before and after.
QVector<ChangeLine> changeLines(const QString &table, const QString &content, qint64 rows, const QString &digest);
// The same in one line, for the grid: "底薪: 8600 → 9000; 奖金: 500 → 1500";
// of many rows their digests by their first digits (the grid shows them whole).
QString changeSummary(const QString &table, const QString &content, qint64 rows, const QString &digest);

} // namespace history
