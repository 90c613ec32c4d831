#include "OdbcSession.h"

#include "DbError.h"
#include "OdbcError.h"
#include "Snapshot.h"
#include "WholeTable.h"
#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <sqlext.h>
#include <sqlucode.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace db::detail {

namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC wide characters are UTF-16");

std::optional<FieldType> typeOf(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR:
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
        return FieldType::Text;
    case SQL_TINYINT: case SQL_SMALLINT: case SQL_INTEGER: case SQL_BIGINT: case SQL_BIT:
        return FieldType::Integer;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: case SQL_NUMERIC: case SQL_DECIMAL:
        return FieldType::Number;
    case SQL_TYPE_DATE: case SQL_DATE:
        return FieldType::Date;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP:
        return FieldType::DateTime;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
        return FieldType::Binary;
    default:
        return std::nullopt;
    }
}

// A plain table or column name; anything else is never pasted into a statement.
bool isPlainName(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

const QString RowidName = QStringLiteral("rowid");

// insert, update or delete: a statement that changes rows and nothing else,
// so that it can run in a transaction (create database, say, cannot).
bool changesRows(const QString &sql)
{
    static const QRegularExpression dml(QStringLiteral("^\\s*(insert|update|delete)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
    return dml.match(sql).hasMatch();
}

} // namespace

// Parameter buffers that must live until the statement has run.
class OdbcSession::Bound {
public:
    void bind(const OdbcHandle &stmt, const QVector<QVariant> &parameters)
    {
        m_data.resize(size_t(parameters.size()));
        m_lengths.resize(size_t(parameters.size()));
        for (int i = 0; i < parameters.size(); ++i) {
            const QVariant &v = parameters[i];
            QByteArray &data = m_data[size_t(i)];
            SQLLEN &length = m_lengths[size_t(i)];
            SQLSMALLINT cType = SQL_C_WCHAR, sqlType = SQL_WVARCHAR;
            if (v.typeId() == QMetaType::QByteArray) {
                data = v.toByteArray();
                cType = SQL_C_BINARY;
                sqlType = SQL_LONGVARBINARY;
            } else if (v.typeId() == QMetaType::Double) {
                const double d = v.toDouble();
                data = QByteArray(reinterpret_cast<const char *>(&d), sizeof d);
                cType = SQL_C_DOUBLE;
                sqlType = SQL_DOUBLE;
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Bool) {
                const qint64 n = v.toLongLong();
                data = QByteArray(reinterpret_cast<const char *>(&n), sizeof n);
                cType = SQL_C_SBIGINT;
                sqlType = SQL_BIGINT;
            } else {
                QString s = v.typeId() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("yyyy-MM-dd"))
                    : v.typeId() == QMetaType::QDateTime
                    ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    : v.toString();
                data = QByteArray(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
            }
            length = v.isValid() && !(v.isNull() && v.typeId() != QMetaType::QString) ? SQLLEN(data.size())
                                                                                       : SQL_NULL_DATA;
            data.append(2, '\0'); // room and a terminator, never a null pointer
            const SQLULEN column = SQLULEN(std::max<qsizetype>(1, data.size() / 2));
            stmt.check(SQLBindParameter(stmt.get(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, cType, sqlType,
                                        column, 0, data.data(), SQLLEN(data.size()), &length),
                       QStringLiteral("绑定参数失败"));
        }
    }

private:
    std::vector<QByteArray> m_data;
    std::vector<SQLLEN> m_lengths;
};

OdbcSession::OdbcSession(const QString &name, const QString &user, QString password, int limitSeconds)
{
    m_env = std::make_unique<OdbcHandle>(SQL_HANDLE_ENV, SQLHANDLE(nullptr));
    SQLSetEnvAttr(m_env->get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    auto dbc = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, m_env->get());
    // A server that takes the connection but never answers (paused) must not
    // hold the sign-in: the driver gives up after the limit (connect_timeout).
    SQLSetConnectAttrW(dbc->get(), SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(limitSeconds)), 0);
    // Name, user and password go as separate arguments: the SQLite driver
    // reads a connection string without honouring braces, so a password with
    // ';' in it could otherwise name another database file.
    std::u16string wideName = name.toStdU16String();
    std::u16string wideUser = user.toStdU16String();
    std::u16string widePassword = password.toStdU16String();
    std::fill(password.begin(), password.end(), QChar(u'\0'));
    const SQLRETURN rc = SQLConnectW(dbc->get(), reinterpret_cast<SQLWCHAR *>(wideName.data()),
                                     SQLSMALLINT(wideName.size()), reinterpret_cast<SQLWCHAR *>(wideUser.data()),
                                     SQLSMALLINT(wideUser.size()), reinterpret_cast<SQLWCHAR *>(widePassword.data()),
                                     SQLSMALLINT(widePassword.size()));
    std::fill(widePassword.begin(), widePassword.end(), u'\0');
    dbc->check(rc, QStringLiteral("无法连接数据源“%1”").arg(name));
    dbc->setConnected();
    SQLWCHAR dbms[64] = {};
    SQLSMALLINT length = 0;
    SQLGetInfoW(dbc->get(), SQL_DBMS_NAME, dbms, SQLSMALLINT(sizeof dbms), &length);
    const QString engine = QString::fromUtf16(reinterpret_cast<const char16_t *>(dbms));
    m_dialect = engine.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) ? &Dialect::postgres()
                                                                                    : &Dialect::sqlite();
    m_dbc = std::move(dbc);
    // The server ends by itself a statement that runs past the limit (one
    // waiting for a lock another desk holds, say).
    if (onServer())
        run(QStringLiteral("set statement_timeout = %1").arg(qint64(limitSeconds) * 1000), {});
}

OdbcSession::~OdbcSession() = default;

void OdbcSession::check(const OdbcHandle &stmt, SQLRETURN rc, const QString &what)
{
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
        return;
    QString state;
    const QString text = stmt.diagnostics(&state);
    // The first statement after the server went away fails with HY000, the
    // later ones with 08S01; the driver knows the connection is dead.
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (m_dbc && !state.startsWith(QLatin1String("08")))
        SQLGetConnectAttrW(m_dbc->get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr);
    // A statement the server ended at the time limit is told as a lost
    // connection too; the next operation connects anew.
    if (state.startsWith(QLatin1String("08")) || dead == SQL_CD_TRUE || state == QLatin1String("57014")) {
        m_lost = true;
        throw OdbcError::connectionLost();
    }
    throw OdbcError::make(state, text, what);
}

std::unique_ptr<OdbcHandle> OdbcSession::run(const QString &sql, const QVector<QVariant> &parameters)
{
    auto stmt = std::make_unique<OdbcHandle>(SQL_HANDLE_STMT, m_dbc->get());
    std::u16string wide = sql.toStdU16String();
    check(*stmt, SQLPrepareW(stmt->get(), reinterpret_cast<SQLWCHAR *>(wide.data()), SQLINTEGER(wide.size())),
          QStringLiteral("语句有误"));
    SQLSMALLINT expected = 0;
    check(*stmt, SQLNumParams(stmt->get(), &expected), QStringLiteral("语句有误"));
    if (expected != parameters.size())
        throw DbError(Err::ErrorsInCommand,
                      QStringLiteral("语句需要 %1 个参数，给出了 %2 个").arg(expected).arg(parameters.size()));
    Bound bound;
    bound.bind(*stmt, parameters);
    check(*stmt, SQLExecute(stmt->get()), QStringLiteral("执行语句失败"));
    return stmt;
}

std::vector<OdbcSession::Described> OdbcSession::describe(OdbcHandle &stmt)
{
    SQLHANDLE h = stmt.get();
    SQLSMALLINT columns = 0;
    check(stmt, SQLNumResultCols(h, &columns), QStringLiteral("读取结果失败"));
    std::vector<Described> described;
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        check(stmt, SQLDescribeColW(h, c, name, SQLSMALLINT(std::size(name)), &nameLength, &sqlType, &size, &digits,
                                    &nullable),
              QStringLiteral("读取结果失败"));
        described.push_back({QString::fromUtf16(reinterpret_cast<const char16_t *>(name), nameLength), typeOf(sqlType)});
    }
    return described;
}

