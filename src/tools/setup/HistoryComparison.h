#pragma once

#include <QPair>
#include <QString>
#include <QVector>

namespace db {
class Connection;
}

namespace setup {

// The database's change history held against the chain a backup holds, in
// the words of --check's line on the history (history::compareWithBackup).
struct HistoryComparison {
    bool rewritten = false; // the backup holds an entry the database no longer holds unchanged
    QString detail;         // `detail` with what the comparison found
};
// `name` names the backup for the operator. Throws db::DbError.
HistoryComparison compareHistory(db::Connection &connection, const QVector<QPair<qint64, QString>> &kept,
                                 const QString &detail, const QString &name);

} // namespace setup
