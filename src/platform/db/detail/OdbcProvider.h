#pragma once

#include "OdbcHandle.h"
#include "Provider.h"
#include <memory>

namespace db {
class ConnectionString;
}

namespace db::detail {

// A named data source through unixODBC's wide API: keys dsn, uid, pwd.
// Snapshots hold every value (no rowid, so they cannot be written back).
class OdbcProvider : public Provider {
public:
    // Throws DbError (Fail) with the driver's message, never the password.
    explicit OdbcProvider(const ConnectionString &cs);
    ~OdbcProvider() override;

    bool isOpen() const override { return bool(m_dbc); }
    void close() noexcept override;
    std::unique_ptr<Snapshot> query(const QString &sql, const QVector<QVariant> &parameters) override;
    int execute(const QString &sql, const QVector<QVariant> &parameters) override;
    QVariant readValue(const QString &table, const QString &column, qint64 rowid) override;

private:
    class Bound;
    std::unique_ptr<OdbcHandle> run(const QString &sql, const QVector<QVariant> &parameters);

    std::unique_ptr<OdbcHandle> m_env;
    std::unique_ptr<OdbcHandle> m_dbc;
};

} // namespace db::detail
