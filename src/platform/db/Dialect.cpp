#include "Dialect.h"

namespace db {

const Dialect &Dialect::sqlite()
{
    static const Dialect d(Engine::Sqlite);
    return d;
}

const Dialect &Dialect::postgres()
{
    static const Dialect d(Engine::Postgres);
    return d;
}

QString Dialect::equalsIgnoringCase(const QString &column) const
{
    if (m_engine == Engine::Postgres)
        return QStringLiteral("lower(%1)=lower(?)").arg(column);
    return QStringLiteral("%1=? collate nocase").arg(column);
}

QString Dialect::daysFrom(const QString &dateColumn) const
{
    if (m_engine == Engine::Postgres)
        return QStringLiteral("(cast(? as date) - %1)").arg(dateColumn);
    return QStringLiteral("cast(round(julianday(?) - julianday(date(%1))) as integer)").arg(dateColumn);
}

QString Dialect::monthOf(const QString &column) const
{
    if (m_engine == Engine::Postgres)
        return QStringLiteral("to_char(%1, 'YYYY-MM')").arg(column);
    return QStringLiteral("substr(%1, 1, 7)").arg(column);
}

QString Dialect::readOnlySession() const
{
    if (m_engine == Engine::Postgres)
        return QStringLiteral("set default_transaction_read_only = on");
    return QStringLiteral("pragma query_only = 1");
}

QString Dialect::differs(const QString &column, const QString &expression) const
{
    // The file keeps no negative zero (an integral real is stored as an integer).
    if (m_engine == Engine::Postgres)
        return QStringLiteral("(%1 is distinct from %2 or (%1 = 0 and cast(%1 as text) <> cast(%2 as text)))")
            .arg(column, expression);
    return QStringLiteral("%1 is not %2").arg(column, expression);
}

QString Dialect::byteLength(const QString &column) const
{
    if (m_engine == Engine::Postgres)
        return QStringLiteral("octet_length(%1)").arg(column);
    return QStringLiteral("length(%1)").arg(column);
}

QString Dialect::tapped(const QStringList &values) const
{
    if (!taps())
        return QString();
    return values.isEmpty() ? QStringLiteral("perlona_tap(?)")
                            : QStringLiteral("perlona_tap(?,%1)").arg(values.join(QLatin1Char(',')));
}

QStringList Dialect::beginWriting(const QStringList &tables) const
{
    // Readers go on; every other writer of the tables waits.
    if (m_engine == Engine::Postgres) {
        QStringList begin{QStringLiteral("begin")};
        if (!tables.isEmpty())
            begin << QStringLiteral("lock table %1 in share row exclusive mode").arg(tables.join(QStringLiteral(", ")));
        return begin;
    }
    return {QStringLiteral("begin immediate")};
}

QStringList Dialect::beginWritingRows(const QString &table, const QString &keyColumn) const
{
    // The table first, in the mode every row writer takes anyway: a writer of
    // the whole table (beginWriting) then waits before this one holds any of
    // its rows, never while it does. The rows' locks make a later statement
    // of this transaction see them as last committed, unchanged until it ends.
    QStringList begin = beginWritingRows(table);
    if (m_engine == Engine::Postgres)
        begin << QStringLiteral("select 1 from %1 where %2=? for update").arg(table, keyColumn);
    return begin;
}

QStringList Dialect::beginWritingRows(const QString &table) const
{
    if (m_engine == Engine::Postgres)
        return {QStringLiteral("begin"), QStringLiteral("lock table %1 in row exclusive mode").arg(table)};
    return {QStringLiteral("begin immediate")};
}

} // namespace db
