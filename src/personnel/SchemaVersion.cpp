/*
 * Reads the version of a personnel database, builds a new one at a given version and takes an
 * older one forward, on SQLite or PostgreSQL. The steps are written once against SchemaChange:
 * FileChange runs each statement at once in the caller's transaction, while ServerChange collects
 * them until commit() sends them as one block. Both upgrade loops read the version afresh on each
 * pass, move it on and stop when it equals the number of steps. A step and its new version number
 * go into the same transaction, so the two cannot drift apart.
 */
#include "SchemaVersion.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "PersonnelSchema.h"
#include "PersonnelTables.h"
#include "PostgresSchema.h"
#include "Recordset.h"
#include "PasswordGate.h"
#include "Sqlite.h"
#include "SqliteStatement.h"

#include <sqlite3.h>

namespace personnel {

namespace {

const QString VersionTable = QStringLiteral("perlona_schema_version");
// Any number of our own: every desk upgrading the same server waits on it.
constexpr qint64 UpgradeLockKey = 0x5045524C4F4E41; // "PERLONA"

QString stepFailedMessage(int from, const SchemaStep &step, const QString &why)
{
    // With from = 2 this reports step 3, version 2 to 3. The error text goes in last, so a percent
    // sign in it is not taken for a placeholder.
    return QStringLiteral("数据库升级失败：第 %1 步“%2”（版本 %3 升到 %4）出错：%5\n数据库仍是版本 %3，未改动。")
        .arg(from + 1)
        .arg(step.name)
        .arg(from)
        .arg(from + 1)
        .arg(why);
}

QString notPersonnelMessage()
{
    return QStringLiteral("数据库中没有人事表，不是 Perlona 的人事数据库；未改动。");
}

// ---- File ----

class FileChange : public SchemaChange {
public:
    explicit FileChange(sqlite3 *db) : m_db(db) {}
    bool onServer() const override { return false; }
    void run(const QString &sql) override { db::sqliteExec(m_db, sql); }

private:
    sqlite3 *m_db;
};

void setUserVersion(sqlite3 *db, int version)
{
    db::sqliteExec(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool fileHoldsPersonnelTables(sqlite3 *db)
{
    // One missing table is enough for false; tables beyond the list do not matter.
    for (const db::PersonnelTable &t : db::personnelTables()) {
        db::SqliteStatement st(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"));
        st.bind(1, t.name);
        if (!st.step())
            return false;
    }
    return true;
}

// ---- Server ----

// A step's statements on the server, sent as one anonymous code block: one
// statement, so all or nothing whatever the driver's own transaction mode,
// and under the upgrade lock, with the version checked and written inside.
class ServerChange : public SchemaChange {
public:
    bool onServer() const override { return true; }
    // Only queues the statement: an error in it shows up in commit(), not while the step is being
    // applied.
    void run(const QString &sql) override { m_statements << sql; }

    // Runs the statements after taking the lock, when the recorded version is
    // still `from` (no version table when `from` is 0), and records `to`.
    void commit(db::Connection &connection, int from, int to)
    {
        // The lock comes before the version check: the other way round, two desks could both find
        // the old version and both run the step. It is given up when the transaction ends.
        QString body = QStringLiteral("perform pg_advisory_xact_lock(%1);\n").arg(UpgradeLockKey);
        if (from == 0)
            body += QStringLiteral("if to_regclass('%1') is not null then return; end if;\n").arg(VersionTable);
        else
            body += QStringLiteral("if (select version from %1) <> %2 then return; end if;\n").arg(VersionTable).arg(from);
        // Each statement becomes a string literal inside the block, so its own quotes are doubled:
        // default 'x' is sent as default ''x''. The loop works on a copy because replace() changes
        // the string in place.
        for (QString statement : std::as_const(m_statements))
            body += QStringLiteral("execute '%1';\n").arg(statement.replace(QLatin1Char('\''), QStringLiteral("''")));
        if (from == 0)
            body += QStringLiteral("create table %1 (\n  version integer not null,\n"
                                   "  one boolean primary key default true check (one)\n);\n"
                                   "insert into %1 (version) values (%2);\n")
                        .arg(VersionTable)
                        .arg(to);
        else
            body += QStringLiteral("update %1 set version = %2;\n").arg(VersionTable).arg(to);
        db::Command command(connection);
        // An early return inside the block is no error, so the caller is not told whether the
        // statements ran and has to read the version again to know. No statement may contain
        // $perlona$, which would end the block early.
        command.setText(QStringLiteral("do $perlona$\nbegin\n%1end\n$perlona$").arg(body));
        command.execute();
        m_statements.clear();
    }

private:
    QStringList m_statements;
};

db::Recordset serverQuery(db::Connection &connection, const QString &sql)
{
    db::Command command(connection);
    command.setText(sql);
    return command.executeQuery();
}

bool serverHasTable(db::Connection &connection, const QString &table)
{
    db::Command command(connection);
    command.setText(QStringLiteral("select count(*) from information_schema.tables "
                                   "where table_schema = current_schema() and table_name = ?"));
    command.addParameter(table);
    return command.executeQuery().valueAt(0, 0).toLongLong() > 0;
}

bool serverHoldsPersonnelTables(db::Connection &connection)
{
    for (const db::PersonnelTable &t : db::personnelTables())
        if (!serverHasTable(connection, t.name))
            return false;
    return true;
}

} // namespace

void SchemaChange::createTable(const db::PersonnelTable &table)
{
    // The table's SQL differs by engine, but both kinds go through run(), so a new table keeps its
    // place among the step's other statements.
    run(onServer() ? db::postgresTableSql(table) : db::personnelTableSql(table));
}

int currentSchemaVersion()
{
    return int(schemaSteps().size());
}

QString newerDatabaseMessage(const QString &where, int version, int known)
{
    return QStringLiteral("%1 的版本是 %2，比本程序的版本 %3 新，本程序不能使用它。请更新 Perlona 后再打开；数据库未改动。")
        .arg(where)
        .arg(version)
        .arg(known);
}

// ---- File ----

int recordedFileVersion(sqlite3 *db)
{
    db::SqliteStatement st(db, QStringLiteral("PRAGMA user_version"));
    return st.step() ? sqlite3_column_int(st.handle(), 0) : 0;
}

int fileVersion(sqlite3 *db)
{
    const int version = recordedFileVersion(db);
    if (version == 0 && fileHoldsPersonnelTables(db))
        return 1;
    return version;
}

void buildFile(sqlite3 *db, int version, const QVector<SchemaStep> &steps)
{
    FileChange change(db);
    // Version 3 runs steps[0] to steps[2]; version 0 runs none.
    for (int i = 0; i < version && i < steps.size(); ++i)
        steps[i].apply(change);
    setUserVersion(db, version);
}

void upgradeFile(sqlite3 *db, const QVector<SchemaStep> &steps)
{
    const int known = int(steps.size());
    // The usual case reads one number and takes no write lock.
    const int found = recordedFileVersion(db);
    if (found == known)
        return;
    if (found > known)
        throw SchemaError(newerDatabaseMessage(QStringLiteral("数据库"), found, known));
    // Each pass is one transaction. With three steps known, a file recorded as 0 is marked 1, then
    // gets steps[1], then steps[2], and the fourth pass reads 3 and returns.
    for (;;) {
        db::SqliteTransaction tx(db);
        // Read again under the write lock: another program may have gone first.
        const int version = recordedFileVersion(db);
        if (version == known)
            return;
        if (version > known)
            throw SchemaError(newerDatabaseMessage(QStringLiteral("数据库"), version, known));
        if (version == 0) {
            // Made before versions were recorded: the five tables are version 1 as they are.
            if (!fileHoldsPersonnelTables(db))
                throw SchemaError(notPersonnelMessage());
            setUserVersion(db, 1);
            // Committed on its own, so the mark stays even if a later step fails; the next pass
            // then starts from version 1.
            tx.commit();
            continue;
        }
        // Version 0 has been dealt with above, so steps[0], which makes the first tables, does not
        // run on a file that already holds them.
        const SchemaStep &step = steps[version];
        try {
            FileChange change(db);
            step.apply(change);
            // SQLite keeps user_version in the database file itself, so a rollback takes the
            // number back together with the step's changes.
            setUserVersion(db, version + 1);
            tx.commit();
        } catch (const db::DbError &e) {
            throw SchemaError(stepFailedMessage(version, step, e.description()));
        } catch (const std::exception &e) {
            throw SchemaError(stepFailedMessage(version, step, QString::fromLocal8Bit(e.what())));
        }
    }
}

QVector<SchemaObject> schemaObjects(sqlite3 *db)
{
    // An underscore matches any character in LIKE, hence the escape: without it a name such as
    // sqliteXnotes would be left out too.
    db::SqliteStatement st(db, QStringLiteral("SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master "
                                                      "WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                                                      "ORDER BY type, name"));
    QVector<SchemaObject> objects;
    const auto text = [&](int column) {
        // The pointer from SQLite is good only until the next step(), so the text is copied into a
        // QString here.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), column)));
    };
    while (st.step())
        objects.append({text(0), text(1), text(2), text(3)});
    return objects;
}

QVector<SchemaObject> schemaAtVersion(int version, const QVector<SchemaStep> &steps)
{
    // The handle owns the database in memory and has to outlive every use of raw.
    const db::SqliteHandle memory = db::openSqliteMemory();
    sqlite3 *raw = memory.get();
    buildFile(raw, version, steps);
    // The password gate's table is not made by the steps, so it is added here to match what a file
    // holds.
    db::sqliteExec(raw, db::PasswordGate::tableSql());
    return schemaObjects(raw);
}

QStringList columnsAtVersion(const QString &table, int version)
{
    const db::SqliteHandle memory = db::openSqliteMemory();
    sqlite3 *raw = memory.get();
    buildFile(raw, version);
    db::SqliteStatement st(raw, QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
    st.bind(1, table);
    QStringList columns;
    while (st.step())
        columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st.handle(), 0)));
    return columns;
}

// ---- Server ----

int serverVersion(db::Connection &connection)
{
    if (serverHasTable(connection, VersionTable))
        return serverQuery(connection, QStringLiteral("select version from %1").arg(VersionTable)).valueAt(0, 0).toInt();
    return serverHoldsPersonnelTables(connection) ? 1 : 0;
}

void buildServer(db::Connection &connection, int version, const QVector<SchemaStep> &steps)
{
    ServerChange change;
    for (int i = 0; i < version && i < steps.size(); ++i)
        steps[i].apply(change);
    // Nothing has reached the server until here. Starting from 0 makes the block create the
    // version table as well, after the steps' own statements.
    change.commit(connection, 0, version);
}

void upgradeServer(db::Connection &connection, const QVector<SchemaStep> &steps)
{
    const int known = int(steps.size());
    for (;;) {
        // Each pass sees what a desk upgrading at the same time has done.
        const bool recorded = serverHasTable(connection, VersionTable);
        const int version = serverVersion(connection);
        if (version > known)
            throw SchemaError(newerDatabaseMessage(QStringLiteral("服务器上的数据库"), version, known));
        if (recorded && version == known)
            return;
        ServerChange change;
        if (!recorded) {
            // Made before versions were recorded: the five tables are version 1 as they are.
            if (version == 0)
                throw SchemaError(notPersonnelMessage());
            // No statements are queued, so this only creates the version table with 1 in it. If
            // another desk has created it since the check above, the block does nothing and the
            // next pass reads that desk's version.
            change.commit(connection, 0, 1);
            continue;
        }
        const SchemaStep &step = steps[version];
        try {
            step.apply(change);
            // Should another desk have taken this step first, the recorded version no longer
            // equals version, the block returns without changes, and the loop goes on from the
            // newer number.
            change.commit(connection, version, version + 1);
        } catch (const db::DbError &e) {
            throw SchemaError(stepFailedMessage(version, step, e.description()));
        } catch (const std::exception &e) {
            throw SchemaError(stepFailedMessage(version, step, QString::fromLocal8Bit(e.what())));
        }
    }
}

} // namespace personnel
