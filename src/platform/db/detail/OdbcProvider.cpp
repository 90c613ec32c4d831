#include "OdbcProvider.h"

#include "ConnectionString.h"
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

} // namespace

// Parameter buffers that must live until the statement has run.
class OdbcProvider::Bound {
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

OdbcProvider::OdbcProvider(const ConnectionString &cs)
    : m_name(cs.value(QStringLiteral("dsn"))), m_user(cs.value(QStringLiteral("uid"))),
      m_password(cs.value(QStringLiteral("pwd")))
{
    // ODBC forbids these characters in data source names; a name holding one
    // is refused before it reaches the driver manager.
    static const QString forbidden = QStringLiteral("[]{}(),;?*=!@\\");
    if (m_name.isEmpty() || m_name.trimmed() != m_name
        || std::any_of(m_name.begin(), m_name.end(),
                       [](QChar ch) { return forbidden.contains(ch) || ch.unicode() < 32; }))
        throw DbError(Err::Fail, QStringLiteral("数据源名称无效"));
    m_env = std::make_unique<OdbcHandle>(SQL_HANDLE_ENV, SQLHANDLE(nullptr));
    SQLSetEnvAttr(m_env->get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    connect();
    m_open = true;
}

OdbcProvider::~OdbcProvider()
{
    close();
}

void OdbcProvider::connect()
{
    auto dbc = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, m_env->get());
    // Name, user and password go as separate arguments: the SQLite driver
    // reads a connection string without honouring braces, so a password with
    // ';' in it could otherwise name another database file.
    std::u16string wideName = m_name.toStdU16String();
    std::u16string wideUser = m_user.toStdU16String();
    std::u16string widePassword = m_password.toStdU16String();
    const SQLRETURN rc = SQLConnectW(dbc->get(), reinterpret_cast<SQLWCHAR *>(wideName.data()),
                                     SQLSMALLINT(wideName.size()), reinterpret_cast<SQLWCHAR *>(wideUser.data()),
                                     SQLSMALLINT(wideUser.size()), reinterpret_cast<SQLWCHAR *>(widePassword.data()),
                                     SQLSMALLINT(widePassword.size()));
    std::fill(widePassword.begin(), widePassword.end(), u'\0');
    dbc->check(rc, QStringLiteral("无法连接数据源“%1”").arg(m_name));
    dbc->setConnected();
    SQLWCHAR dbms[64] = {};
    SQLSMALLINT length = 0;
    SQLGetInfoW(dbc->get(), SQL_DBMS_NAME, dbms, SQLSMALLINT(sizeof dbms), &length);
    const QString engine = QString::fromUtf16(reinterpret_cast<const char16_t *>(dbms));
    m_dialect = engine.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) ? &Dialect::postgres()
                                                                                    : &Dialect::sqlite();
    m_dbc = std::move(dbc);
}

void OdbcProvider::close() noexcept
{
    m_open = false;
    m_dbc.reset();
    m_env.reset();
    std::fill(m_password.begin(), m_password.end(), QChar(u'\0'));
}

SQLHANDLE OdbcProvider::dbc()
{
    if (!m_open)
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    if (!m_dbc) {
        // The connection was lost: this operation connects anew.
        try {
            connect();
        } catch (const DbError &) {
            throw OdbcError::connectionLost();
        }
    }
    return m_dbc->get();
}

void OdbcProvider::check(const OdbcHandle &stmt, SQLRETURN rc, const QString &what)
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
    if (state.startsWith(QLatin1String("08")) || dead == SQL_CD_TRUE) {
        m_lost = true;
        throw OdbcError::connectionLost();
    }
    throw OdbcError::make(state, text, what);
}

