/*
 * Turns the command line into a SetupOptions value and rejects bad input before the tool writes
 * anything. parse() declares the options on one QCommandLineParser, shared with the backup and
 * server option groups, parses once, then checks combinations, folder, user name and password
 * files in turn. The first fault ends it through bad(), which throws a SetupError carrying the
 * usage text. Password files are only tested for readability here; their contents are read later
 * by the setup steps.
 */
#include "SetupOptions.h"

#include "BackupCommands.h"
#include "SetupError.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace setup {

namespace {

// Being noreturn, it lets the checks below read as plain guards: code after a call to it runs only
// when the check passed.
[[noreturn]] void bad(const QString &message)
{
    throw SetupError(BadArguments, message + QStringLiteral("\n") + SetupOptions::usage());
}

void checkReadable(const QString &option, const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        bad(QStringLiteral("%1: 文件不存在: %2").arg(option, path));
    // A directory exists but is not a file, so it is refused here rather than when the password is
    // read.
    if (!info.isFile() || !info.isReadable())
        bad(QStringLiteral("%1: 无法读取文件: %2").arg(option, path));
}

} // namespace

QString SetupOptions::usage()
{
    return QStringLiteral(
        "用法: perlona-setup [--folder DIR] [--demo] [--user NAME] [--password-file FILE]\n"
        "                    [--database-password-file FILE] [--force]\n"
        "       perlona-setup [--folder DIR] --check [--server-backup PATH]\n"
        "  --folder DIR                   程序文件夹 (默认: 本工具所在文件夹)\n"
        "  --demo                         表为空时填入示例数据\n"
        "  --user NAME                    操作员用户名 (默认: admin)\n"
        "  --password-file FILE           操作员密码 (文件第一行)\n"
        "  --database-password-file FILE  数据库密码 (文件第一行)\n"
        "  --force                        数据库已存在时: 保留数据, 重置数据库密码和操作员账户\n"
        "  --check                        只检查程序文件夹, 每项一行, 有失败时退出码非零\n"
        "  --server-backup PATH           与 --check 同用, 数据库在服务器上时: 修改记录与 pg_dump 做的\n"
        "                                 备份 PATH (或文件夹 PATH 中最新的一份) 核对\n")
        + BackupCommands::usage() + QStringLiteral("\n") + ServerOptions::usage();
}

