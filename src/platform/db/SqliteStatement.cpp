/*
 * Wraps one prepared SQLite statement: it is compiled on construction, given its parameters from
 * QVariants, stepped row by row and finalized on destruction. Parameters are bound before the
 * first step, and reset must come before binding again for another run. Failures are thrown as
 * DbError. The database handle is borrowed and must be open while the statement is in use.
 */
#include "SqliteStatement.h"

#include "DbError.h"
#include "RowTap.h"
#include "Sqlite.h"
#include "SqliteError.h"
#include <QDate>
#include <QDateTime>
#include <sqlite3.h>

namespace db {

SqliteStatement::SqliteStatement(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK)
        SqliteError::raise(db, rc);
    // Text holding only blanks or comments compiles without an error but yields no statement.
    if (!m_stmt)
        throw DbError(Err::ErrorsInCommand, QStringLiteral("语句为空"));
    // The engine compiles just the first statement and points tail past it. "select 1; " leaves
    // only a blank, so m_more stays false; "select 1; select 2" sets it. A trailing comment sets
    // it too, since its first character is not skipped.
    for (; tail && *tail; ++tail)
        if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';') {
            m_more = true;
            break;
        }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_stmt);
}

bool SqliteStatement::hasMore() const
{
    return m_more;
}

// Parameters are numbered from 1. The variant's type decides the storage type, and values other
// than taps are copied or constant, so the caller's variant need not outlive the call. A tap is
// bound as a bare pointer without a destructor: the caller keeps ownership and must keep it alive
// while the statement can run.
void SqliteStatement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    if (value.metaType() == QMetaType::fromType<RowTap *>()) {
        // Only a tap bound here reaches perlona_tap: SQL text cannot name one.
        rc = sqlite3_bind_pointer(m_stmt, index, value.value<RowTap *>(), RowTapPointerType, nullptr);
    } else if (!value.isValid() || value.isNull()) {
        // An empty QString is text, not Null: an empty amount must reach the
        // column's check.
        if (value.typeId() == QMetaType::QString)
            rc = sqlite3_bind_text(m_stmt, index, "", 0, SQLITE_STATIC);
        else
            rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        case QMetaType::QString: {
            const QString s = value.toString();
            if (s.isValidUtf16()) {
                // Qt's UTF-8 is many times faster than the engine's own
                // translation, and the file holds UTF-8.
                const QByteArray utf8 = s.toUtf8();
                // TRANSIENT makes the engine take its own copy; utf8 is gone at the end of this
                // block, long before the statement is stepped.
                rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else {
                // Unpaired surrogates as the engine keeps them.
                rc = sqlite3_bind_text16(m_stmt, index, s.isNull() ? static_cast<const void *>(u"") : s.utf16(),
                                         int(s.size() * 2), SQLITE_TRANSIENT);
            }
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            // A Bool is stored as the integer 0 or 1.
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::QDate: {
            // Dates are stored as text with the year first and fixed widths, so comparing them as
            // text in SQL follows the calendar.
            const QByteArray s = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            // Fractions of a second are dropped: 14:07:09.250 is stored as 14:07:09.
            const QByteArray s =
                value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = value.toByteArray();
            rc = sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()),
                                     SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Types without a case of their own are stored as the text QVariant converts them to.
            // The length is given in bytes, two for each UTF-16 unit.
            const QString s = value.toString();
            rc = sqlite3_bind_text16(m_stmt, index, s.isNull() ? static_cast<const void *>(u"") : s.utf16(),
                                     int(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        SqliteError::raise(m_db, rc);
}

void SqliteStatement::bindAll(const QVector<QVariant> &values)
{
    // Checked before anything is bound, because the engine would silently treat a parameter left
    // unbound as Null.
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (expected != values.size())
        throw DbError(Err::ErrorsInCommand,
                      QStringLiteral("语句需要 %1 个参数，给出了 %2 个").arg(expected).arg(values.size()));
    // values[0] goes to parameter 1.
    for (int i = 0; i < values.size(); ++i)
        bind(i + 1, values[i]);
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Code and message are read before the reset, as later calls on the handle may replace them.
    // The reset ends the failed run, so the statement does not stay active on the connection.
    const int code = sqlite3_extended_errcode(m_db);
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw SqliteError::make(code, message);
}

void SqliteStatement::reset()
{
    sqlite3_reset(m_stmt);
    // A reset alone keeps the bound values. Clearing them sets the parameters to Null, releases
    // the engine's copies and drops any tap pointer, so all values must be bound again before the
    // next run.
    sqlite3_clear_bindings(m_stmt);
}

} // namespace db
