#include "PostgresSchema.h"

#include "PersonnelTables.h"
#include "SchemaVersion.h"

namespace db {

QString postgresColumnSql(const QString &table, const QString &name, bool unique)
{
    QString type;
    QString check;
    switch (columnKind(name)) {
    case ColumnKind::Bytes:
        type = QStringLiteral("bytea");
        break;
    case ColumnKind::DateTime:
        // Whole seconds, as the file keeps them.
        type = QStringLiteral("timestamp(0)");
        check = QStringLiteral("%1 between '0001-01-01 00:00:00' and '9999-12-31 23:59:59'");
        break;
    case ColumnKind::Date:
        type = QStringLiteral("date");
        check = QStringLiteral("%1 between '0001-01-01' and '9999-12-31'");
        break;
    case ColumnKind::Number:
        type = QStringLiteral("double precision");
        // abs() of NaN is NaN, which compares above every number. The bound
        // is the file's, which leaves room for sums of amounts.
        check = QStringLiteral("abs(%1) <= 1e300");
        break;
    case ColumnKind::Integer:
        type = QStringLiteral("bigint");
        break;
    case ColumnKind::Text:
        type = QStringLiteral("text");
        break;
    }
    QString sql = QStringLiteral("  %1 %2").arg(name, type);
    // Named as the server would name it, so a refusal names table and column.
    if (unique)
        sql += QStringLiteral(" constraint %1_%2_key unique").arg(table, name);
    if (!check.isEmpty())
        sql += QStringLiteral(" constraint %1 check (%2)").arg(name, check.arg(name));
    return sql;
}

QString postgresTableSql(const PersonnelTable &table)
{
    QStringList lines;
    for (const QString &c : table.columns)
        lines << postgresColumnSql(table.name, c, c == table.key);
    lines << QStringLiteral("  rowid bigint generated always as identity primary key");
    return QStringLiteral("create table %1 (\n%2\n)").arg(table.name, lines.join(QStringLiteral(",\n")));
}

QStringList postgresSchemaStatements()
{
    QStringList statements;
    for (const PersonnelTable &t : personnelTables())
        statements << postgresTableSql(t);
    return statements;
}

void createPostgresSchema(Connection &connection)
{
    personnel::buildServer(connection);
}

} // namespace db