std::unique_ptr<Snapshot> OdbcSession::query(const QString &sql, const QVector<QVariant> &parameters)
{
    if (const QString table = wholeTableOf(sql, parameters); !table.isEmpty())
        return tableSnapshot(table);
    auto stmt = run(sql, parameters);
    auto snapshot = std::make_unique<Snapshot>();
    const std::vector<Described> described = describe(*stmt);
    if (described.empty()) {
        // A statement without a result set has run; fetching would fail after the change was made.
        snapshot->finish();
        return snapshot;
    }
    int rowid = -1;
    for (size_t c = 0; c < described.size(); ++c) {
        if (m_dialect->rowidIsColumn() && rowid < 0 && described[c].name.compare(RowidName, Qt::CaseInsensitive) == 0)
            rowid = int(c);
        else
            snapshot->addColumn(described[c].name, described[c].type, false);
    }
    fill(*stmt, *snapshot, 0, rowid);
    return snapshot;
}

namespace {

// The table's identity and columns as the server has them now: a change of
// either (or a table made anew) makes what a log tells of its rows meaningless.
const QString ShapeSql = QStringLiteral(
    "(select c.oid::text || ':' || string_agg(a.attname || ' ' || a.atttypid || ' ' || a.atttypmod, ','"
    " order by a.attnum) from pg_class c join pg_attribute a on a.attrelid = c.oid"
    " where c.oid = to_regclass(?::text) and a.attnum > 0 and not a.attisdropped group by c.oid)");
// 1 when no change of this connection's is in progress: a read then sees
// only committed rows, which a later rollback cannot take back.
const QString CleanSql = QStringLiteral("(case when pg_current_xact_id_if_assigned() is null then 1 else 0 end)");

// How often a connection prunes the log, and how old its entries may grow.
constexpr qint64 PruneEveryMs = 5 * 60 * 1000;
const QString PruneSql = QStringLiteral("select perlona_prune_changes(interval '10 minutes')");

} // namespace

