/*
 * Prepares the personnel database on a PostgreSQL server. run() settles the role and its password,
 * writes the ODBC data source, then connects through that same data source to prepare the tables,
 * the operator account and the sample data. Connection values the options leave empty fall back to
 * those already in the data source, then to fixed defaults. The order matters: the connection
 * needs the data source, and the settings file is written only after the database work has
 * succeeded. Faults leave as exceptions for the caller to report.
 */
#include "ServerSetup.h"

#include "OdbcIni.h"
#include "OperatorAccount.h"
#include "Secrets.h"
#include "SetupError.h"

#include "Command.h"
#include "Connection.h"
#include "DeploymentSettings.h"
#include "Dialect.h"
#include "PostgresDataSource.h"
#include "PostgresSchema.h"
#include "SchemaVersion.h"
#include "Recordset.h"

#include <odbcinst.h>

#include <pwd.h>
#include <unistd.h>

namespace setup {

namespace {

QString accountName()
{
    // The effective user id counts here, not the real one. An account without a passwd entry
    // yields an empty name, which run() turns into an error asking for --db-user.
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// The root certificate a data source written before names (pqopt=sslrootcert='...').
QString keptRootCertificate(const QString &dsn)
{
    // Undoes the quoting of the stored option, so a re-run without a certificate option can pass
    // the plain path to postgresDataSource() again. Text in another form counts as no certificate.
    const QString option = OdbcIni::value(dsn, QStringLiteral("pqopt"));
    static const QString head = QStringLiteral("sslrootcert='");
    // The size test rejects a value that is the 13-character head alone, where one quote would
    // pass as both the opening and the closing one.
    if (!option.startsWith(head) || !option.endsWith(QLatin1Char('\'')) || option.size() <= head.size())
        return {};
    QString path;
    for (qsizetype i = head.size(); i < option.size() - 1; ++i) {
        // A backslash stands for the character after it: a\'b between the quotes becomes a'b. The
        // bound keeps the closing quote out of the path.
        if (option[i] == QLatin1Char('\\') && i + 1 < option.size() - 1)
            ++i;
        path += option[i];
    }
    return path;
}

// The first non-empty value wins. With no port given, a kept 5433 is used rather than the fallback
// 5432.
QString orDefault(const QString &given, const QString &kept, const QString &fallback)
{
    return !given.isEmpty() ? given : !kept.isEmpty() ? kept : fallback;
}

} // namespace

// The options are held by reference, so the caller's SetupOptions must outlive this object. The
// role is settled once here, and each later step uses m_role rather than the option.
ServerSetup::ServerSetup(const SetupOptions &options, QString operatorPassword, Say say)
    : m_options(options), m_operatorPassword(std::move(operatorPassword)), m_say(std::move(say)),
      m_role(options.server.role.isEmpty() ? accountName() : options.server.role)
{
}

void ServerSetup::run()
{
    if (m_role.isEmpty())
        throw SetupError(Failed, QStringLiteral("不知道用哪个角色登录服务器, 请用 --db-user 指定"));
    // Fetched before the first write, so a missing password leaves the data source as it was.
    const QString password = rolePassword();
    writeDataSource();
    turnOffDriverLog();

    const QString &dsn = m_options.server.dsn;
    db::Connection connection;
    connection.open(config::dataSourceConnectionString(dsn, m_role, password));
    // Checked before prepareSchema(), whose SQL relies on information_schema and current_schema().
    if (connection.dialect().engine() != db::Dialect::Engine::Postgres)
        throw SetupError(Failed, QStringLiteral("数据源 %1 连接的不是 PostgreSQL 服务器").arg(dsn));
    prepareSchema(connection);
    writeAccountAndDemo(connection, m_options.user, m_operatorPassword, m_options.demo, m_say);

    try {
        config::DeploymentSettings::write(password, dsn, m_role, password);
        // rolePassword() compares this data source name and role on the next run to decide whether
        // the stored password still applies.
        config::DeploymentSettings::writePersonnelServer(dsn, m_role);
    } catch (const std::runtime_error &e) {
        throw SetupError(Failed, QStringLiteral("无法写入设置文件: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    m_say(QStringLiteral("已写入设置文件: %1 (人事数据库与登录控件都用数据源 \"%2\", 角色 %3)")
              .arg(config::DeploymentSettings::filePath(), dsn, m_role));
}

// Tries the password file, then the stored setting, then a prompt. There is no random fallback as
// for the SQLite file: the role already has its password on the server, so an invented one could
// not log in. The stored password is reused only when both data source and role match, since it
// belongs to that pair.
QString ServerSetup::rolePassword() const
{
    if (!m_options.databasePasswordFile.isEmpty())
        return Secrets::firstLine(QStringLiteral("--database-password-file"), m_options.databasePasswordFile);
    // A re-run keeps the password the programs already use.
    if (config::DeploymentSettings::personnelDsn() == m_options.server.dsn
        && config::DeploymentSettings::personnelUser() == m_role)
        return config::DeploymentSettings::databasePassword();
    if (Secrets::canPrompt())
        return Secrets::prompt(QStringLiteral("服务器角色 %1 的密码").arg(m_role));
    throw SetupError(Failed, QStringLiteral("需要服务器角色 %1 的密码: 请用 --database-password-file 给出").arg(m_role));
}

void ServerSetup::writeDataSource() const
{
    const ServerOptions &s = m_options.server;
    const QString host = orDefault(s.host, OdbcIni::value(s.dsn, QStringLiteral("Servername")), QStringLiteral("localhost"));
    const QString port = orDefault(s.port, OdbcIni::value(s.dsn, QStringLiteral("Port")), QStringLiteral("5432"));
    const QString database =
        orDefault(s.database, OdbcIni::value(s.dsn, QStringLiteral("Database")), QStringLiteral("perlona"));
    QString mode = s.sslMode;
    QString certificate = s.rootCertificate.isEmpty() ? keptRootCertificate(s.dsn) : s.rootCertificate;
    // Without encryption no certificate is checked, so even one kept from an earlier run is
    // dropped.
    if (mode == QLatin1String("disable"))
        certificate.clear();
    if (!config::isLocalServer(host)) {
        // Across a network the connection is encrypted and the server proven
        // by its certificate, unless plainness is asked for by name.
        if (mode.isEmpty())
            mode = QStringLiteral("verify-full");
        // Both modes let the driver settle for a plain connection, which is accepted for another
        // machine only when disable is written out.
        if (mode == QLatin1String("allow") || mode == QLatin1String("prefer"))
            throw SetupError(BadArguments, QStringLiteral("--sslmode %1: 与 %2 上的服务器的连接可能不加密。要加密请用 verify-full;"
                                                          " 确要不加密的连接请明确写 --sslmode disable")
                                               .arg(mode, host));
        // The prefix covers verify-ca and verify-full, including the verify-full chosen just above
        // when no mode was given.
        if (mode.startsWith(QLatin1String("verify")) && certificate.isEmpty())
            throw SetupError(BadArguments, QStringLiteral("服务器 %1 不在本机: 连接要加密并核对服务器的证书, 请用 --ssl-root-cert FILE"
                                                          " 给出签发它的根证书 (确要不加密的连接请写 --sslmode disable)")
                                               .arg(host));
    }
    // Written only after the checks above, so a rejected mode or absent certificate leaves the
    // existing data source unchanged.
    OdbcIni::writeKeys(s.dsn, config::postgresDataSource(host, port, database, mode, certificate));
    m_say(QStringLiteral("已写入 ODBC 数据源 \"%1\" (驱动 %2, 服务器 %3, 端口 %4, 数据库 %5): %6")
              .arg(s.dsn, config::postgresDriverName(), host, port, database, OdbcIni::userIniPath()));
    if (!config::isLocalServer(host) && mode == QLatin1String("disable"))
        m_say(QStringLiteral("注意: 与服务器 %1 的连接不加密 (--sslmode disable): 密码和人事数据在网络上明文传送").arg(host));
    else if (!mode.isEmpty())
        m_say(QStringLiteral("连接方式: SSLmode=%1%2")
                  .arg(mode, certificate.isEmpty() ? QString() : QStringLiteral(", 根证书 %1").arg(certificate)));
}

void ServerSetup::turnOffDriverLog() const
{
    // The driver opens its communication log by the driver list's setting
    // before it reads the data source's, so a log file would be left in the
    // temporary folder by every process.
    const QByteArray driver = config::postgresDriverName().toLocal8Bit();
    // The default "0" makes an absent entry read as switched off.
    char value[16] = {};
    SQLGetPrivateProfileString(driver.constData(), "CommLog", "0", value, sizeof value, "ODBCINST.INI");
    if (QByteArray(value).trimmed() == "0" || QByteArray(value).trimmed().isEmpty())
        return;
    // A failed write is reported but does not stop the setup, because the database works with the
    // log on.
    if (SQLWritePrivateProfileString(driver.constData(), "CommLog", "0", "ODBCINST.INI")) {
        m_say(QStringLiteral("已关闭驱动 %1 的通信日志 (CommLog=0)").arg(config::postgresDriverName()));
        return;
    }
    m_say(QStringLiteral("注意: 驱动 %1 的通信日志 (CommLog) 在系统的驱动列表中开着, 每个进程都会在临时文件夹留下日志文件; "
                         "请由管理员在 odbcinst.ini 的 [%1] 中设 CommLog=0")
              .arg(config::postgresDriverName()));
}

// The number of the five personnel tables found decides: none creates the schema, one to four is
// refused as a partial database, and all five are kept only with --force.
void ServerSetup::prepareSchema(db::Connection &connection) const
{
    db::Command cmd(connection);
    // Limited to the current schema, so tables of the same names in another schema of this
    // database are not counted.
    cmd.setText(QStringLiteral("select table_name from information_schema.tables "
                               "where table_schema = current_schema() and table_name in "
                               "('tbygjbxx', 'tbygkqxx', 'tbyggzpj', 'tbyggz', 'tbdlxx')"));
    const db::Recordset rs = cmd.executeQuery();
    const QString where = QStringLiteral("服务器数据库 (数据源 %1)").arg(m_options.server.dsn);
    if (rs.recordCount() == 0) {
        db::createPostgresSchema(connection);
        m_say(QStringLiteral("已在%1中建表").arg(where));
        return;
    }
    if (rs.recordCount() < 5)
        throw SetupError(Failed, QStringLiteral("%1中只有部分人事表, 未做任何改动。请检查这个数据库。").arg(where));
    if (!m_options.force)
        throw SetupError(Failed, QStringLiteral("%1中已有人事表\n未做任何改动。要保留其中的数据并重置操作员账户, 请加 --force。")
                                     .arg(where));
    try {
        // Read before the upgrade, because afterwards the old version could no longer be reported.
        const int version = personnel::serverVersion(connection);
        personnel::upgradeServer(connection);
        if (version < personnel::currentSchemaVersion())
            m_say(QStringLiteral("%1已从版本 %2 升级到版本 %3").arg(where).arg(version).arg(personnel::currentSchemaVersion()));
    } catch (const personnel::SchemaError &e) {
        throw SetupError(Failed, where + QStringLiteral(": ") + e.message());
    }
    m_say(QStringLiteral("保留%1中的人事表 (数据未改动)").arg(where));
}

} // namespace setup
