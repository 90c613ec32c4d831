#include "PostgresDataSource.h"

namespace config {

QString postgresDriverName()
{
    return QStringLiteral("PostgreSQL Unicode");
}

QVector<std::pair<QString, QString>> postgresDataSource(const QString &server, const QString &port,
                                                        const QString &database)
{
    return {
        {QStringLiteral("Driver"), postgresDriverName()},
        {QStringLiteral("Servername"), server},
        {QStringLiteral("Port"), port},
        {QStringLiteral("Database"), database},
        {QStringLiteral("ByteaAsLongVarBinary"), QStringLiteral("1")},
        {QStringLiteral("CommLog"), QStringLiteral("0")},
        {QStringLiteral("Debug"), QStringLiteral("0")},
        {QStringLiteral("KeepaliveTime"), QStringLiteral("30")},
        {QStringLiteral("KeepaliveInterval"), QStringLiteral("10")},
    };
}

} // namespace config