QString OdbcSession::selectList(const Snapshot &snapshot) const
{
    QString select = QStringLiteral("rowid");
    for (int c = 0; c < snapshot.columnCount(); ++c)
        select += QStringLiteral(", ")
            + (snapshot.sizeOnly(c) ? m_dialect->byteLength(snapshot.columnName(c)) : snapshot.columnName(c));
    return select;
}

std::unique_ptr<Snapshot> OdbcSession::tableSnapshot(const QString &table)
{
    // The table's columns as the engine describes them, then one pass that
    // reads the row identity too and only the size of long binary values.
    std::vector<Described> described;
    {
        auto shape = run(QStringLiteral("select * from %1 where 1=0").arg(table), {});
        described = describe(*shape);
    }
    bool identified = !m_dialect->rowidIsColumn();
    auto snapshot = std::make_unique<Snapshot>();
    for (const Described &d : described) {
        if (m_dialect->rowidIsColumn() && d.name.compare(RowidName, Qt::CaseInsensitive) == 0) {
            identified = true;
            continue;
        }
        if (!isPlainName(d.name))
            identified = false;
        snapshot->addColumn(d.name, d.type, d.type == FieldType::Binary);
    }
    if (!identified) {
        // A table without the identity: every value is held, nothing written back.
        auto stmt = run(QStringLiteral("select * from %1").arg(table), {});
        auto plain = std::make_unique<Snapshot>();
        for (const Described &d : describe(*stmt))
            plain->addColumn(d.name, d.type, false);
        fill(*stmt, *plain, 0, -1);
        return plain;
    }
    // Unquoted names fold to lower case on the server; the recordset quotes them.
    const QString name = onServer() ? table.toLower() : table;
    if (onServer())
        stampBeforeRead(*snapshot, name);
    auto stmt = run(QStringLiteral("select %1 from %2 order by rowid").arg(selectList(*snapshot), table), {});
    fill(*stmt, *snapshot, 1, 0);
    snapshot->setTable(name);
    return snapshot;
}

