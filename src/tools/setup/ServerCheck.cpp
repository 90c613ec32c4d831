/*
 * Examines a personnel database on a PostgreSQL server and reports each finding as a line with a
 * verdict, a detail and, where there is one, a remedy. The data source's photo setting is judged
 * first since it needs no connection; if the database then fails to open, the report ends there.
 * Otherwise encryption, table layout, schema version and change history follow over the same
 * connection. Database errors become failed lines, so one failing check does not stop those after
 * it.
 */
#include "ServerCheck.h"

#include "ChangeHistory.h"
#include "HistoryComparison.h"
#include "ServerBackup.h"
#include "SetupError.h"

#include "OdbcIni.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "PostgresDataSource.h"
#include "PersonnelTables.h"
#include "SchemaVersion.h"
#include "Recordset.h"

#include <QStringList>

namespace setup {

ServerCheck::ServerCheck(QString setupCommand, QString serverBackup)
    : m_setupCommand(std::move(setupCommand)), m_serverBackup(std::move(serverBackup))
{
}

// The remedy shared by the photo setting and the failed connection, as both are cured by rewriting
// the data source.
QString ServerCheck::rerun() const
{
    return QStringLiteral("确认服务器在运行、角色和密码有效; 数据源或设置有误时运行 %1 --server %2 --force 重写 (它同时重置操作员 admin 的密码)")
        .arg(m_setupCommand, config::DeploymentSettings::personnelDsn());
}

QVector<ServerCheck::Line> ServerCheck::run() const
{
    const QString dsn = config::DeploymentSettings::personnelDsn();
    const QString what = QStringLiteral("人事数据库 (数据源“%1”)").arg(dsn);
    QVector<Line> lines;
    // Anything but exactly "1" fails, and so does an absent key, which reads as empty.
    const bool bytea = OdbcIni::value(dsn, QStringLiteral("ByteaAsLongVarBinary")) == QLatin1String("1");
    lines.append({bytea, QStringLiteral("数据源“%1”的照片存法").arg(dsn),
                  bytea ? QStringLiteral("ByteaAsLongVarBinary=1, 照片存在 izp 列中")
                        : QStringLiteral("ByteaAsLongVarBinary 不是 1: 驱动会把照片存成大对象, 只在 izp 中写其编号"),
                  bytea ? QString() : rerun()});
    db::Connection connection;
    try {
        connection.open(config::personnelConnectionString());
    } catch (const db::DbError &e) {
        lines.append({false, what, QStringLiteral("连不上: %1").arg(e.description()), rerun()});
        return lines;
    }
    // Set once the connection stands, whatever the later checks find; mutable because run() is
    // const.
    m_opened = true;
    lines.append({true, what,
                  QStringLiteral("以角色 %1 和设置中的数据库密码可以连接").arg(config::DeploymentSettings::personnelUser()), {}});
    lines.append(encryptionLine(connection, dsn));

    QStringList problems;
    for (const db::PersonnelTable &t : db::personnelTables()) {
        // The try is inside the loop, so a missing table is noted and the remaining ones are still
        // examined.
        try {
            db::Command shape(connection);
            // The condition is false for every row, so the query yields the column names without
            // fetching data.
            shape.setText(QStringLiteral("select * from %1 where 1=0").arg(t.name));
            const db::Recordset rs = shape.executeQuery();
            QStringList columns;
            for (int c = 0; c < rs.fieldCount(); ++c)
                columns << rs.fieldName(c);
            // Lists compare by position: the right names in another order, or one column too many,
            // count as a problem.
            if (columns != t.columns)
                problems << QStringLiteral("%1 的列是 %2").arg(t.name, columns.join(QLatin1Char(',')));
        } catch (const db::DbError &e) {
            problems << QStringLiteral("%1: %2").arg(t.name, e.description());
        }
    }
    lines.append({problems.isEmpty(), QStringLiteral("人事表"),
                  problems.isEmpty() ? QStringLiteral("五个表都在, 列的名称和次序无误") : problems.join(QStringLiteral("; ")),
                  problems.isEmpty() ? QString() : QStringLiteral("请检查服务器上的这个数据库")});
    lines.append(versionLine(connection));
    lines.append(historyLine(connection));
    return lines;
}

// The server itself is asked whether this session is encrypted; the data source's SSLmode then
// tells whether its certificate was verified. The outcome also depends on the host, since a local
// connection passes either way.
ServerCheck::Line ServerCheck::encryptionLine(db::Connection &connection, const QString &dsn) const
{
    const QString what = QStringLiteral("连接加密");
    const QString host = OdbcIni::value(dsn, QStringLiteral("Servername"));
    const QString mode = OdbcIni::value(dsn, QStringLiteral("SSLmode"));
    QString version;
    try {
        db::Command cmd(connection);
        // Looks up this session's own row and returns it only if SSL is on, so no row means an
        // unencrypted connection and leaves version empty.
        cmd.setText(QStringLiteral("select version from pg_stat_ssl where pid = pg_backend_pid() and ssl"));
        const db::Recordset rs = cmd.executeQuery();
        if (rs.recordCount() > 0)
            version = rs.valueAt(0, 0).toString();
    } catch (const db::DbError &e) {
        return {false, what, QStringLiteral("查不出连接是否加密: %1").arg(e.description()), {}};
    }
    const QString how = version.isEmpty() ? QStringLiteral("不加密") : QStringLiteral("已加密 (%1)").arg(version);
    if (config::isLocalServer(host))
        return {true, what, QStringLiteral("服务器在本机 (%1), 连接%2").arg(host, how), {}};
    const QString rewrite = QStringLiteral("运行 %1 --server %2 --ssl-root-cert FILE --force 重写数据源 (FILE 是签发服务器证书的根证书)")
                                .arg(m_setupCommand, dsn);
    // Passed with a warning, as the database is usable: the closing true sets Line::warning. The
    // same goes for the next case, where for instance "require" encrypts but does not verify the
    // host name.
    if (version.isEmpty())
        return {true, what,
                QStringLiteral("与其他机器上的服务器 %1 的连接不加密 (SSLmode=%2): 密码和人事数据在网络上明文传送")
                    .arg(host, mode.isEmpty() ? QStringLiteral("未设") : mode),
                rewrite, true};
    if (mode != QLatin1String("verify-full"))
        return {true, what,
                QStringLiteral("与服务器 %1 的连接%2, 但未核对服务器的证书和主机名 (SSLmode=%3)").arg(host, how, mode), rewrite,
                true};
    return {true, what, QStringLiteral("与服务器 %1 的连接%2, 服务器的证书和主机名已核对 (SSLmode=verify-full)").arg(host, how),
            {}};
}

ServerCheck::Line ServerCheck::versionLine(db::Connection &connection)
{
    const QString what = QStringLiteral("数据库版本");
    const int known = personnel::currentSchemaVersion();
    try {
        const int version = personnel::serverVersion(connection);
        // With a known version of 5, a server at 6 fails because this program is too old for it,
        // while one at 4 passes because the next start upgrades it.
        if (version > known)
            return {false, what, personnel::newerDatabaseMessage(QStringLiteral("服务器上的数据库"), version),
                    QStringLiteral("安装新版的 Perlona")};
        if (version < known)
            return {true, what,
                    QStringLiteral("版本 %1, 本程序的版本是 %2: 下次启动 Perlona 时升级").arg(version).arg(known), {}};
        return {true, what, QStringLiteral("版本 %1").arg(version), {}};
    } catch (const db::DbError &e) {
        return {false, what, QStringLiteral("读不出版本: %1").arg(e.description()), {}};
    }
}

// Two stages: the chain must first be consistent in itself, and then, if a backup was given, agree
// with the one stored there. The second catches what the first cannot, a history rewritten with
// matching hashes throughout.
ServerCheck::Line ServerCheck::historyLine(db::Connection &connection) const
{
    const QString what = QStringLiteral("修改记录");
    try {
        const history::ChainCheck chain = history::checkChain(connection);
        // firstBad is 0 when no entry is at fault; otherwise the backup is not opened at all.
        if (chain.firstBad != 0)
            return {false, what, chain.problem + QStringLiteral(": 修改记录在此之后被改动过"),
                    QStringLiteral("修改记录是证据: 不要改动数据库; 请管理员与服务器的备份核对 (%1 --check --server-backup 备份文件)")
                        .arg(m_setupCommand)};
        const QString detail = QStringLiteral("%1 条, 每一条都与它的摘要和上一条相符").arg(chain.entries);
        // Passes without a backup, but the detail says that no comparison was made.
        if (m_serverBackup.isEmpty())
            return {true, what,
                    detail + QStringLiteral("; 未与备份核对: 用 --server-backup 指定 pg_dump 做的备份文件或其文件夹"), {}};
        ServerBackup backup;
        try {
            backup = ServerBackup::newest(m_serverBackup);
        } catch (const SetupError &e) {
            // An unreadable backup says nothing against the database, so this is a warning and not
            // a failure.
            return {true, what, detail + QStringLiteral("; 无法与备份核对: %1").arg(e.message()),
                    QStringLiteral("确认 --server-backup 指的是 pg_dump 做的这个数据库的备份"), true};
        }
        const HistoryComparison c = compareHistory(connection, backup.chain(), detail, backup.file());
        // A contradiction with the backup fails the check, and the remedy names the very file that
        // was compared.
        if (c.rewritten)
            return {false, what, c.detail,
                    QStringLiteral("修改记录是证据: 不要改动数据库; 请管理员把服务器上的数据库与 %1 核对").arg(backup.file())};
        return {true, what, c.detail, {}};
    } catch (const db::DbError &e) {
        return {false, what, QStringLiteral("读不出修改记录: %1").arg(e.description()), {}};
    }
}

} // namespace setup
