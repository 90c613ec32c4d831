#include "SqliteProvider.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "PasswordGate.h"
#include "Snapshot.h"
#include "SqliteError.h"
#include "SqliteStatement.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>
#include <vector>

namespace db::detail {

namespace {

constexpr int DefaultBusyTimeoutMs = 5000;

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Open failures get a description that says what is wrong with the file.
[[noreturn]] void refuseOpen(const DbError &e, int code, const QString &path)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw DbError(Err::Fail, QStringLiteral("文件不是有效的数据库：") + path);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DbError(Err::Fail, QStringLiteral("数据库文件被其他程序锁定：") + path);
    case SQLITE_READONLY:
        throw DbError(Err::Fail, QStringLiteral("数据库文件是只读的：") + path);
    case SQLITE_CANTOPEN:
        throw DbError(Err::Fail, QStringLiteral("无法打开数据库文件：") + path);
    default:
        throw e;
    }
}

int errorCode(sqlite3 *db)
{
    return db ? sqlite3_extended_errcode(db) : SQLITE_CANTOPEN;
}

} // namespace

SqliteProvider::SqliteProvider(const ConnectionString &cs)
    : m_path(cs.value(QStringLiteral("data source")))
{
    if (m_path.isEmpty())
        throw DbError(Err::Fail, QStringLiteral("连接字符串缺少数据库文件（data source）"));
    const QFileInfo file(m_path);
    if (!file.exists())
        throw DbError(Err::Fail, QStringLiteral("数据库文件不存在：") + m_path);
    if (!file.isFile())
        throw DbError(Err::Fail, QStringLiteral("文件不是有效的数据库：") + m_path);

    bool ok = true;
    const int timeout = cs.value(QStringLiteral("busy timeout")).toInt(&ok);
    try {
        m_db = openSqliteFile(m_path);
    } catch (const DbError &e) {
        refuseOpen(e, SQLITE_CANTOPEN, m_path);
    }
    sqlite3 *raw = m_db.get();
    sqlite3_busy_timeout(raw, ok && timeout > 0 ? timeout : DefaultBusyTimeoutMs);

    // A file the process may not write opens read-only without a word; WAL
    // also needs to create its side files in the folder.
    if (sqlite3_db_readonly(raw, "main") == 1 || !QFileInfo(file.absolutePath()).isWritable())
        throw DbError(Err::Fail, QStringLiteral("数据库文件是只读的：") + m_path);
    try {
        sqliteExec(raw, "PRAGMA journal_mode=WAL");
        sqliteExec(raw, "PRAGMA synchronous=FULL");
    } catch (const DbError &e) {
        refuseOpen(e, errorCode(raw), m_path);
    }
    try {
        PasswordGate::verify(raw, cs.value(QStringLiteral("database password")));
    } catch (const DbError &e) {
        // The gate's own refusals leave the engine's code at OK and pass through.
        refuseOpen(e, errorCode(raw), m_path);
    }
    // A window that could never save is refused now rather than at its first save.
    try {
        sqliteExec(raw, "BEGIN IMMEDIATE");
        sqliteExec(raw, "ROLLBACK");
    } catch (const DbError &e) {
        refuseOpen(e, errorCode(raw), m_path);
    }
}

SqliteProvider::~SqliteProvider() = default;

sqlite3 *SqliteProvider::db() const
{
    if (!m_db)
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    return m_db.get();
}

void SqliteProvider::fill(SqliteStatement &st, Snapshot &snapshot, int firstColumn, bool withRowid)
{
    sqlite3_stmt *h = st.handle();
    const int columns = snapshot.columnCount();
    std::vector<char> lazy(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        lazy[size_t(c)] = snapshot.sizeOnly(c);
    while (st.step()) {
        if (withRowid)
            snapshot.appendRowid(sqlite3_column_int64(h, 0));
        for (int c = 0; c < columns; ++c) {
            const int i = c + firstColumn;
            if (lazy[size_t(c)]) {
                if (sqlite3_column_type(h, i) == SQLITE_NULL)
                    snapshot.appendNull(c);
                else
                    snapshot.appendSize(c, sqlite3_column_int64(h, i));
                continue;
            }
            switch (sqlite3_column_type(h, i)) {
            case SQLITE_INTEGER: snapshot.appendInteger(c, sqlite3_column_int64(h, i)); break;
            case SQLITE_FLOAT: snapshot.appendReal(c, sqlite3_column_double(h, i)); break;
            case SQLITE_TEXT: {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(h, i));
                snapshot.appendText(c, t, sqlite3_column_bytes(h, i));
                break;
            }
            case SQLITE_BLOB: {
                const void *b = sqlite3_column_blob(h, i);
                snapshot.appendBlob(c, b, sqlite3_column_bytes(h, i));
                break;
            }
            default: snapshot.appendNull(c); break;
            }
        }
        snapshot.endRow();
    }
    snapshot.finish();
}