void OdbcSession::stampBeforeRead(Snapshot &snapshot, const QString &table)
{
    // Taken before the rows are read: what commits in between is read now
    // and again at the next requery, never missed.
    const auto stamp = query(QStringLiteral("select pg_current_snapshot()::text, %1, %2,"
                                            " (select count(*) from pg_trigger where tgrelid = to_regclass(?::text)"
                                            " and tgname in ('perlona_changes_insert', 'perlona_changes_update',"
                                            " 'perlona_changes_delete', 'perlona_changes_truncate'))")
                                 .arg(ShapeSql, CleanSql),
                             {table, table});
    Snapshot::Stamp &s = snapshot.stamp();
    s.seen = stamp->value(0, 0).toString();
    s.shape = stamp->value(0, 1).toString();
    // Followed when its four triggers log it and nothing uncommitted is read.
    s.followable = stamp->value(0, 2).toInt() == 1 && stamp->value(0, 3).toInt() == 4 && !m_inTransaction;
}

std::optional<OdbcSession::Changes> OdbcSession::changesSince(const QString &table, const QString &seen,
                                                              const QString &shape, size_t most,
                                                              std::shared_ptr<Snapshot> fresh)
{
    if (!onServer() || m_inTransaction || !isPlainName(table))
        return std::nullopt;
    std::unique_ptr<Snapshot> log;
    try {
        // One statement, so the log is read as of the new stamp.
        log = query(QStringLiteral(
                        "select 0, null::bigint, pg_current_snapshot()::text, %1, %2,"
                        " (select case when xid < pg_snapshot_xmin(?::pg_snapshot) then 1 else 0 end"
                        " from perlona_changes_pruned)"
                        " union all (select distinct 1, row_id, null::text, null::int, null::text, null::int"
                        " from perlona_changes where tbl = to_regclass(?::text)"
                        " and xid >= pg_snapshot_xmin(?::pg_snapshot) and not pg_visible_in_snapshot(xid, ?::pg_snapshot)"
                        " limit ?)")
                        .arg(CleanSql, ShapeSql),
                    {table, seen, table, seen, seen, QVariant::fromValue(qlonglong(most + 1))});
    } catch (const DbError &) {
        // No log to be read (the table was dropped, say): read whole.
        if (m_lost)
            throw;
        return std::nullopt;
    }
    Changes changes;
    bool header = false;
    for (int r = 0; r < log->rowCount(); ++r) {
        if (log->value(r, 0).toInt() == 0) {
            header = log->value(r, 3).toInt() == 1 && log->value(r, 4).toString() == shape
                && log->value(r, 5).toInt() == 1;
            changes.seen = log->value(r, 2).toString();
            continue;
        }
        const QVariant rowid = log->value(r, 1);
        if (!rowid.isValid())
            return std::nullopt; // the table as a whole
        changes.rowids.push_back(rowid.toLongLong());
    }
    if (!header || changes.rowids.size() > most)
        return std::nullopt;
    std::sort(changes.rowids.begin(), changes.rowids.end());
    if (!changes.rowids.empty()) {
        QStringList list;
        for (const qint64 rowid : changes.rowids)
            list << QString::number(rowid);
        auto stmt = run(QStringLiteral("select %1 from %2 where rowid = any(?::bigint[]) order by rowid")
                            .arg(selectList(*fresh), table),
                        {QStringLiteral("{%1}").arg(list.join(QLatin1Char(',')))});
        fill(*stmt, *fresh, 1, 0);
    }
    changes.fresh = std::move(fresh);
    pruneChanges();
    return changes;
}

