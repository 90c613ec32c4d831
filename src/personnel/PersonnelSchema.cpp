#include "PersonnelSchema.h"

#include "DbError.h"
#include "PersonnelTables.h"
#include "SchemaVersion.h"
#include "PasswordGate.h"
#include "Sqlite.h"
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace db {

// A column of the schema by its kind. Each check is named after its column so
// that a refused value can be reported by column. date() alone lets
// 2023-02-30 through; the "+0 days" modifier normalises it, so it no longer
// matches the stored text.
QString sqliteColumnSql(const QString &name, bool unique)
{
    QString type;
    QString check;
    switch (columnKind(name)) {
    case ColumnKind::Bytes:
        type = QStringLiteral("BLOB");
        break;
    case ColumnKind::DateTime:
        type = QStringLiteral("DATETIME");
        check = QStringLiteral("%1 IS NULL OR (typeof(%1)='text' AND datetime(%1, '+0 days') IS %1)");
        break;
    case ColumnKind::Date:
        type = QStringLiteral("DATE");
        check = QStringLiteral("%1 IS NULL OR (typeof(%1)='text' AND date(%1, '+0 days') IS %1)");
        break;
    case ColumnKind::Number:
        type = QStringLiteral("REAL");
        // An amount beyond the double range arrives as infinity; it is no
        // amount. The bound leaves room for the net pay, a sum of ten
        // amounts, to stay finite too (infinities that cancel there would
        // come out as Null).
        check = QStringLiteral("typeof(%1) IN ('integer','null') OR (typeof(%1)='real' AND abs(%1)<=1e300)");
        break;
    case ColumnKind::Integer:
        type = QStringLiteral("INTEGER");
        check = QStringLiteral("typeof(%1) IN ('integer','null')");
        break;
    case ColumnKind::Text:
        type = QStringLiteral("TEXT");
        break;
    }
    QString sql = QStringLiteral("  %1 %2").arg(name, type);
    if (unique)
        sql += QStringLiteral(" UNIQUE");
    if (!check.isEmpty())
        sql += QStringLiteral(" CONSTRAINT %1 CHECK (%2)").arg(name, check.arg(name));
    return sql;
}

QString personnelTableSql(const PersonnelTable &table)
{
    QStringList lines;
    for (const QString &c : table.columns)
        lines << sqliteColumnSql(c, c == table.key);
    return QStringLiteral("CREATE TABLE %1 (\n%2\n);\n").arg(table.name, lines.join(QStringLiteral(",\n")));
}

QString personnelSchemaSql()
{
    QString sql;
    for (const PersonnelTable &t : personnelTables())
        sql += personnelTableSql(t);
    return sql;
}

void createPersonnelDatabase(const QString &path, const QString &databasePassword)
{
    if (QFileInfo::exists(path))
        throw DbError(Err::Fail, QStringLiteral("数据库文件已存在：") + path);
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DbError(Err::Fail, QStringLiteral("无法创建数据库文件：") + path);
    ::fchmod(fd, 0600);
    ::close(fd);
    try {
        SqliteHandle db = openSqliteFile(path);
        sqliteExec(db.get(), "PRAGMA journal_mode=WAL");
        sqliteExec(db.get(), "PRAGMA synchronous=FULL");
        SqliteTransaction tx(db.get());
        personnel::buildFile(db.get());
        sqliteExec(db.get(), PasswordGate::tableSql());
        PasswordGate::set(db.get(), databasePassword);
        tx.commit();
    } catch (...) {
        // Only the file this call made goes; nothing else is touched.
        QFile::remove(path);
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        throw;
    }
}

void setDatabasePassword(const QString &path, const QString &newPassword)
{
    if (!QFileInfo::exists(path))
        throw DbError(Err::Fail, QStringLiteral("数据库文件不存在：") + path);
    SqliteHandle db = openSqliteFile(path, false, 5000);
    SqliteTransaction tx(db.get());
    // An old file without the gate table gets one.
    sqliteExec(db.get(), "CREATE TABLE IF NOT EXISTS perlona_gate (hash TEXT NOT NULL)");
    PasswordGate::set(db.get(), newPassword);
    tx.commit();
}

} // namespace db
