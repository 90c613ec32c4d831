/*
 * Checks the schema objects found in an open database against those expected for its recorded
 * version, and words the result for the operator. The version is settled first, because it selects
 * the expected list; each found object is then searched for in that list, and what has no match
 * becomes one line of text. Those lines are later joined into a single message. The check runs one
 * way: an expected object that is absent from the file is not reported.
 */
#include "ForeignObjects.h"

#include "SchemaVersion.h"

namespace personnel {

namespace {

QString kindName(const QString &type)
{
    if (type == QLatin1String("table"))
        return QStringLiteral("表");
    if (type == QLatin1String("index"))
        return QStringLiteral("索引");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("触发器");
    if (type == QLatin1String("view"))
        return QStringLiteral("视图");
    return type;
}

// The text as the engine keeps it differs only in blanks and letter case
// from one made by the same statement.
QString normalized(const QString &sql)
{
    // Trims the ends and turns each run of blanks or line breaks into one space: "CREATE INDEX a\n
    // ON t (x)" and "create index a on t (x)" compare equal.
    return sql.simplified().toLower();
}

bool sameObject(const SchemaObject &found, const SchemaObject &expected)
{
    if (found.type != expected.type || found.name.compare(expected.name, Qt::CaseInsensitive) != 0)
        return false;
    // A table matches by type and name alone; its SQL is not compared.
    if (found.type == QLatin1String("table"))
        return true;
    return found.table.compare(expected.table, Qt::CaseInsensitive) == 0
        && normalized(found.sql) == normalized(expected.sql);
}

} // namespace

QStringList foreignSchemaObjects(sqlite3 *db)
{
    const int version = fileVersion(db);
    // Outside the known range there is no expected layout to compare with, so nothing is listed.
    if (version < 1 || version > currentSchemaVersion())
        return {};
    const QVector<SchemaObject> expected = schemaAtVersion(version);
    QStringList foreign;
    for (const SchemaObject &found : schemaObjects(db)) {
        bool ours = false;
        for (const SchemaObject &e : expected)
            ours = ours || sameObject(found, e);
        if (ours)
            continue;
        QString line = kindName(found.type) + QLatin1Char(' ') + found.name;
        // A view's table is itself.
        if ((found.type == QLatin1String("index") || found.type == QLatin1String("trigger")) && !found.table.isEmpty())
            line += QStringLiteral("（表 %1）").arg(found.table);
        foreign << line;
    }
    return foreign;
}

QString foreignObjectsMessage(const QString &path, const QStringList &foreign)
{
    // Both values go in with one arg() call, so a "%2" inside the path is not taken for a
    // placeholder.
    return QStringLiteral("数据库文件 %1 中有不属于 Perlona 的对象：%2。\n"
                          "它们会在保存时暗中改动或删除数据，Perlona 不打开这个文件。\n"
                          "请用 perlona-setup --list-backups 找出一份完好的备份，"
                          "再用 perlona-setup --restore 恢复（恢复前现在的文件会先备份到 backup 文件夹）。")
        .arg(path, foreign.join(QStringLiteral("、")));
}

} // namespace personnel
