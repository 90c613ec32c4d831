/*
 * Puts the result of history::compareWithBackup() into words for the operator, appended to the
 * caller's text, and decides whether the history counts as rewritten.
 */
#include "HistoryComparison.h"

#include "ChangeHistory.h"

namespace setup {

HistoryComparison compareHistory(db::Connection &connection, const QVector<QPair<qint64, QString>> &kept,
                                 const QString &detail, const QString &name)
{
    const history::BackupComparison c = history::compareWithBackup(connection, kept);
    // A departure from the backup counts as rewriting unless a recorded restore explains it;
    // `departure` is the entry's number, and 0 means none.
    if (c.departure != 0 && !c.restored)
        return {true, QStringLiteral("%1; 但最新的备份 %2 中的第 %3 条在数据库中已不同或不在: 修改记录在这份备份之后被改写过")
                          .arg(detail, name)
                          .arg(c.departure)};
    return {false, detail + (c.restored ? QStringLiteral("; 从备份恢复过, 恢复的记录说明了与最新的备份 %1 的不同").arg(name)
                                        : QStringLiteral("; 最新的备份 %1 中的 %2 条都在, 没有改动").arg(name).arg(kept.size()))};
}

} // namespace setup