void OdbcSession::pruneChanges()
{
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (m_prunedAt != 0 && now - m_prunedAt < PruneEveryMs)
        return;
    m_prunedAt = now;
    try {
        run(PruneSql, {});
    } catch (const DbError &) {
        // Pruning is housekeeping: a refusal leaves the log as it is.
        if (m_lost)
            throw;
    }
}

namespace {

// Reads one value by SQLGetData into `value`, in pieces when long. False for Null.
bool readPieces(const OdbcHandle &stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::vector<char> &buffer,
                QByteArray &value, const std::function<void(SQLRETURN)> &check)
{
    const SQLLEN terminator = cType == SQL_C_BINARY ? 0 : SQLLEN(sizeof(SQLWCHAR));
    value.clear();
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN g = SQLGetData(stmt.get(), column, cType, buffer.data(), SQLLEN(buffer.size()), &indicator);
        if (g == SQL_NO_DATA)
            return true;
        check(g);
        if (indicator == SQL_NULL_DATA)
            return false;
        const SQLLEN room = SQLLEN(buffer.size()) - terminator;
        const SQLLEN got = (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator;
        value.append(buffer.data(), qsizetype(got));
        if (g == SQL_SUCCESS)
            return true;
    }
}

QByteArray utf8Of(const char16_t *units, qsizetype count)
{
    return QStringView(units, count).toUtf8();
}

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss[.ffffff]", as the driver writes them as text.
qsizetype formatDate(char *out, int year, int month, int day)
{
    return std::snprintf(out, 16, "%04d-%02d-%02d", year, month, day);
}

qsizetype formatStamp(char *out, const SQL_TIMESTAMP_STRUCT &t)
{
    qsizetype n = formatDate(out, t.year, t.month, t.day);
    n += std::snprintf(out + n, 16, " %02d:%02d:%02d", t.hour, t.minute, t.second);
    if (t.fraction != 0) {
        n += std::snprintf(out + n, 16, ".%06u", unsigned(t.fraction / 1000));
        while (out[n - 1] == '0')
            --n;
    }
    return n;
}

// Rows per block, and the text buffers' bounds (UTF-16 units with the terminator).
constexpr SQLULEN BlockRows = 256;
constexpr SQLLEN FirstTextUnits = 64;
constexpr SQLLEN MostTextUnits = 4096;

} // namespace

void OdbcSession::fill(OdbcHandle &stmt, Snapshot &snapshot, int firstColumn, int rowidColumn)
{
    SQLSMALLINT resultColumns = 0;
    check(stmt, SQLNumResultCols(stmt.get(), &resultColumns), QStringLiteral("读取结果失败"));
    // Result column -> snapshot column; -1 for the row identity, -2 not read.
    std::vector<int> target;
    for (int r = 0, c = 0; r < resultColumns; ++r) {
        if (r == rowidColumn)
            target.push_back(-1);
        else if (r >= firstColumn)
            target.push_back(c++);
        else
            target.push_back(-2);
    }
    // The server's columns hold only values of their type, so they can be
    // bound; a file's may hold anything in any row, and long binary values
    // come in pieces.
    bool blocks = m_dialect->engine() == Dialect::Engine::Postgres;
    for (const int c : target)
        if (c >= 0 && snapshot.columnType(c) == FieldType::Binary && !snapshot.sizeOnly(c))
            blocks = false;
    if (blocks)
        fillBlocks(stmt, snapshot, target);
    else
        fillByCell(stmt, snapshot, target);
    snapshot.finish();
}

