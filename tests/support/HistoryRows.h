#pragma once

// What the history tests share: the salary rows' names and net pays as a
// digest of many rows sees them, and a chain rewritten as someone who
// knows how it is made could rewrite it.
#include "ChangeHistory.h"
#include "Command.h"
#include "Connection.h"
#include "Recordset.h"

#include <QVector>
#include <algorithm>
#include <cstring>
#include <functional>

namespace testsupport {

struct NetPayRow {
    QVariant name, netPay;
};

// Every salary row's name and net pay in rowid order, read back.
inline QVector<NetPayRow> netPayRows(db::Connection &connection)
{
    db::Command read(connection);
    read.setText(QStringLiteral("select vcxm, fsfgz from tbyggz order by rowid"));
    const db::Recordset rs = read.executeQuery();
    QVector<NetPayRow> rows;
    for (int r = 0; r < rs.recordCount(); ++r)
        rows.append({rs.valueAt(r, 0), rs.valueAt(r, 1)});
    return rows;
}

inline bool sameBits(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    const double x = a.toDouble(), y = b.toDouble();
    return std::memcmp(&x, &y, sizeof x) == 0;
}

// The digest text of the rows whose net pay differs between two reads of
// the same rows, leaving out the row named `leaveOut`, and how many went in.
struct ChangedNetPays {
    QString digest;
    qint64 rows = 0;
};
inline ChangedNetPays changedNetPays(const QVector<NetPayRow> &before, const QVector<NetPayRow> &after,
                                     const QVariant &leaveOut = {})
{
    history::RowDigest was, is;
    for (qsizetype i = 0; i < std::min(before.size(), after.size()); ++i) {
        if (sameBits(before[i].netPay, after[i].netPay) || (!leaveOut.isNull() && before[i].name == leaveOut))
            continue;
        was.add({before[i].name, before[i].netPay});
        is.add({after[i].name, after[i].netPay});
    }
    const qint64 rows = is.rows();
    return {history::beforeAfter(was.hex(), is.hex()), rows};
}

// Every entry written again from the first with `edit` applied and its
// hashes made anew.
inline void rewriteChain(db::Connection &connection, const std::function<void(history::Entry &)> &edit)
{
    QVector<history::Entry> all = history::page(connection, {}, 0, 100000);
    std::reverse(all.begin(), all.end());
    QString previous;
    for (history::Entry &e : all) {
        edit(e);
        e.hash = history::entryHash(previous, e);
        previous = e.hash;
        db::Command update(connection);
        update.setText(QStringLiteral("update tbxgjl set vcnr=?, vchash=? where ixh=?"));
        update.addParameter(e.content);
        update.addParameter(e.hash);
        update.addParameter(qlonglong(e.number));
        update.execute();
    }
}

} // namespace testsupport
