/*
 * Declares the command-line options for a database server and turns their parsed values into a
 * ServerOptions. The options are registered when the Parser is constructed, the command line is
 * parsed after that, and read() then checks and collects the values. The first broken rule ends it
 * with a SetupError for bad arguments, so a returned object has passed every check here. Options
 * not given stay empty.
 */
#include "ServerOptions.h"

#include "SetupError.h"

#include "PostgresDataSource.h"

#include <QFileInfo>

#include <QRegularExpression>

namespace setup {

// The parser is held by reference, as QCommandLineParser cannot be copied, and must outlive this
// object. The descriptions are left empty because the help text is written out in usage().
ServerOptions::Parser::Parser(QCommandLineParser &parser)
    : m_parser(parser), m_server(QStringLiteral("server"), QString(), QStringLiteral("DSN")),
      m_host(QStringLiteral("host"), QString(), QStringLiteral("HOST")),
      m_port(QStringLiteral("port"), QString(), QStringLiteral("PORT")),
      m_database(QStringLiteral("database"), QString(), QStringLiteral("NAME")),
      m_role(QStringLiteral("db-user"), QString(), QStringLiteral("ROLE")),
      m_sslMode(QStringLiteral("sslmode"), QString(), QStringLiteral("MODE")),
      m_rootCertificate(QStringLiteral("ssl-root-cert"), QString(), QStringLiteral("FILE"))
{
    parser.addOptions({m_server, m_host, m_port, m_database, m_role, m_sslMode, m_rootCertificate});
}

ServerOptions ServerOptions::Parser::read() const
{
    // Each call of this throws, so the code after a failed check is not reached.
    const auto bad = [](const QString &message) { throw SetupError(BadArguments, message); };
    ServerOptions options;
    for (const QCommandLineOption *opt :
         {&m_server, &m_host, &m_port, &m_database, &m_role, &m_sslMode, &m_rootCertificate}) {
        // QCommandLineParser would quietly take the last of several values; a repeated option is
        // refused instead.
        if (m_parser.values(*opt).size() > 1)
            bad(QStringLiteral("--%1 只能给一次").arg(opt->names().first()));
    }
    options.dsn = m_parser.value(m_server);
    options.host = m_parser.value(m_host);
    options.port = m_parser.value(m_port);
    options.database = m_parser.value(m_database);
    options.role = m_parser.value(m_role);
    options.sslMode = m_parser.value(m_sslMode);
    const QString certificate = m_parser.value(m_rootCertificate);
    // Tells "--server=" with an empty name, an error, from the option not being given at all.
    if (m_parser.isSet(m_server) && options.dsn.isEmpty())
        bad(QStringLiteral("--server: 数据源名称为空"));
    if (options.dsn.isEmpty()) {
        // The other options describe the data source, so without one to write they would be
        // ignored; naming the stray option is clearer.
        for (const QCommandLineOption *opt : {&m_host, &m_port, &m_database, &m_role, &m_sslMode, &m_rootCertificate}) {
            if (m_parser.isSet(*opt))
                bad(QStringLiteral("--%1 只能与 --server 同用").arg(opt->names().first()));
        }
    }
    // Five digits at most keep toInt() from overflowing; the bound then catches what the pattern
    // lets through, such as 70000.
    static const QRegularExpression port(QStringLiteral("^[0-9]{1,5}$"));
    if (!options.port.isEmpty() && (!port.match(options.port).hasMatch() || options.port.toInt() > 65535))
        bad(QStringLiteral("--port: 不是端口号: %1").arg(options.port));
    // Tested only when given, so an empty sslMode in the result means that no mode was chosen.
    if (m_parser.isSet(m_sslMode) && !config::sslModes().contains(options.sslMode))
        bad(QStringLiteral("--sslmode: 不是 %1 之一: %2").arg(config::sslModes().join(QStringLiteral(", ")), options.sslMode));
    if (m_parser.isSet(m_rootCertificate)) {
        const QFileInfo file(certificate);
        if (!file.isFile() || !file.isReadable())
            bad(QStringLiteral("--ssl-root-cert: 读不到根证书文件: %1").arg(certificate));
        if (options.sslMode == QLatin1String("disable"))
            bad(QStringLiteral("--ssl-root-cert 与 --sslmode disable 不能同用: 不加密的连接不查证书"));
        // Stored as an absolute path because programs that use the data source later may run in
        // another folder.
        options.rootCertificate = file.absoluteFilePath();
    }
    // Every value lands in the data source file, one key per line.
    for (const QString &v : {options.dsn, options.host, options.database, options.role, options.rootCertificate}) {
        if (v.contains(QLatin1Char('\n')) || v.contains(QLatin1Char('\r')))
            bad(QStringLiteral("选项的值不能含换行"));
    }
    return options;
}

// Kept by hand apart from the option declarations, so a new or renamed option must be changed here
// too. The defaults described are not applied by read(), which leaves such fields empty.
QString ServerOptions::usage()
{
    return QStringLiteral(
        "       perlona-setup --server DSN [--host HOST] [--port PORT] [--database NAME] [--db-user ROLE]\n"
        "                    [--ssl-root-cert FILE] [--sslmode MODE]\n"
        "                    [--demo] [--user NAME] [--password-file FILE] [--database-password-file FILE] [--force]\n"
        "  --server DSN                   人事数据库在 PostgreSQL 服务器上: 写入 ODBC 数据源 DSN 并在其数据库中建表\n"
        "  --host HOST, --port PORT       服务器 (默认: 数据源原有的, 否则 localhost 和 5432; 以 / 开头为套接字文件夹)\n"
        "  --database NAME                服务器上的数据库 (默认: 数据源原有的, 否则 perlona), 须已存在\n"
        "  --db-user ROLE                 登录服务器的角色 (默认: 当前用户名); 其密码即数据库密码\n"
        "  --ssl-root-cert FILE           签发服务器证书的根证书; 服务器不在本机时连接默认加密并核对证书和主机名\n"
        "                                 (SSLmode=verify-full)\n"
        "  --sslmode MODE                 disable, require, verify-ca 或 verify-full; 不加密地连接其他机器上的服务器\n"
        "                                 须明确写 --sslmode disable");
}

} // namespace setup
