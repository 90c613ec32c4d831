#pragma once

#include "ImportTarget.h"
#include <QHash>
#include <QSet>

namespace db { class Connection; }

namespace import {

// What becomes of a row of the file.
struct Verdict {
    enum Kind { Ready, Update, Skip, Refused };
    Kind kind = Ready;
    QString reason;          // for the operator: why refused or skipped
    QVector<QVariant> values; // by column of the target's setup, as stored; invalid: not imported
    QStringList storedNames; // Update: the name of each row it changes, as stored
    static QString word(Kind kind); // 可以导入, 更新, 跳过, 拒绝
};

// Judges the rows of one file against its target table: every value as the
// window's box would store it, the name, the employee number, and names met
// before in the file.
class RowJudge {
public:
    enum class Existing { Skip, Update };

    // Reads the names (and employee numbers) already in the table.
    // Throws DbError.
    RowJudge(const ImportTarget &target, QVector<int> mapping, Existing existing, db::Connection &connection);

    // The verdict of a data row. Rows are judged in file order.
    Verdict judge(const SheetRow &row);

    const ImportTarget &target() const { return m_target; }
    const QVector<int> &mapping() const { return m_mapping; }

    // The importable columns that the file does not map, but the employee
    // number, with what their window stores for an empty box (an empty text,
    // the attendance window's day for no date), for an insert to store: a
    // window shows a Null text or masked date as the row before's and would
    // save that back. Dates the windows store as none are left out.
    const QVector<std::pair<int, QVariant>> &emptyColumns() const { return m_emptyColumns; }

private:
    // The stored value of one cell, or why it cannot be stored (refusal set).
    QVariant value(int column, const QVariant &cell, QString &refusal) const;

    ImportTarget m_target;
    QVector<int> m_mapping;
    Existing m_existing;
    QHash<QString, QStringList> m_tableNames; // trimmed name -> names as stored
    QHash<QString, QString> m_tableNumbers;   // employee number -> its row's trimmed name
    QHash<QString, qint64> m_fileNames;       // trimmed name -> file row
    QHash<QString, qint64> m_fileNumbers;
    QVector<std::pair<int, QVariant>> m_emptyColumns;
};

// A text of a date cell as the windows take dates: 2004-5-3, 2004/5/3,
// 2004.5.3, 2004年5月3日, or the attendance boxes' 05/03/2004.
QDate parseDateText(const QString &text);

} // namespace import
