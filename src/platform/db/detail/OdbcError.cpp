#include "OdbcError.h"

#include <QRegularExpression>

namespace db::detail {

namespace {

// The quoted names of the server's message, in order: relation, column or
// constraint. Any of the quotes a translated message may use.
QStringList quotedNames(const QString &line)
{
    static const QRegularExpression quoted(QStringLiteral("[\"«“「]([A-Za-z_][A-Za-z0-9_]*)[\"»”」]"));
    QStringList names;
    for (auto it = quoted.globalMatch(line); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// "tbyggz_vcxm_key": the schema names a unique key after its table and column.
QString uniqueKeyColumn(const QString &constraint)
{
    const qsizetype first = constraint.indexOf(QLatin1Char('_'));
    if (first < 0 || !constraint.endsWith(QLatin1String("_key")))
        return QString();
    return constraint.mid(first + 1, constraint.size() - first - 1 - 4);
}

} // namespace

QString OdbcError::firstLine(const QString &message)
{
    QString line = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    static const QRegularExpression tag(QStringLiteral("^(ERROR|FATAL|错误|致命错误)\\s*[:：]\\s*"));
    line.remove(tag);
    // psqlODBC ends the server's line with ";" before its own remarks.
    if (line.endsWith(QLatin1Char(';')))
        line.chop(1);
    return line;
}

QString OdbcError::masked(const QString &message)
{
    // A value runs to the next ';' unless braced or quoted (the closing
    // bracket or quote doubled inside); a value cut short is masked to the end.
    static const QRegularExpression value(
        QStringLiteral("(\\b(?:pwd|password)\\s*=\\s*)"
                       "(\\{(?:[^}]|\\}\\})*\\}?|'(?:[^']|'')*'?|\"(?:[^\"]|\"\")*\"?|[^;\\r\\n]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString text = message;
    return text.replace(value, QStringLiteral("\\1***"));
}

DbError OdbcError::connectionLost()
{
    return DbError(Err::Fail, QStringLiteral("与数据库服务器的连接已断开，请稍后再试"));
}

DbError OdbcError::make(const QString &state, const QString &message, const QString &what)
{
    const QString line = firstLine(message);
    const QStringList names = quotedNames(line);
    if (state == QLatin1String("23505")) {
        const QString column = names.isEmpty() ? QString() : uniqueKeyColumn(names.last());
        return DbError(Err::ErrorsInCommand, QStringLiteral("“%1”的值已存在").arg(column), column,
                       Constraint::Unique);
    }
    if (state == QLatin1String("23514")) {
        // Checks are named after their column.
        const QString column = names.isEmpty() ? QString() : names.last();
        return DbError(Err::CantConvertValue, QStringLiteral("列 %1 的值不符合要求").arg(column), column,
                       Constraint::Check);
    }
    if (state == QLatin1String("23502")) {
        const QString column = names.isEmpty() ? QString() : names.first();
        return DbError(Err::CantConvertValue, QStringLiteral("列 %1 不能为空").arg(column), column,
                       Constraint::NotNull);
    }
    if (state.startsWith(QLatin1String("23")))
        return DbError(Err::ErrorsInCommand, QStringLiteral("违反数据库约束"));
    // Data errors quote the refused value; the value is the operator's own,
    // but a description never repeats row data.
    if (state == QLatin1String("22001"))
        return DbError(Err::CantConvertValue, QStringLiteral("值太长，数据库不能保存"));
    if (state.startsWith(QLatin1String("22")))
        return DbError(Err::CantConvertValue, QStringLiteral("值的类型与列不符"));
    if (state.startsWith(QLatin1String("42")) || state == QLatin1String("07002") || state == QLatin1String("07001"))
        return DbError(Err::ErrorsInCommand, QStringLiteral("语句有误：") + line);
    if (state == QLatin1String("40001") || state == QLatin1String("40P01") || state == QLatin1String("55P03"))
        return DbError(Err::Fail, QStringLiteral("数据库被锁定，请稍后再试"));
    if (state == QLatin1String("25006"))
        return DbError(Err::Fail, QStringLiteral("数据库是只读的，不能写入"));
    if (state == QLatin1String("53100"))
        return DbError(Err::Fail, QStringLiteral("磁盘已满，不能写入数据库"));
    if (state.startsWith(QLatin1String("28")))
        return DbError(Err::Fail, what + QStringLiteral("：用户名或密码不对"));
    return DbError(Err::Fail, line.isEmpty() ? what : what + QStringLiteral("：") + line);
}

} // namespace db::detail
