#pragma once

#include "Provider.h"

namespace db {
class ConnectionString;
}

namespace db::detail {

class OdbcProvider : public Provider {
public:
    explicit OdbcProvider(const ConnectionString &cs);
    ~OdbcProvider() override;

    bool isOpen() const override { return false; }
    void close() noexcept override {}
    std::unique_ptr<Snapshot> query(const QString &sql, const QVector<QVariant> &parameters) override;
    int execute(const QString &sql, const QVector<QVariant> &parameters) override;
    QVariant readValue(const QString &table, const QString &column, qint64 rowid) override;
};

} // namespace db::detail
