#include "OdbcProvider.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "OdbcError.h"
#include "OdbcSession.h"
#include "ServerWait.h"
#include "Snapshot.h"
#include "WholeTable.h"
#include <QScopedValueRollback>
#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

namespace db::detail {

namespace {

// A limit the driver can take (seconds); anything else is the default.
int limitOf(const ConnectionString &cs)
{
    bool ok = false;
    const int seconds = cs.value(QStringLiteral("timeout")).toInt(&ok);
    return ok && seconds >= 1 && seconds <= 24 * 3600 ? seconds : 30;
}

// Lets go of a connection. One to a server is freed on a thread of its own:
// disconnecting waits for the driver, which a call given up on may hold.
void release(std::shared_ptr<OdbcSession> &session)
{
    if (session && session->onServer()) {
        try {
            std::thread([held = session]() mutable { held.reset(); }).detach();
        } catch (const std::system_error &) {
            // No thread to be had: freed here.
        }
    }
    session.reset();
}

} // namespace

OdbcProvider::OdbcProvider(const ConnectionString &cs)
    : m_name(cs.value(QStringLiteral("dsn"))), m_user(cs.value(QStringLiteral("uid"))),
      m_password(cs.value(QStringLiteral("pwd"))), m_limitSeconds(limitOf(cs))
{
    // ODBC forbids these characters in data source names; a name holding one
    // is refused before it reaches the driver manager.
    static const QString forbidden = QStringLiteral("[]{}(),;?*=!@\\");
    if (m_name.isEmpty() || m_name.trimmed() != m_name
        || std::any_of(m_name.begin(), m_name.end(),
                       [](QChar ch) { return forbidden.contains(ch) || ch.unicode() < 32; }))
        throw DbError(Err::Fail, QStringLiteral("数据源名称无效"));
    m_session = connect();
    m_dialect = &m_session->dialect();
    m_open = true;
}

OdbcProvider::~OdbcProvider()
{
    close();
}

std::shared_ptr<OdbcSession> OdbcProvider::connect()
{
    // The engine is not known before: a data source may name a server.
    auto made = std::make_shared<std::shared_ptr<OdbcSession>>();
    const bool ended = ServerWait::run(
        [made, name = m_name, user = m_user, password = m_password, limit = m_limitSeconds](
            const std::atomic<bool> &) mutable {
            *made = std::make_shared<OdbcSession>(name, user, password, limit);
            std::fill(password.begin(), password.end(), QChar(u'\0'));
        },
        std::chrono::seconds(m_limitSeconds + 1));
    if (!ended)
        throw OdbcError::connectionLost();
    return *made;
}

void OdbcProvider::close() noexcept
{
    m_open = false;
    release(m_session);
    std::fill(m_password.begin(), m_password.end(), QChar(u'\0'));
}

std::shared_ptr<OdbcSession> OdbcProvider::session()
{
    if (!m_open)
        throw DbError(Err::ObjectClosed, QStringLiteral("连接已关闭"));
    if (m_session && m_session->lost())
        release(m_session);
    if (!m_session) {
        // The connection was lost: this operation connects anew.
        try {
            m_session = connect();
        } catch (const DbError &) {
            throw OdbcError::connectionLost();
        }
    }
    return m_session;
}

template <class Result, class Work> Result OdbcProvider::onSession(Work work)
{
    if (m_busy)
        throw DbError(Err::Fail, QStringLiteral("数据库服务器正忙，请稍后再试"));
    const QScopedValueRollback busy(m_busy, true);
    std::shared_ptr<OdbcSession> s = session();
    if (!s->onServer())
        return work(*s, nullptr);
    // The call may outlive this operation: it holds what it needs itself.
    auto result = std::make_shared<std::optional<Result>>();
    const bool ended = ServerWait::run(
        [s, work, result](const std::atomic<bool> &givenUp) { *result = work(*s, &givenUp); },
        std::chrono::seconds(m_limitSeconds));
    if (!ended) {
        // The server did not answer in time: the connection is left to the
        // call, which frees it when the server answers or the socket breaks.
        release(m_session);
        throw OdbcError::connectionLost();
    }
    return std::move(**result);
}

std::unique_ptr<Snapshot> OdbcProvider::query(const QString &sql, const QVector<QVariant> &parameters)
{
    return onSession<std::unique_ptr<Snapshot>>([sql, parameters](OdbcSession &s, const std::atomic<bool> *) {
        return s.query(sql, parameters);
    });
}

std::optional<std::vector<RowEdit>> OdbcProvider::refresh(const QString &sql, const QVector<QVariant> &parameters,
                                                          std::unique_ptr<Snapshot> &snapshot)
{
    if (snapshot && snapshot->stamp().followable && snapshot->updatable()
        && wholeTableOf(sql, parameters).compare(snapshot->table(), Qt::CaseInsensitive) == 0) {
        Snapshot &current = *snapshot;
        const size_t rows = size_t(current.rowCount());
        // Past a share of the table a whole read costs less than one per row,
        // and superseded rows are dropped by a whole read too.
        const size_t share = std::max<size_t>(64, rows / 8);
        const size_t superseded = size_t(current.storedRows()) - rows;
        if (superseded < share) {
            // The worker gets copies only: it may outlive this call.
            std::shared_ptr<Snapshot> fresh = current.emptyCopy();
            auto changes = onSession<std::optional<OdbcSession::Changes>>(
                [table = current.table(), seen = current.stamp().seen, shape = current.stamp().shape,
                 most = share - superseded, fresh](OdbcSession &s, const std::atomic<bool> *) {
                    return s.changesSince(table, seen, shape, most, fresh);
                });
            if (changes) {
                current.stamp().seen = changes->seen;
                if (changes->rowids.empty())
                    return std::vector<RowEdit>();
                return current.merge(changes->rowids, *changes->fresh);
            }
        }
    }
    return Provider::refresh(sql, parameters, snapshot);
}

int OdbcProvider::execute(const QString &sql, const QVector<QVariant> &parameters)
{
    return onSession<int>([sql, parameters](OdbcSession &s, const std::atomic<bool> *givenUp) {
        return s.execute(sql, parameters, givenUp);
    });
}

QVariant OdbcProvider::readValue(const QString &table, const QString &column, qint64 rowid)
{
    return onSession<QVariant>([table, column, rowid](OdbcSession &s, const std::atomic<bool> *) {
        return s.readValue(table, column, rowid);
    });
}

void OdbcProvider::begin(const QString &)
{
    onSession<int>([](OdbcSession &s, const std::atomic<bool> *) {
        s.beginTransaction();
        return 0;
    });
}

void OdbcProvider::commit()
{
    onSession<int>([](OdbcSession &s, const std::atomic<bool> *) {
        s.finishTransaction(true);
        return 0;
    });
}

void OdbcProvider::rollback()
{
    // A connection that was lost took its transaction with it; connecting
    // anew to roll back nothing would make the operator wait for a server
    // that has stopped answering.
    if (!m_session || m_session->lost())
        return;
    onSession<int>([](OdbcSession &s, const std::atomic<bool> *) {
        s.finishTransaction(false);
        return 0;
    });
}

} // namespace db::detail
