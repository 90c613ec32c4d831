#pragma once

#include <QString>

namespace db {

// The personnel database: tbygjbxx, tbygkqxx, tbyggzpj, tbyggz, tbdlxx with
// their columns in order, types enforced, unique keys, and the database
// password gate.
QString personnelSchemaSql();

// One column's definition on the file, its type and check told by its name
// (PersonnelTables.h), a unique key when asked.
QString sqliteColumnSql(const QString &name, bool unique = false);

// Creates a new personnel database at `path` (file mode 0600) with the schema
// and the gate set to `databasePassword`. Throws DbError when the file exists
// or cannot be written.
void createPersonnelDatabase(const QString &path, const QString &databasePassword);

// Sets the gate of an existing database to `newPassword`. Throws DbError.
void setDatabasePassword(const QString &path, const QString &newPassword);

} // namespace db
