/*
 * Collects a statement's text and positional parameters and hands them to the provider shared with
 * the connection, which does the work. Both stay after a run, so a command can be run again;
 * clearParameters() must come before a new set of values, since adding only appends.
 */
#include "Command.h"

#include "Connection.h"
#include "DbError.h"
#include "Dialect.h"
#include "Recordset.h"
#include "RowTap.h"
#include "SideRead.h"
#include "detail/Provider.h"
#include "detail/Snapshot.h"

namespace db {

Command::Command(Connection &connection) : m_provider(connection.provider())
{
    // Tested only on construction: a command made earlier still holds the provider after the
    // connection has closed it.
    if (!m_provider || !m_provider->isOpen())
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
}

Command::~Command() = default;

void Command::setText(const QString &sql)
{
    m_text = sql;
}

void Command::addParameter(const QVariant &value)
{
    m_parameters.append(value);
}

void Command::addTap(RowTap &tap)
{
    if (!dialect().taps())
        throw DbError(Err::Fail, QStringLiteral("服务器上的语句不能把行交给程序"));
    // The tap travels as a bare pointer among the values, so the order of the add calls decides
    // which "?" it fills.
    m_parameters.append(QVariant::fromValue(&tap));
}

void Command::clearParameters()
{
    m_parameters.clear();
}

const Dialect &Command::dialect() const
{
    return m_provider->dialect();
}

int Command::execute()
{
    return m_provider->execute(m_text, m_parameters);
}

std::unique_ptr<SideRead> Command::readAside()
{
    return m_provider->readAside(m_text, m_parameters);
}

Recordset Command::executeQuery()
{
    Recordset rs;
    rs.m_snapshot = m_provider->query(m_text, m_parameters);
    // The recordset takes its own share of the provider and copies of the text and parameters, so
    // it does not depend on this command's lifetime.
    rs.m_provider = m_provider;
    rs.m_sql = m_text;
    rs.m_parameters = m_parameters;
    rs.m_position = rs.m_snapshot->rowCount() > 0 ? 1 : 0;
    rs.rowsChanged(std::nullopt);
    return rs;
}

} // namespace db
