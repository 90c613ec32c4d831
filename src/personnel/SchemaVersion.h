#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <stdexcept>

struct sqlite3;

namespace db {
class Connection;
struct PersonnelTable;
} // namespace db

namespace personnel {

// The layout of the personnel database has a version: the number of upgrade
// steps it has been through (SchemaSteps.cpp). A file keeps it in
// PRAGMA user_version, a server database in the one-row table
// perlona_schema_version. Version 1 is the five personnel tables; a file made
// before versions existed says 0 and, holding the five tables, is version 1
// as it is.

// What a step changes, on either engine. The runner holds the step's
// transaction and writes the new version in it; a step only says what to make.
class SchemaChange {
public:
    virtual ~SchemaChange() = default;
    virtual bool onServer() const = 0;
    // Runs one statement without parameters. Throws db::DbError.
    virtual void run(const QString &sql) = 0;
    // A table whose columns take their type and checks from their kind
    // (db::columnKind), as the personnel tables do on this engine; on the
    // server it ends with the hidden row identity "rowid".
    void createTable(const db::PersonnelTable &table);
};

struct SchemaStep {
    QString name; // what it brings, for the operator
    void (*apply)(SchemaChange &change);
};

// The steps in order: step i takes version i to version i + 1.
const QVector<SchemaStep> &schemaSteps();
// The version this program makes and reads.
int currentSchemaVersion();

// A failed upgrade or a database this program may not touch; the message is
// meant for the operator.
class SchemaError : public std::runtime_error {
public:
    explicit SchemaError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// The message for a database newer than the program (names both versions).
QString newerDatabaseMessage(const QString &where, int version, int known = currentSchemaVersion());

// ---- File (SQLite) ----

// The file's version: its user_version, or 1 for a file of version 0 that
// holds the five personnel tables (0 for one without them). Throws db::DbError.
int fileVersion(sqlite3 *db);
// The number the file records (user_version) as it is. Throws db::DbError.
int recordedFileVersion(sqlite3 *db);
// Builds the layout of `version` into an empty database inside the caller's
// transaction and records the version.
void buildFile(sqlite3 *db, int version = currentSchemaVersion(), const QVector<SchemaStep> &steps = schemaSteps());
// Takes the file from its version to the last of `steps`, each step in a
// transaction of its own that also records its version. A file recorded as
// version 0 with the five tables is first marked 1. Throws SchemaError naming
// the step that failed (its transaction is rolled back, so the file stays at
// the version before it), or when the file is newer or not a personnel
// database; nothing is written then.
void upgradeFile(sqlite3 *db, const QVector<SchemaStep> &steps = schemaSteps());

// One object of a file's schema, as sqlite_master lists it.
struct SchemaObject {
    QString type;  // table, index, trigger, view
    QString name;
    QString table; // the table it belongs to
    QString sql;   // as the engine keeps it; empty for automatic indexes
    bool operator==(const SchemaObject &) const = default;
};
// The schema objects of `db` (the engine's own sqlite_* objects left out),
// ordered by type and name.
QVector<SchemaObject> schemaObjects(sqlite3 *db);
// The schema objects a file of `version` holds: the steps up to it run on a
// database in memory, plus the password gate.
QVector<SchemaObject> schemaAtVersion(int version, const QVector<SchemaStep> &steps = schemaSteps());
// The columns of `table` in order, as the layout of `version` makes them.
QStringList columnsAtVersion(const QString &table, int version = currentSchemaVersion());

// ---- Server (PostgreSQL) ----

// The server database's version: the one its version table holds; without
// that table 1 when the five personnel tables are there, else 0.
// Throws db::DbError.
int serverVersion(db::Connection &connection);
// Builds the layout of `version` on an empty server database, all or
// nothing. Throws db::DbError.
void buildServer(db::Connection &connection, int version = currentSchemaVersion(),
                 const QVector<SchemaStep> &steps = schemaSteps());
// As upgradeFile, on the server: each step in a transaction under an
// advisory lock, so that desks upgrading at once run every step once.
void upgradeServer(db::Connection &connection, const QVector<SchemaStep> &steps = schemaSteps());

} // namespace personnel