std::unique_ptr<OdbcHandle> OdbcProvider::run(const QString &sql, const QVector<QVariant> &parameters)
{
    if (m_lost) {
        // No statement of the dead connection is left: each lives within one operation.
        m_dbc.reset();
        m_lost = false;
    }
    auto stmt = std::make_unique<OdbcHandle>(SQL_HANDLE_STMT, dbc());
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

std::vector<OdbcProvider::Described> OdbcProvider::describe(OdbcHandle &stmt)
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

std::unique_ptr<Snapshot> OdbcProvider::query(const QString &sql, const QVector<QVariant> &parameters)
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

std::unique_ptr<Snapshot> OdbcProvider::tableSnapshot(const QString &table)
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
    QString select = QStringLiteral("select rowid");
    for (const Described &d : described) {
        if (m_dialect->rowidIsColumn() && d.name.compare(RowidName, Qt::CaseInsensitive) == 0) {
            identified = true;
            continue;
        }
        if (!isPlainName(d.name))
            identified = false;
        const bool sizeOnly = d.type == FieldType::Binary;
        snapshot->addColumn(d.name, d.type, sizeOnly);
        select += QStringLiteral(", ") + (sizeOnly ? m_dialect->byteLength(d.name) : d.name);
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
    select += QStringLiteral(" from %1 order by rowid").arg(table);
    auto stmt = run(select, {});
    fill(*stmt, *snapshot, 1, 0);
    // Unquoted names fold to lower case on the server; the recordset quotes them.
    snapshot->setTable(m_dialect->engine() == Dialect::Engine::Postgres ? table.toLower() : table);
    return snapshot;
}

void OdbcProvider::fill(OdbcHandle &stmt, Snapshot &snapshot, int firstColumn, int rowidColumn)
{
    SQLHANDLE h = stmt.get();
    SQLSMALLINT resultColumns = 0;
    check(stmt, SQLNumResultCols(h, &resultColumns), QStringLiteral("读取结果失败"));
    // Result column -> snapshot column; -1 for the row identity.
    std::vector<int> target;
    for (int r = 0, c = 0; r < resultColumns; ++r) {
        if (r == rowidColumn)
            target.push_back(-1);
        else if (r >= firstColumn)
            target.push_back(c++);
        else
            target.push_back(-2); // not read
    }
    const bool strictTypes = m_dialect->engine() == Dialect::Engine::Postgres;
    std::vector<char> buffer(8192);
    QByteArray value;
    for (;;) {
        const SQLRETURN rc = SQLFetch(h);
        if (rc == SQL_NO_DATA)
            break;
        check(stmt, rc, QStringLiteral("读取结果失败"));
        for (int r = 0; r < resultColumns; ++r) {
            const int c = target[size_t(r)];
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
                      QStringLiteral("读取结果失败"));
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
            const SQLSMALLINT cType = binary ? SQL_C_BINARY : SQL_C_WCHAR;
            const SQLLEN terminator = binary ? 0 : SQLLEN(sizeof(SQLWCHAR));
            value.clear();
            bool isNull = false;
            // Long values come in pieces.
            for (;;) {
                SQLLEN indicator = 0;
                const SQLRETURN g = SQLGetData(h, SQLUSMALLINT(r + 1), cType, buffer.data(), SQLLEN(buffer.size()),
                                               &indicator);
                if (g == SQL_NO_DATA)
                    break;
                check(stmt, g, QStringLiteral("读取结果失败"));
                if (indicator == SQL_NULL_DATA) {
                    isNull = true;
                    break;
                }
                const SQLLEN room = SQLLEN(buffer.size()) - terminator;
                const SQLLEN got = (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator;
                value.append(buffer.data(), qsizetype(got));
                if (g == SQL_SUCCESS)
                    break;
            }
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
    snapshot.finish();
}

int OdbcProvider::execute(const QString &sql, const QVector<QVariant> &parameters)
{
    auto stmt = run(sql, parameters);
    SQLLEN rows = 0;
    SQLRowCount(stmt->get(), &rows);
    return rows < 0 ? 0 : int(rows);
}

QVariant OdbcProvider::readValue(const QString &table, const QString &column, qint64 rowid)
{
    if (!isPlainName(table) || !isPlainName(column))
        throw DbError(Err::ItemNotFound, QStringLiteral("找不到字段“%1”").arg(column));
    const auto snapshot = query(QStringLiteral("select %1 from %2 where rowid=?").arg(column, table),
                                {QVariant::fromValue(qlonglong(rowid))});
    return snapshot->rowCount() > 0 ? snapshot->value(0, 0) : QVariant();
}

} // namespace db::detail
