/*
 * Supplies the data source keys for a PostgreSQL server, judges whether a host is this machine,
 * and lists the SSL modes. The functions keep no state and open no connection. A host is judged by
 * its text and this machine's own name, without a DNS lookup.
 */
#include "PostgresDataSource.h"

#include <QSysInfo>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace config {

QString postgresDriverName()
{
    return QStringLiteral("PostgreSQL Unicode");
}

QVector<std::pair<QString, QString>> postgresDataSource(const QString &server, const QString &port,
                                                        const QString &database, const QString &sslMode,
                                                        const QString &rootCertificate)
{
    // libpq's own option string: the value quoted, its quotes and backslashes escaped.
    QString quoted = rootCertificate;
    // Backslashes must be doubled first; in the other order, the backslash added before a quote
    // would be doubled as well. The path /ca/o'b.crt becomes /ca/o\'b.crt.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    // The pqopt pair is present even without a certificate, with an empty value, so the keys and
    // their order do not depend on the arguments.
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
        {QStringLiteral("SSLmode"), sslMode},
        {QStringLiteral("pqopt"),
         rootCertificate.isEmpty() ? QString() : QStringLiteral("sslrootcert='%1'").arg(quoted)},
    };
}

bool isLocalServer(const QString &host)
{
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')))
        return true;
    const QString name = host.toLower();
    // The host is already in lower case, so the machine name must be lowered too or a capital
    // letter would break the match.
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"))
        || name == QSysInfo::machineHostName().toLower())
        return true;
    const QByteArray literal = host.toLatin1();
    in_addr v4{};
    in6_addr v6{};
    if (::inet_pton(AF_INET, literal.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    // Text that is not an IPv4 address ends here: ::1 is local, and a name that is no address at
    // all counts as remote.
    return ::inet_pton(AF_INET6, literal.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

QStringList sslModes()
{
    return {QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"), QStringLiteral("require"),
            QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
}

} // namespace config
