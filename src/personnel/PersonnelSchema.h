#pragma once

#include <QString>

namespace db {

struct PersonnelTable;

// One column's definition on the file, its type and check told by its name
// (PersonnelTables.h), a unique key when asked.
QString sqliteColumnSql(const QString &name, bool unique = false);
// A table of the file: its columns in order, types enforced by their kind,
// its unique key.
QString personnelTableSql(const PersonnelTable &table);
// The five personnel tables of version 1: tbygjbxx, tbygkqxx, tbyggzpj,
// tbyggz, tbdlxx.
QString personnelSchemaSql();

// Creates a new personnel database at `path` (file mode 0600) with the
// layout of this program's version and the database password gate set to
// `databasePassword`. Throws DbError when the file exists or cannot be written.
void createPersonnelDatabase(const QString &path, const QString &databasePassword);

// Sets the gate of an existing database to `newPassword`. Throws DbError.
void setDatabasePassword(const QString &path, const QString &newPassword);

} // namespace db
