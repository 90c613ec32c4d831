#include "OdbcProvider.h"

#include "DbError.h"
#include "Snapshot.h"

namespace db::detail {

OdbcProvider::OdbcProvider(const ConnectionString &)
{
    throw DbError(Err::Fail, QStringLiteral("ODBC"));
}
OdbcProvider::~OdbcProvider() = default;
std::unique_ptr<Snapshot> OdbcProvider::query(const QString &, const QVector<QVariant> &) { return {}; }
int OdbcProvider::execute(const QString &, const QVector<QVariant> &) { return 0; }
QVariant OdbcProvider::readValue(const QString &, const QString &, qint64) { return {}; }

} // namespace db::detail