std::unique_ptr<Snapshot> SqliteProvider::tableSnapshot(const QString &table)
{
    sqlite3 *raw = db();
    // The columns as the table declares them, then one pass that reads the
    // rowid too and only the size of long binary values.
    auto snapshot = std::make_unique<Snapshot>();
    QString select = QStringLiteral("SELECT rowid");
    {
        SqliteStatement shape(raw, QStringLiteral("SELECT * FROM ") + quoteIdentifier(table));
        const int n = sqlite3_column_count(shape.handle());
        for (int i = 0; i < n; ++i) {
            const QString name = QString::fromUtf8(sqlite3_column_name(shape.handle(), i));
            const char *decl = sqlite3_column_decltype(shape.handle(), i);
            const auto type = Snapshot::fromDeclaredType(QString::fromUtf8(decl ? decl : ""));
            const bool sizeOnly = type == FieldType::Binary;
            snapshot->addColumn(name, type, sizeOnly);
            select += sizeOnly ? QStringLiteral(", length(%1)").arg(quoteIdentifier(name))
                               : QStringLiteral(", ") + quoteIdentifier(name);
        }
    }
    select += QStringLiteral(" FROM ") + quoteIdentifier(table);
    SqliteStatement st(raw, select);
    fill(st, *snapshot, 1, true);
    snapshot->setTable(table);
    return snapshot;
}

std::unique_ptr<Snapshot> SqliteProvider::query(const QString &sql, const QVector<QVariant> &parameters)
{
    sqlite3 *raw = db();
    static const QRegularExpression wholeTable(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    if (parameters.isEmpty()) {
        const auto m = wholeTable.match(sql);
        if (m.hasMatch())
            return tableSnapshot(m.captured(1));
    }
    SqliteStatement st(raw, sql);
    if (st.hasMore())
        throw DbError(Err::ErrorsInCommand, QStringLiteral("一次只能执行一条语句"));
    st.bindAll(parameters);
    auto snapshot = std::make_unique<Snapshot>();
    const int n = sqlite3_column_count(st.handle());
    for (int i = 0; i < n; ++i) {
        const char *decl = sqlite3_column_decltype(st.handle(), i);
        snapshot->addColumn(QString::fromUtf8(sqlite3_column_name(st.handle(), i)),
                            Snapshot::fromDeclaredType(QString::fromUtf8(decl ? decl : "")), false);
    }
    fill(st, *snapshot, 0, false);
    return snapshot;
}

int SqliteProvider::execute(const QString &sql, const QVector<QVariant> &parameters)
{
    sqlite3 *raw = db();
    SqliteStatement st(raw, sql);
    if (st.hasMore())
        throw DbError(Err::ErrorsInCommand, QStringLiteral("一次只能执行一条语句"));
    st.bindAll(parameters);
    while (st.step()) {
    }
    return sqlite3_stmt_readonly(st.handle()) ? 0 : sqlite3_changes(raw);
}

QVariant SqliteProvider::readValue(const QString &table, const QString &column, qint64 rowid)
{
    SqliteStatement st(db(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?")
                                 .arg(quoteIdentifier(column), quoteIdentifier(table)));
    st.bind(1, QVariant::fromValue(qlonglong(rowid)));
    if (!st.step())
        return QVariant();
    sqlite3_stmt *h = st.handle();
    switch (sqlite3_column_type(h, 0)) {
    case SQLITE_INTEGER: return QVariant::fromValue(qlonglong(sqlite3_column_int64(h, 0)));
    case SQLITE_FLOAT: return sqlite3_column_double(h, 0);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(h, 0)),
                                 sqlite3_column_bytes(h, 0));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(h, 0)),
                          sqlite3_column_bytes(h, 0));
    default: return QVariant();
    }
}

} // namespace db::detail
