#include "OdbcProvider.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "Snapshot.h"
#include <QDate>
#include <QDateTime>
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
{
    const QString name = cs.value(QStringLiteral("dsn"));
    // ODBC forbids these characters in data source names; a name holding one
    // is refused before it reaches the driver manager.
    static const QString forbidden = QStringLiteral("[]{}(),;?*=!@\\");
    if (name.isEmpty() || name.trimmed() != name
        || std::any_of(name.begin(), name.end(), [](QChar ch) { return forbidden.contains(ch) || ch.unicode() < 32; }))
        throw DbError(Err::Fail, QStringLiteral("数据源名称无效"));
    const QString password = cs.value(QStringLiteral("pwd"));
    m_env = std::make_unique<OdbcHandle>(SQL_HANDLE_ENV, SQLHANDLE(nullptr));
    SQLSetEnvAttr(m_env->get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    auto dbc = std::make_unique<OdbcHandle>(SQL_HANDLE_DBC, m_env->get());
    // Name, user and password go as separate arguments: the SQLite driver
    // reads a connection string without honouring braces, so a password with
    // ';' in it could otherwise name another database file.
    std::u16string wideName = name.toStdU16String();
    std::u16string wideUser = cs.value(QStringLiteral("uid")).toStdU16String();
    std::u16string widePassword = password.toStdU16String();
    const SQLRETURN rc = SQLConnectW(dbc->get(), reinterpret_cast<SQLWCHAR *>(wideName.data()),
                                     SQLSMALLINT(wideName.size()), reinterpret_cast<SQLWCHAR *>(wideUser.data()),
                                     SQLSMALLINT(wideUser.size()), reinterpret_cast<SQLWCHAR *>(widePassword.data()),
                                     SQLSMALLINT(widePassword.size()));
    std::fill(widePassword.begin(), widePassword.end(), u'\0');
    dbc->check(rc, QStringLiteral("无法连接数据源“%1”").arg(name), password);
    dbc->setConnected();
    m_dbc = std::move(dbc);
}

OdbcProvider::~OdbcProvider()
{
    close();
}

void OdbcProvider::close() noexcept
{
    m_dbc.reset();
    m_env.reset();
}

std::unique_ptr<OdbcHandle> OdbcProvider::run(const QString &sql, const QVector<QVariant> &parameters)
{
    if (!m_dbc)
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    auto stmt = std::make_unique<OdbcHandle>(SQL_HANDLE_STMT, m_dbc->get());
    std::u16string wide = sql.toStdU16String();
    stmt->check(SQLPrepareW(stmt->get(), reinterpret_cast<SQLWCHAR *>(wide.data()), SQLINTEGER(wide.size())),
                QStringLiteral("语句有误"));
    SQLSMALLINT expected = 0;
    SQLNumParams(stmt->get(), &expected);
    if (expected != parameters.size())
        throw DbError(Err::ErrorsInCommand,
                      QStringLiteral("语句需要 %1 个参数，给出了 %2 个").arg(expected).arg(parameters.size()));
    Bound bound;
    bound.bind(*stmt, parameters);
    stmt->check(SQLExecute(stmt->get()), QStringLiteral("执行语句失败"));
    return stmt;
}

std::unique_ptr<Snapshot> OdbcProvider::query(const QString &sql, const QVector<QVariant> &parameters)
{
    auto stmt = run(sql, parameters);
    SQLHANDLE h = stmt->get();
    SQLSMALLINT columns = 0;
    stmt->check(SQLNumResultCols(h, &columns), QStringLiteral("读取结果失败"));
    auto snapshot = std::make_unique<Snapshot>();
    if (columns == 0) {
        // A statement without a result set has run; fetching would fail after the change was made.
        snapshot->finish();
        return snapshot;
    }
    for (SQLUSMALLINT c = 1; c <= columns; ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        stmt->check(SQLDescribeColW(h, c, name, SQLSMALLINT(std::size(name)), &nameLength, &sqlType, &size,
                                    &digits, &nullable),
                    QStringLiteral("读取结果失败"));
        snapshot->addColumn(QString::fromUtf16(reinterpret_cast<const char16_t *>(name), nameLength),
                            typeOf(sqlType), false);
    }
    std::vector<char> buffer(8192);
    QByteArray value;
    for (;;) {
        const SQLRETURN rc = SQLFetch(h);
        if (rc == SQL_NO_DATA)
            break;
        stmt->check(rc, QStringLiteral("读取结果失败"));
        for (int c = 0; c < columns; ++c) {
            const bool binary = snapshot->columnType(c) == FieldType::Binary;
            const SQLSMALLINT cType = binary ? SQL_C_BINARY : SQL_C_WCHAR;
            const SQLLEN terminator = binary ? 0 : SQLLEN(sizeof(SQLWCHAR));
            value.clear();
            bool isNull = false;
            // Long values come in pieces.
            for (;;) {
                SQLLEN indicator = 0;
                const SQLRETURN g = SQLGetData(h, SQLUSMALLINT(c + 1), cType, buffer.data(), SQLLEN(buffer.size()),
                                               &indicator);
                if (g == SQL_NO_DATA)
                    break;
                stmt->check(g, QStringLiteral("读取结果失败"));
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
            if (isNull) {
                snapshot->appendNull(c);
            } else if (binary) {
                snapshot->appendBlob(c, value.constData(), value.size());
            } else {
                const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(value.constData()),
                                                        value.size() / 2);
                bool ok = false;
                if (snapshot->columnType(c) == FieldType::Number) {
                    const double d = text.toDouble(&ok);
                    if (ok) {
                        snapshot->appendReal(c, d);
                        continue;
                    }
                } else if (snapshot->columnType(c) == FieldType::Integer) {
                    const qlonglong n = text.toLongLong(&ok);
                    if (ok) {
                        snapshot->appendInteger(c, n);
                        continue;
                    }
                }
                const QByteArray utf8 = text.toUtf8();
                snapshot->appendText(c, utf8.constData(), utf8.size());
            }
        }
        snapshot->endRow();
    }
    snapshot->finish();
    return snapshot;
}

int OdbcProvider::execute(const QString &sql, const QVector<QVariant> &parameters)
{
    auto stmt = run(sql, parameters);
    SQLLEN rows = 0;
    SQLRowCount(stmt->get(), &rows);
    return rows < 0 ? 0 : int(rows);
}

QVariant OdbcProvider::readValue(const QString &, const QString &, qint64)
{
    throw DbError(Err::Fail, QStringLiteral("数据源的记录集不保存行号，不能读取长数据"));
}

} // namespace db::detail