void OdbcSession::fillBlocks(OdbcHandle &stmt, Snapshot &snapshot, const std::vector<int> &target)
{
    enum class Kind { Integer, Real, Date, Stamp, Text };
    struct Column {
        SQLUSMALLINT number = 0; // in the result, from 1
        int target = 0;
        Kind kind = Kind::Text;
        SQLLEN width = 0; // bytes per row
        std::vector<char> data;
        std::vector<SQLLEN> indicators;
        SQLLEN longest = 0; // of the texts too long for the buffer in this block, in units
    };
    SQLHANDLE h = stmt.get();
    const QString failed = QStringLiteral("读取结果失败");
    std::vector<Column> columns;
    const auto bind = [&](Column &col) {
        static constexpr SQLSMALLINT cTypes[] = {SQL_C_SBIGINT, SQL_C_DOUBLE, SQL_C_TYPE_DATE, SQL_C_TYPE_TIMESTAMP,
                                                 SQL_C_WCHAR};
        col.data.assign(size_t(col.width) * BlockRows, '\0');
        col.indicators.assign(BlockRows, 0);
        check(stmt, SQLBindCol(h, col.number, cTypes[int(col.kind)], col.data.data(), col.width, col.indicators.data()),
              failed);
    };
    for (size_t r = 0; r < target.size(); ++r) {
        const int c = target[r];
        if (c == -2)
            continue;
        Column col;
        col.number = SQLUSMALLINT(r + 1);
        col.target = c;
        if (c == -1 || snapshot.sizeOnly(c) || snapshot.columnType(c) == FieldType::Integer) {
            col.kind = Kind::Integer;
            col.width = sizeof(SQLBIGINT);
        } else if (snapshot.columnType(c) == FieldType::Number) {
            col.kind = Kind::Real;
            col.width = sizeof(double);
        } else if (snapshot.columnType(c) == FieldType::Date) {
            col.kind = Kind::Date;
            col.width = sizeof(SQL_DATE_STRUCT);
        } else if (snapshot.columnType(c) == FieldType::DateTime) {
            col.kind = Kind::Stamp;
            col.width = sizeof(SQL_TIMESTAMP_STRUCT);
        } else {
            // A declared size fits its values (in characters, so a character
            // outside the basic plane may still need more); text without one
            // starts small and grows to what the rows hold.
            SQLLEN declared = 0;
            SQLColAttributeW(h, col.number, SQL_DESC_LENGTH, nullptr, 0, nullptr, &declared);
            const SQLLEN units = declared > 0 && declared < MostTextUnits ? declared + 1 : FirstTextUnits;
            col.kind = Kind::Text;
            col.width = units * SQLLEN(sizeof(SQLWCHAR));
        }
        bind(col);
        columns.push_back(std::move(col));
    }
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(BlockRows, SQL_ROW_SUCCESS);
    check(stmt, SQLSetStmtAttrW(h, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0),
          failed);
    check(stmt, SQLSetStmtAttrW(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(BlockRows), 0), failed);
    check(stmt, SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), failed);
    check(stmt, SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), failed);
    std::vector<char> pieces(8192);
    QByteArray value;
    char formatted[48];
    for (;;) {
        const SQLRETURN rc = SQLFetchScroll(h, SQL_FETCH_NEXT, 0);
        if (rc == SQL_NO_DATA)
            break;
        check(stmt, rc, failed);
        for (SQLULEN i = 0; i < fetched; ++i) {
            if (status[i] == SQL_ROW_ERROR)
                throw DbError(Err::Fail, failed);
            for (Column &col : columns) {
                const SQLLEN indicator = col.indicators[i];
                const char *cell = col.data.data() + size_t(col.width) * i;
                if (col.target == -1) {
                    SQLBIGINT n;
                    std::memcpy(&n, cell, sizeof n);
                    snapshot.appendRowid(n);
                    continue;
                }
                if (indicator == SQL_NULL_DATA) {
                    snapshot.appendNull(col.target);
                    continue;
                }
                switch (col.kind) {
                case Kind::Integer: {
                    SQLBIGINT n;
                    std::memcpy(&n, cell, sizeof n);
                    if (snapshot.sizeOnly(col.target))
                        snapshot.appendSize(col.target, n);
                    else
                        snapshot.appendInteger(col.target, n);
                    break;
                }
                case Kind::Real: {
                    double d;
                    std::memcpy(&d, cell, sizeof d);
                    snapshot.appendReal(col.target, d);
                    break;
                }
                case Kind::Date: {
                    SQL_DATE_STRUCT d;
                    std::memcpy(&d, cell, sizeof d);
                    snapshot.appendText(col.target, formatted, formatDate(formatted, d.year, d.month, d.day));
                    break;
                }
                case Kind::Stamp: {
                    SQL_TIMESTAMP_STRUCT t;
                    std::memcpy(&t, cell, sizeof t);
                    snapshot.appendText(col.target, formatted, formatStamp(formatted, t));
                    break;
                }
                case Kind::Text: {
                    const SQLLEN room = col.width - SQLLEN(sizeof(SQLWCHAR));
                    if (indicator != SQL_NO_TOTAL && indicator <= room) {
                        const QByteArray utf8 =
                            utf8Of(reinterpret_cast<const char16_t *>(cell), qsizetype(indicator) / 2);
                        snapshot.appendText(col.target, utf8.constData(), utf8.size());
                        break;
                    }
                    // Longer than the buffer: this value is read again whole.
                    check(stmt, SQLSetPos(h, SQLSETPOSIROW(i + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE), failed);
                    if (!readPieces(stmt, col.number, SQL_C_WCHAR, pieces, value,
                                    [&](SQLRETURN g) { check(stmt, g, failed); })) {
                        snapshot.appendNull(col.target);
                        break;
                    }
                    const QByteArray utf8 =
                        utf8Of(reinterpret_cast<const char16_t *>(value.constData()), value.size() / 2);
                    snapshot.appendText(col.target, utf8.constData(), utf8.size());
                    col.longest = std::max(col.longest, SQLLEN(value.size() / 2) + 1);
                    break;
                }
                }
            }
            snapshot.endRow();
        }
        // A column whose texts outgrew its buffer gets room for them in the next blocks.
        for (Column &col : columns) {
            if (col.longest > 0 && col.width < MostTextUnits * SQLLEN(sizeof(SQLWCHAR))) {
                col.width = std::min(MostTextUnits, std::max(col.longest, col.width)) * SQLLEN(sizeof(SQLWCHAR));
                bind(col);
            }
            col.longest = 0;
        }
    }
    SQLFreeStmt(h, SQL_UNBIND);
}

