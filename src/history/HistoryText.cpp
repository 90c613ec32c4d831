/*
 * Turns a stored history entry into captions and lines for the operator. changeLines works from
 * the column changes in the content and falls back on the digest and the row count when there are
 * none; changeSummary joins those same lines into one text. Column captions are taken from the
 * setups of the record controllers, so a caption changed there changes here as well. A table or
 * column without a caption appears under its stored name.
 */
#include "HistoryText.h"

#include "ChangeHistory.h"
#include "RecordController.h"
#include "clsYggz.h"
#include "clsYggzpj.h"
#include "clsYgjbxx.h"
#include "clsYgkqxx.h"

#include <QHash>
#include <QRegularExpression>

namespace history {

namespace {

// Written as table, dot, column, the form of the caption keys, so it serves both as a key and for
// the comparison in changeLines.
const QString Password = QStringLiteral("tbdlxx.vcmm");
const QString RowsDigest = QStringLiteral("各行的 SHA-256");
const QString RowCount = QStringLiteral("行数");

// Gives Null a visible mark, since empty text would otherwise look the same.
QString shown(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("(空)") : value.toString();
}

// "前 <hex> 后 <hex>" as written by beforeAfter.
bool splitDigest(const QString &digest, QString *before, QString *after)
{
    // Either side may be empty, and the outputs are written only on a match.
    static const QRegularExpression pattern(QStringLiteral("^前 (\\S*) 后 (\\S*)$"));
    const QRegularExpressionMatch m = pattern.match(digest);
    if (!m.hasMatch())
        return false;
    *before = m.captured(1);
    *after = m.captured(2);
    return true;
}

} // namespace

QVector<TableChoice> tableChoices()
{
    return {
        {QStringLiteral("tbygjbxx"), QStringLiteral("员工基本信息")},
        {QStringLiteral("tbygkqxx"), QStringLiteral("员工考勤信息")},
        {QStringLiteral("tbyggzpj"), QStringLiteral("员工工作评价信息")},
        {QStringLiteral("tbyggz"), QStringLiteral("员工工资信息")},
        {QStringLiteral("tbdlxx"), QStringLiteral("登录密码修改")},
        {QStringLiteral("tbgzff"), QStringLiteral("工资发放")},
    };
}

QString tableCaption(const QString &table)
{
    for (const TableChoice &t : tableChoices())
        if (t.table == table)
            return t.caption;
    // A restore replaces every table at once.
    if (table == QLatin1String("*"))
        return QStringLiteral("整个数据库");
    return table;
}

QString columnCaption(const QString &table, const QString &column)
{
    // Built at the first call and kept. The table is part of the key because tables may share a
    // column name and caption it differently.
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> c;
        for (const RecordController::Setup &s :
             {clsYgjbxx::setup(), clsYgkqxx::setup(), clsYggzpj::setup(), clsYggz::setup()})
            for (const RecordController::Column &column : s.columns)
                if (!column.caption.isEmpty())
                    c.insert(s.table + QLatin1Char('.') + column.column, column.caption);
        c.insert(QStringLiteral("tbdlxx.vcyhm"), QStringLiteral("用户名"));
        c.insert(Password, QStringLiteral("密码"));
        return c;
    }();
    return captions.value(table + QLatin1Char('.') + column, column);
}

QVector<ChangeLine> changeLines(const QString &table, const QString &content, qint64 rows, const QString &digest)
{
    QVector<ChangeLine> lines;
    for (const ColumnChange &c : parseContent(content)) {
        // A password is never kept, only that it changed.
        if (table + QLatin1Char('.') + c.column == Password)
            lines.append({columnCaption(table, c.column), QString(), QStringLiteral("已修改")});
        else
            lines.append({columnCaption(table, c.column), shown(c.before), shown(c.after)});
    }
    // Digest and row count matter only from here on, when the content named no column. A single
    // row with no recognised digest gives an empty list.
    if (!lines.isEmpty())
        return lines;
    QString before, after;
    if (splitDigest(digest, &before, &after)) {
        lines.append({RowCount, QString(), QString::number(rows)});
        lines.append({RowsDigest, before, after});
    } else if (const auto replaced = replacedChain(digest)) {
        // A restore whose replaced history ended at entry 42 shows that number and its hash as the
        // state before.
        lines.append({QStringLiteral("恢复前的修改记录"),
                      replaced->first == 0 ? QStringLiteral("(无)")
                                           : QStringLiteral("到第 %1 条 (SHA-256 %2)").arg(replaced->first).arg(replaced->second),
                      QStringLiteral("备份中的修改记录")});
        lines.append({RowCount, QString(), QString::number(rows)});
    } else if (rows > 1) {
        lines.append({RowCount, QString(), QString::number(rows)});
    }
    return lines;
}

QString changeSummary(const QString &table, const QString &content, qint64 rows, const QString &digest)
{
    const QVector<ChangeLine> lines = changeLines(table, content, rows, digest);
    // A digest is whole in the 摘要 column beside, the row count in 行数.
    const auto brief = [](const QString &hex) { return hex.size() > 12 ? hex.left(8) + QStringLiteral("…") : hex; };
    QStringList parts;
    for (const ChangeLine &line : lines) {
        // The row count is left out only beside other lines; alone, it is the whole summary.
        if (line.item == RowCount && lines.size() > 1)
            continue;
        // Digests longer than 12 characters are cut to 8 and an ellipsis. Below, an empty `before`
        // drops the arrow, so a password reads "密码: 已修改", while a Null one was already turned into
        // (空) and keeps it: "备注: (空) → x".
        if (line.item == RowsDigest)
            parts << QStringLiteral("%1: %2 → %3").arg(line.item, brief(line.before), brief(line.after));
        else if (line.before.isEmpty() && !line.after.isEmpty())
            parts << QStringLiteral("%1: %2").arg(line.item, line.after);
        else
            parts << QStringLiteral("%1: %2 → %3").arg(line.item, line.before, line.after);
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace history
