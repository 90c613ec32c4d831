#include "PersonnelFile.h"

#include "BackupError.h"
#include "DbError.h"

#include "SqliteFile.h"

#include "ForeignObjects.h"
#include "SchemaVersion.h"

#include "DbError.h"
#include "Sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

namespace backup {

namespace {

// The first column of every row; throws BackupError.
QStringList firstColumn(sqlite3 *db, const QString &sql)
{
    try {
        return db::sqliteFirstColumn(db, sql);
    } catch (const db::DbError &) {
        failWith({}, db, sqlite3_extended_errcode(db));
    }
}

QStringList columnsOf(sqlite3 *db, const QString &table)
{
    return firstColumn(db, QStringLiteral("SELECT name FROM pragma_table_info(%1) ORDER BY cid")
                               .arg(QLatin1Char('\'') + table + QLatin1Char('\'')));
}

// The tables and columns of the schema as the data layer makes them, read
// from a database made in memory, so the check can never drift from it.
struct Expected {
    QStringList tables;
    QList<QStringList> columns;
};

const Expected &expected()
{
    static const Expected e = [] {
        Expected x;
        const Sqlite db = db::openSqliteMemory();
        sqlite3 *raw = db.get();
        personnel::buildFile(raw);
        x.tables = firstColumn(raw, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY rowid"));
        for (const QString &t : x.tables)
            x.columns << columnsOf(raw, t);
        return x;
    }();
    return e;
}

const QString AccountsTable = QStringLiteral("tbdlxx");

bool hasSqliteHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

QString schemaProblem(sqlite3 *db)
{
    const QStringList present = firstColumn(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
    const Expected &e = expected();
    for (int i = 0; i < e.tables.size(); ++i) {
        const QString &table = e.tables[i];
        if (!present.contains(table))
            return QStringLiteral("缺少表 %1").arg(table);
        const QStringList columns = columnsOf(db, table);
        if (table == AccountsTable) {
            // Readers of the accounts take whole rows, so it may carry more columns.
            for (const QString &c : e.columns[i])
                if (!columns.contains(c))
                    return QStringLiteral("表 %1 缺少列 %2").arg(table, c);
        } else if (columns != e.columns[i]) {
            return QStringLiteral("表 %1 的列不是人事数据库的列（%2）").arg(table, columns.join(QLatin1Char(',')));
        }
    }
    if (!present.contains(QStringLiteral("perlona_gate")))
        return QStringLiteral("没有数据库密码");
    return {};
}

} // namespace

QString PersonnelFile::integrityProblem(sqlite3 *db)
{
    try {
        const QStringList findings = firstColumn(db, QStringLiteral("PRAGMA integrity_check(10)"));
        if (findings == QStringList{QStringLiteral("ok")})
            return {};
        return findings.join(QLatin1Char('\n'));
    } catch (const BackupError &e) {
        return e.message();
    }
}

QString PersonnelFile::problem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("文件不存在");
    if (!info.isFile())
        return QStringLiteral("不是文件");
    if (!hasSqliteHeader(path))
        return QStringLiteral("不是 SQLite 数据库文件");
    try {
        Sqlite db = openFile(path, SQLITE_OPEN_READWRITE);
        // The schema first: a foreign database is named as such, not as damaged.
        const QString schema = schemaProblem(db.get());
        if (!schema.isEmpty())
            return QStringLiteral("不是 Perlona 的人事数据库：") + schema;
        const QStringList foreign = personnel::foreignSchemaObjects(db.get());
        if (!foreign.isEmpty())
            return QStringLiteral("不是 Perlona 的人事数据库：其中有不属于 Perlona 的对象：%1")
                .arg(foreign.join(QStringLiteral("、")));
        const QString integrity = integrityProblem(db.get());
        if (!integrity.isEmpty())
            return QStringLiteral("数据库已损坏（integrity_check）：") + integrity;
    } catch (const BackupError &e) {
        return e.message();
    } catch (const db::DbError &e) {
        return e.description();
    }
    return {};
}

QList<QPair<QString, qint64>> PersonnelFile::rowCounts(const QString &path)
{
    Sqlite db = openFile(path, SQLITE_OPEN_READONLY);
    QList<QPair<QString, qint64>> counts;
    for (const QString &table : expected().tables) {
        const QStringList n = firstColumn(db.get(), QStringLiteral("SELECT count(*) FROM %1").arg(db::quoteIdentifier(table)));
        counts.append({table, n.value(0).toLongLong()});
    }
    return counts;
}

QList<QPair<qint64, QString>> PersonnelFile::historyChain(const QString &path)
{
    Sqlite db = openFile(path, SQLITE_OPEN_READONLY);
    if (firstColumn(db.get(), QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='tbxgjl'"))
            .isEmpty())
        return {};
    const QStringList rows =
        firstColumn(db.get(), QStringLiteral("SELECT ixh || ' ' || vchash FROM tbxgjl ORDER BY ixh"));
    QList<QPair<qint64, QString>> chain;
    chain.reserve(rows.size());
    for (const QString &row : rows)
        chain.append({row.section(QLatin1Char(' '), 0, 0).toLongLong(), row.section(QLatin1Char(' '), 1)});
    return chain;
}

} // namespace backup
