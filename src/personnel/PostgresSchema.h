#pragma once

#include <QStringList>

namespace db {

class Connection;
struct PersonnelTable;

// The personnel database on a PostgreSQL server: the same tables and columns
// in the same order as the file's schema, the same unique keys, and checks
// named after their column where the type alone lets a value through that
// the file refuses (amounts beyond ±1e300, infinite or NaN ones, dates
// outside years 1 to 9999).
// Each table ends with a hidden column "rowid", an identity that stays with
// its row for life, by which a recordset writes back and reads single rows.
QString postgresTableSql(const PersonnelTable &table);
// The five personnel tables of version 1, one statement per entry.
QStringList postgresSchemaStatements();

// One column's definition on the server, as the schema writes it in `table`.
QString postgresColumnSql(const QString &table, const QString &name, bool unique = false);

// Creates the schema on an open connection to an empty database, all or
// nothing. Throws DbError.
void createPostgresSchema(Connection &connection);

} // namespace db