SetupOptions SetupOptions::parse(const QStringList &arguments, const QString &defaultFolder)
{
    QCommandLineParser parser;
    // Makes -demo mean --demo; by default Qt would read it as the bundled short options d, e, m
    // and o.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption folderOpt(QStringLiteral("folder"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption demoOpt(QStringLiteral("demo"));
    const QCommandLineOption userOpt(QStringLiteral("user"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption passwordOpt(QStringLiteral("password-file"), QString(),
                                         QStringLiteral("FILE"));
    const QCommandLineOption dbPasswordOpt(QStringLiteral("database-password-file"), QString(),
                                           QStringLiteral("FILE"));
    const QCommandLineOption forceOpt(QStringLiteral("force"));
    const QCommandLineOption checkOpt(QStringLiteral("check"));
    const QCommandLineOption serverBackupOpt(QStringLiteral("server-backup"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption helpOpt(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    parser.addOptions({folderOpt, demoOpt, userOpt, passwordOpt, dbPasswordOpt, forceOpt, checkOpt, serverBackupOpt, helpOpt});
    // The backup and server groups must declare their options before parse(), or the parser would
    // report them as unknown.
    BackupCommands::addOptions(parser);
    const ServerOptions::Parser serverParser(parser);
    // parse() only records errors, unlike process(), which would print and exit by itself. This
    // way a fault leaves as a SetupError.
    if (!parser.parse(arguments))
        bad(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        bad(QStringLiteral("多余的参数: %1").arg(parser.positionalArguments().join(QLatin1Char(' '))));

    SetupOptions options;
    options.help = parser.isSet(helpOpt);
    options.demo = parser.isSet(demoOpt);
    options.force = parser.isSet(forceOpt);
    options.check = parser.isSet(checkOpt);
    try {
        // The fault is caught and passed through bad() so that it also ends with the usage text.
        options.server = serverParser.read();
    } catch (const SetupError &e) {
        bad(e.message());
    }
    // A check writes nothing, so it takes nothing that is only there to be written.
    if (options.check) {
        // Pointers avoid copying the options, and the first name of each gives the message its
        // wording, such as --demo.
        for (const QCommandLineOption *opt : {&demoOpt, &userOpt, &passwordOpt, &dbPasswordOpt, &forceOpt}) {
            if (parser.isSet(*opt))
                bad(QStringLiteral("--check 不能与 --%1 同用").arg(opt->names().first()));
        }
    }
    if (parser.isSet(serverBackupOpt)) {
        if (!options.check)
            bad(QStringLiteral("--server-backup 只能与 --check 同用"));
        options.serverBackup = parser.value(serverBackupOpt);
        // An empty path given explicitly is a fault, because an empty serverBackup otherwise means
        // that none was given.
        if (options.serverBackup.isEmpty())
            bad(QStringLiteral("--server-backup: 路径为空"));
        // Made absolute and tidied: from /srv, the argument a/../b becomes /srv/b.
        options.serverBackup = QDir::cleanPath(QFileInfo(options.serverBackup).absoluteFilePath());
    }
    // value() returns the last of several values, so a repeated option would silently drop the
    // earlier ones.
    for (const QCommandLineOption *opt : {&folderOpt, &userOpt, &passwordOpt, &dbPasswordOpt, &serverBackupOpt}) {
        if (parser.values(*opt).size() > 1)
            bad(QStringLiteral("--%1 只能给一次").arg(opt->names().first()));
    }

    // isSet() separates an absent option from an empty one: --folder with an empty value is
    // refused below instead of falling back to the default.
    options.folder = parser.isSet(folderOpt) ? parser.value(folderOpt) : defaultFolder;
    if (options.folder.isEmpty())
        bad(QStringLiteral("--folder: 文件夹名为空"));
    const QFileInfo folder(options.folder);
    if (!folder.exists())
        bad(QStringLiteral("--folder: 文件夹不存在: %1").arg(options.folder));
    if (!folder.isDir())
        bad(QStringLiteral("--folder: 不是文件夹: %1").arg(options.folder));
    // A check only reads: a folder it may not write is a line of its report.
    if (!parser.isSet(checkOpt) && ::access(QFile::encodeName(folder.absoluteFilePath()).constData(), W_OK | X_OK) != 0)
        bad(QStringLiteral("--folder: 文件夹不可写: %1").arg(options.folder));
    // SetupTool appends the database file name to this path, so it is absolute and has no trailing
    // slash unless it is the root.
    options.folder = QDir::cleanPath(folder.absoluteFilePath());

    if (parser.isSet(userOpt))
        options.user = parser.value(userOpt);
    // Trimming serves only the test: a name of blanks is refused, while an accepted name keeps its
    // spaces.
    if (options.user.trimmed().isEmpty())
        bad(QStringLiteral("--user: 用户名不能为空"));

    if (parser.isSet(passwordOpt)) {
        options.passwordFile = parser.value(passwordOpt);
        checkReadable(QStringLiteral("--password-file"), options.passwordFile);
    }
    if (parser.isSet(dbPasswordOpt)) {
        options.databasePasswordFile = parser.value(dbPasswordOpt);
        checkReadable(QStringLiteral("--database-password-file"), options.databasePasswordFile);
    }
    // Runs last, so the backup options are read against a SetupOptions whose other fields are
    // already filled in and checked.
    BackupCommands::readOptions(parser, options);
    return options;
}

} // namespace setup
