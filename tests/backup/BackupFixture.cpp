/*
 * Prepares and inspects database files for the backup tests, past the program's own database code.
 * Rows are written and counted over SQLite connections that last for one call, so no state is
 * shared between calls. Damage is done in steps that depend on their order: known keys are
 * inserted, the log is emptied into the main file, and then one byte of that file is changed. A
 * failing ASSERT ends only the helper it stands in; the calling test goes on.
 */
#include "BackupFixture.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

namespace backuptest {

ToolRun setupTool(const QStringList &arguments)
{
    return testsupport::runProgram(testsupport::TestEnvironment::buildProgramFolder() + QStringLiteral("/perlona-setup"),
                                   arguments);
}

namespace {

// Ties the connection to a scope, so a helper left early by an ASSERT still closes it and an open
// transaction is not committed. Without SQLITE_OPEN_CREATE a missing file is not created.
struct Raw {
    sqlite3 *db = nullptr;
    explicit Raw(const QString &path, int flags = SQLITE_OPEN_READWRITE)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
        sqlite3_busy_timeout(db, 5000);
    }
    ~Raw() { sqlite3_close_v2(db); }
};

} // namespace

void addEmployees(const QString &database, const QString &prefix, int count, int photoBytes)
{
    Raw raw(database);
    // One transaction for all rows spares a commit for each insert.
    ASSERT_EQ(sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw.db);
    sqlite3_stmt *employee = nullptr;
    sqlite3_stmt *salary = nullptr;
    sqlite3_prepare_v2(raw.db, "insert into tbygjbxx (cbh, vcxm, izp) values (?, ?, ?)", -1, &employee, nullptr);
    sqlite3_prepare_v2(raw.db, "insert into tbyggz (vcxm, fdx) values (?, 1000)", -1, &salary, nullptr);
    // Lives until the last step, so it can be bound as SQLITE_STATIC without a copy. `key` is new
    // in each round and is bound as SQLITE_TRANSIENT, which makes SQLite copy it.
    const QByteArray photo(photoBytes, 'p');
    for (int i = 1; i <= count; ++i) {
        const QByteArray key = (prefix + QString::number(i)).toUtf8();
        sqlite3_bind_text(employee, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(employee, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        if (photoBytes > 0)
            sqlite3_bind_blob(employee, 3, photo.constData(), int(photo.size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(employee, 3);
        ASSERT_EQ(sqlite3_step(employee), SQLITE_DONE) << sqlite3_errmsg(raw.db);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(employee);
        sqlite3_bind_text(salary, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(salary), SQLITE_DONE) << sqlite3_errmsg(raw.db);
        sqlite3_reset(salary);
    }
    sqlite3_finalize(employee);
    sqlite3_finalize(salary);
    ASSERT_EQ(sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw.db);
}

qint64 rowCount(const QString &database, const QString &table)
{
    Raw raw(database, SQLITE_OPEN_READONLY);
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QStringLiteral("select count(*) from %1").arg(table).toUtf8();
    // Fails for a missing table as well as for a file that is no database.
    if (sqlite3_prepare_v2(raw.db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return -1;
    const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

void execOn(const QString &database, const char *sql)
{
    Raw raw(database);
    ASSERT_EQ(sqlite3_exec(raw.db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw.db);
}

void damage(const QString &database)
{
    addEmployees(database, QStringLiteral("KEY"), 50);
    // Every page into the main file, so the edit below is what the engine reads.
    execOn(database, "PRAGMA wal_checkpoint(TRUNCATE)");
    QByteArray bytes = contents(database);
    // Keys run from KEY1 to KEY50, so KEY42 exists and is not the beginning of a longer one.
    const qsizetype at = bytes.indexOf("KEY42");
    ASSERT_GE(at, 0);
    // KEY42 becomes ZEY42 in one place only. The length stays the same, so nothing else in the
    // page moves.
    bytes[at] = 'Z';
    writeFile(database, bytes);
}

QStringList filesIn(const QString &folder, const QString &pattern)
{
    // Without QDir::Hidden the partial copies, whose names begin with a dot, would go unnoticed. A
    // missing folder gives an empty list.
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace backuptest