void OdbcSession::fillByCell(OdbcHandle &stmt, Snapshot &snapshot, const std::vector<int> &target)
{
    SQLHANDLE h = stmt.get();
    const bool strictTypes = m_dialect->engine() == Dialect::Engine::Postgres;
    const QString failed = QStringLiteral("读取结果失败");
    std::vector<char> buffer(8192);
    QByteArray value;
    for (;;) {
        const SQLRETURN rc = SQLFetch(h);
        if (rc == SQL_NO_DATA)
            break;
        check(stmt, rc, failed);
        for (size_t r = 0; r < target.size(); ++r) {
            const int c = target[r];
            if (c == -2)
                continue;
            // The server's columns hold only values of their type: numbers come as numbers.
            if (strictTypes && (c == -1 || snapshot.sizeOnly(c) || snapshot.columnType(c) == FieldType::Integer
                                || snapshot.columnType(c) == FieldType::Number)) {
                const bool real = c >= 0 && !snapshot.sizeOnly(c) && snapshot.columnType(c) == FieldType::Number;
                double d = 0;
                SQLBIGINT n = 0;
                SQLLEN indicator = 0;
                check(stmt, SQLGetData(h, SQLUSMALLINT(r + 1), real ? SQL_C_DOUBLE : SQL_C_SBIGINT,
                                       real ? static_cast<SQLPOINTER>(&d) : static_cast<SQLPOINTER>(&n), 0, &indicator),
                      failed);
                if (c == -1)
                    snapshot.appendRowid(n);
                else if (indicator == SQL_NULL_DATA)
                    snapshot.appendNull(c);
                else if (real)
                    snapshot.appendReal(c, d);
                else if (snapshot.sizeOnly(c))
                    snapshot.appendSize(c, n);
                else
                    snapshot.appendInteger(c, n);
                continue;
            }
            const bool binary = c >= 0 && snapshot.columnType(c) == FieldType::Binary && !snapshot.sizeOnly(c);
            const bool isNull = !readPieces(stmt, SQLUSMALLINT(r + 1), binary ? SQL_C_BINARY : SQL_C_WCHAR, buffer,
                                            value, [&](SQLRETURN g) { check(stmt, g, failed); });
            const QString text = binary ? QString()
                                        : QString::fromUtf16(reinterpret_cast<const char16_t *>(value.constData()),
                                                             value.size() / 2);
            if (c == -1) {
                snapshot.appendRowid(text.toLongLong());
                continue;
            }
            if (isNull) {
                snapshot.appendNull(c);
            } else if (binary) {
                snapshot.appendBlob(c, value.constData(), value.size());
            } else if (snapshot.sizeOnly(c)) {
                snapshot.appendSize(c, text.toLongLong());
            } else {
                bool ok = false;
                if (snapshot.columnType(c) == FieldType::Number) {
                    const double d = text.toDouble(&ok);
                    if (ok) {
                        snapshot.appendReal(c, d);
                        continue;
                    }
                } else if (snapshot.columnType(c) == FieldType::Integer) {
                    const qlonglong n = text.toLongLong(&ok);
                    if (ok) {
                        snapshot.appendInteger(c, n);
                        continue;
                    }
                }
                const QByteArray utf8 = text.toUtf8();
                snapshot.appendText(c, utf8.constData(), utf8.size());
            }
        }
        snapshot.endRow();
    }
}

