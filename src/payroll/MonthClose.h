#pragma once

#include "AutomaticBackup.h"
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace db { class Connection; }

namespace payroll {

// A month in the payroll history: its rows, who closed it and when.
struct ClosedMonth {
    QString month;
    int rows = 0;
    QString closedBy;
    QDateTime closedAt;
    bool operator==(const ClosedMonth &) const = default;
};

// The month's close (月结): the salary table's net pay recomputed by its own
// rule and every salary row copied into tbgzff for the month, in one
// transaction that is the only writer of both tables while it runs.
class MonthClose {
public:
    enum class Outcome {
        Closed,        // the rows are in the history
        ClosedByOther, // the month stood otherwise than the operator was shown: nothing changed
        BadNames,      // names missing or twice in tbyggz: nothing changed
        BackupFailed,  // no verified backup before the month's first close: nothing changed
    };
    struct Result {
        Outcome outcome = Outcome::Closed;
        int rows = 0;                     // rows written
        std::optional<ClosedMonth> other; // ClosedByOther: the month as it stands now
        QStringList badNames;             // BadNames: each duplicate name; "" for rows without one
        QString backupProblem;            // BackupFailed: why
    };

    // `backupFirst`: where the verified copy of the file goes before a
    // month's first close (whether or not an automatic copy is due); none on
    // a server, whose backups are its own.
    MonthClose(db::Connection &connection, std::optional<backup::AutomaticBackup::Plan> backupFirst);

    // "YYYY-MM" of `date`, and whether a text is such a month.
    static QString monthOf(const QDate &date);
    static bool isMonth(const QString &text);

    // Rows of tbyggz. Throws DbError.
    int employeeCount();
    // The month as the history holds it; none when it was never closed. Throws DbError.
    std::optional<ClosedMonth> closed(const QString &month);

    // Closes `month` for `operatorName` at `at`. `seen` is the month as the
    // operator confirmed it: none for its first close, else the rows that
    // the close replaces (each written to the program's log with the
    // operator). Throws DbError when a statement fails; nothing changed then.
    Result close(const QString &month, const QString &operatorName, const QDateTime &at,
                 const std::optional<ClosedMonth> &seen);

private:
    QString backupBeforeFirstClose(const QString &month);
    // A digest of the month's rows in the payroll history.
    QString monthDigest(const QString &month);
    QStringList badNames();
    QStringList replacedRows(const QString &month);
    db::Connection &m_connection;
    std::optional<backup::AutomaticBackup::Plan> m_backupFirst;
};

} // namespace payroll
