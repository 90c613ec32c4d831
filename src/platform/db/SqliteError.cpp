/*
 * Translates SQLite result codes into DbError values with a message for the operator and, for some
 * constraints, the column concerned. Callers pass a result code to check, which lets success
 * through and otherwise goes by way of raise and of to make, where the error is chosen. A caller
 * that already holds the code and message can call make directly.
 */
#include "SqliteError.h"

#include <sqlite3.h>

namespace db {

namespace {

// The column a constraint message names: "CHECK constraint failed: fdx",
// "UNIQUE constraint failed: tbyggz.vcxm".
QString constraintColumn(const QString &message)
{
    // "UNIQUE constraint failed: tbyggz.vcxm" is cut after the colon to "tbyggz.vcxm" and after
    // the dot to "vcxm". For a key over several columns, "t.a, t.b", only the last one, "b", is
    // left. Without a colon the name is empty.
    const qsizetype colon = message.lastIndexOf(QLatin1Char(':'));
    QString name = colon == -1 ? QString() : message.mid(colon + 1).trimmed();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot != -1)
        name = name.mid(dot + 1);
    return name;
}

} // namespace

DbError SqliteError::make(int extendedCode, const QString &message)
{
    // The full extended code is matched first, because the low byte no longer tells the
    // constraints apart: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19, plain
    // SQLITE_CONSTRAINT.
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: {
        const QString column = constraintColumn(message);
        return DbError(Err::ErrorsInCommand, QStringLiteral("“%1”的值已存在").arg(column), column,
                       Constraint::Unique);
    }
    case SQLITE_CONSTRAINT_CHECK: {
        // Checks are named after their column; what they demand is the schema's business.
        const QString column = constraintColumn(message);
        return DbError(Err::CantConvertValue, QStringLiteral("列 %1 的值不符合要求").arg(column), column,
                       Constraint::Check);
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
        const QString column = constraintColumn(message);
        return DbError(Err::CantConvertValue, QStringLiteral("列 %1 不能为空").arg(column), column,
                       Constraint::NotNull);
    }
    default: break;
    }
    switch (extendedCode & 0xff) {
    // An error raised by an SQL function arrives here as well, so a RowTap's refusal is reported
    // with its own text after this prefix.
    case SQLITE_ERROR:
        // Syntax, unknown table or column: an error in the statement text.
        return DbError(Err::ErrorsInCommand, QStringLiteral("语句有误：") + message);
    case SQLITE_MISMATCH:
        return DbError(Err::CantConvertValue, QStringLiteral("值的类型与列不符"));
    // Reached by the constraint kinds not singled out above, such as foreign keys; no column is
    // given for them.
    case SQLITE_CONSTRAINT:
        return DbError(Err::Fail, QStringLiteral("违反数据库约束：") + message);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbError(Err::Fail, QStringLiteral("数据库被锁定，请稍后再试"));
    case SQLITE_READONLY:
        return DbError(Err::Fail, QStringLiteral("数据库是只读的，不能写入"));
    case SQLITE_FULL:
        return DbError(Err::Fail, QStringLiteral("磁盘已满，不能写入数据库"));
    case SQLITE_IOERR:
        return DbError(Err::Fail, QStringLiteral("读写数据库文件出错"));
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return DbError(Err::Fail, QStringLiteral("数据库文件已损坏或不是有效的数据库"));
    case SQLITE_CANTOPEN:
        return DbError(Err::Fail, QStringLiteral("无法打开数据库文件"));
    case SQLITE_NOMEM:
        return DbError(Err::Fail, QStringLiteral("内存不足"));
    case SQLITE_TOOBIG:
        return DbError(Err::Fail, QStringLiteral("值太大，数据库不能保存"));
    case SQLITE_RANGE:
        return DbError(Err::ErrorsInCommand, QStringLiteral("语句的参数个数不符"));
    default:
        return DbError(Err::Fail, QStringLiteral("数据库操作失败：") + message);
    }
}

DbError SqliteError::of(sqlite3 *db, int rc)
{
    // Without a handle, as when an open could not allocate one, rc is all there is, and the text
    // is the engine's general one for that code.
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    // The handle's code can be stale for some calls; trust rc's primary code.
    return make((code & 0xff) == (rc & 0xff) ? code : rc, message);
}

void SqliteError::raise(sqlite3 *db, int rc)
{
    throw of(db, rc);
}

void SqliteError::check(sqlite3 *db, int rc)
{
    // ROW and DONE are how a step reports success, so they pass like OK.
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        raise(db, rc);
}

bool SqliteError::damagesFile(int rc)
{
    // Masking to the primary code makes extended variants such as SQLITE_CORRUPT_INDEX count too.
    return (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB;
}

} // namespace db