int OdbcSession::execute(const QString &sql, const QVector<QVariant> &parameters, const std::atomic<bool> *givenUp)
{
    // A change on the server is committed only while the program still waits
    // for it: one it gave up on (and told the operator so) is rolled back when
    // the server answers at last, never kept behind the operator's back.
    const bool guarded = givenUp && onServer() && changesRows(sql) && !m_inTransaction;
    if (guarded)
        check(*m_dbc, SQLSetConnectAttrW(m_dbc->get(), SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              QStringLiteral("执行语句失败"));
    SQLLEN rows = 0;
    try {
        auto stmt = run(sql, parameters);
        SQLRowCount(stmt->get(), &rows);
    } catch (const DbError &) {
        if (guarded)
            endTransaction(false);
        throw;
    }
    if (guarded)
        endTransaction(!*givenUp);
    return rows < 0 ? 0 : int(rows);
}

void OdbcSession::endTransaction(bool commit)
{
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc->get(), commit ? SQL_COMMIT : SQL_ROLLBACK);
    SQLSetConnectAttrW(m_dbc->get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (commit)
        check(*m_dbc, rc, QStringLiteral("执行语句失败"));
}

void OdbcSession::beginTransaction()
{
    check(*m_dbc, SQLSetConnectAttrW(m_dbc->get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          QStringLiteral("开始事务失败"));
    m_inTransaction = true;
}

void OdbcSession::finishTransaction(bool commit)
{
    m_inTransaction = false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc->get(), commit ? SQL_COMMIT : SQL_ROLLBACK);
    // Turning the driver's own commits on again would commit what is left.
    if (!SQL_SUCCEEDED(rc))
        SQLEndTran(SQL_HANDLE_DBC, m_dbc->get(), SQL_ROLLBACK);
    // Every later statement commits by itself again, whatever the end came to.
    SQLSetConnectAttrW(m_dbc->get(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    check(*m_dbc, rc, commit ? QStringLiteral("提交事务失败") : QStringLiteral("回滚事务失败"));
}

QVariant OdbcSession::readValue(const QString &table, const QString &column, qint64 rowid)
{
    if (!isPlainName(table) || !isPlainName(column))
        throw DbError(Err::ItemNotFound, QStringLiteral("找不到字段“%1”").arg(column));
    const auto snapshot = query(QStringLiteral("select %1 from %2 where rowid=?").arg(column, table),
                                {QVariant::fromValue(qlonglong(rowid))});
    return snapshot->rowCount() > 0 ? snapshot->value(0, 0) : QVariant();
}

} // namespace db::detail
