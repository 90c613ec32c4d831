/*
 * Carries out what the parsed options ask and turns the outcome into an exit code. Help, checks
 * and backup commands return early; otherwise the personnel database is set up either as a SQLite
 * file or through ServerSetup, and the login control is registered afterwards. On the file path
 * the passwords are gathered first, then the database, account and settings are written, with a
 * guard that removes a newly made file if one of these steps fails. Exceptions from the setup
 * steps are printed to stderr and end the run before registration.
 */
#include "SetupTool.h"

#include "BackupCommands.h"
#include "ControlRegistration.h"
#include "DatabaseFile.h"
#include "DemoData.h"
#include "FolderCheck.h"
#include "OdbcIni.h"
#include "OperatorAccount.h"
#include "Secrets.h"
#include "ServerSetup.h"

#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "PasswordHash.h"
#include "PersonnelSchema.h"
#include "SchemaUpgrade.h"
#include "SchemaVersion.h"
#include "Backup.h"
#include "PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>

namespace setup {

namespace {

void print(FILE *stream, const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    // Flushed per line so that stdout and stderr keep their order when both go to the same place.
    std::fflush(stream);
}

// A database made by this run goes again when a later step fails, so a second
// run does not meet a file whose password nobody knows. It never holds data
// of the operator's.
class NewDatabaseGuard {
public:
    // Starts disarmed, so an exception before arm() leaves a file that was there already
    // untouched.
    explicit NewDatabaseGuard(QString path) : m_path(std::move(path)) {}
    ~NewDatabaseGuard()
    {
        if (m_armed)
            DatabaseFile::remove(m_path);
    }
    // A copy would have its own armed flag and could delete the file after the original was
    // released.
    NewDatabaseGuard(const NewDatabaseGuard &) = delete;
    NewDatabaseGuard &operator=(const NewDatabaseGuard &) = delete;
    void arm() { m_armed = true; }
    void release() { m_armed = false; }

private:
    QString m_path;
    bool m_armed = false;
};

} // namespace

// The path is built from the member, since the parameter has been moved from by then. This relies
// on m_options being declared before m_databasePath.
SetupTool::SetupTool(SetupOptions options)
    : m_options(std::move(options)),
      m_databasePath(m_options.folder + QStringLiteral("/vemo.mdb"))
{
}

void SetupTool::say(const QString &line) const
{
    print(stdout, line);
}

ExitCode SetupTool::run()
{
    if (m_options.help) {
        say(SetupOptions::usage());
        return Success;
    }
    // Checks and backup commands run outside the try block, so a SetupError thrown by them reaches
    // main(). They also return before the chmod, leaving the folder's mode as it is.
    if (m_options.check)
        return FolderCheck(m_options.folder, m_options.serverBackup).run();
    if (m_options.backups.any())
        return BackupCommands::run(m_options);
    try {
        // The folder holds the database, its backups and the log: the operator's alone, as run.sh makes it.
        if (::chmod(QFile::encodeName(m_options.folder).constData(), 0700) != 0)
            throw SetupError(Failed, QStringLiteral("无法把程序文件夹 %1 设为只有本用户可用 (0700)").arg(m_options.folder));
        if (m_options.server.dsn.isEmpty()) {
            runOnFile();
        } else {
            // Asked for before ServerSetup writes its data source. The lambda and the options
            // reference stay valid because the temporary object lives only for this statement.
            gatherOperatorPassword();
            ServerSetup(m_options, m_operatorPassword, [this](const QString &line) { say(line); }).run();
        }
    } catch (const SetupError &e) {
        // SetupError is caught ahead of std::exception, its indirect base, so that its own exit
        // code is returned instead of the general Failed.
        print(stderr, QStringLiteral("perlona-setup: ") + e.message());
        return e.code();
    } catch (const db::DbError &e) {
        print(stderr, QStringLiteral("perlona-setup: 数据库出错: %1").arg(e.description()));
        return Failed;
    } catch (const personnel::SchemaError &e) {
        print(stderr, QStringLiteral("perlona-setup: ") + e.message());
        return Failed;
    } catch (const std::exception &e) {
        print(stderr, QStringLiteral("perlona-setup: %1").arg(QString::fromLocal8Bit(e.what())));
        return Failed;
    }

    // Reached only when the database setup succeeded, as each handler above returns.
    const ControlRegistration::Result registration = ControlRegistration::registerIn(m_options.folder);
    print(registration.outcome == ControlRegistration::Outcome::Registered ? stdout : stderr,
          registration.message);

    // A generated password is shown even if registration failed, because the account already uses
    // it and the operator has not seen it. One typed in or read from a file is not repeated.
    if (m_passwordGenerated)
        say(QStringLiteral("操作员: %1  初始密码: %2").arg(m_options.user, m_operatorPassword));
    // Without the control nobody can sign in, so a failed registration is no success.
    return registration.outcome == ControlRegistration::Outcome::Failed ? NotRegistered : Success;
}

// Sets up the database as a file. A file without tables counts as missing, one with tables needs
// --force, and even then it must contain tbdlxx. The refusals come before gatherSecrets(), so
// nobody is asked for a password in vain.
void SetupTool::runOnFile()
{
    NewDatabaseGuard guard(m_databasePath);
    // exists() follows links and is false for a dangling one; isSymLink() makes such a link count
    // as present too.
    bool exists = QFileInfo::exists(m_databasePath) || QFileInfo(m_databasePath).isSymLink();
    // What an ODBC driver leaves behind when it opened a missing database.
    if (exists && DatabaseFile::holdsNoTables(m_databasePath)) {
        say(QStringLiteral("数据库文件中没有任何表, 当作不存在: %1").arg(m_databasePath));
        exists = false;
    }
    if (exists && !m_options.force)
        throw SetupError(Failed, QStringLiteral("数据库已存在: %1\n未做任何改动。要保留其中的数据并重置数据库密码和操作员账户, 请加 --force。")
                                     .arg(m_databasePath));
    // --force keeps the records of a personnel database; it never adopts other data.
    const std::optional<QStringList> tables = exists ? DatabaseFile::tables(m_databasePath) : std::nullopt;
    if (tables && !tables->contains(QStringLiteral("tbdlxx")))
        throw SetupError(Failed, QStringLiteral("%1 不是人事数据库: 其中没有表 tbdlxx。\n未做任何改动。请把它移走, 或用 --folder 选另一个文件夹。")
                                     .arg(m_databasePath));
    gatherSecrets();

    if (!exists) {
        // Clears away a file that was counted as missing because it held no tables. The guard is
        // armed only afterwards, so it covers just the database made by this run.
        DatabaseFile::remove(m_databasePath);
        guard.arm();
    }
    prepareDatabase(exists);
    writeAccountAndDemo();

    try {
        config::DeploymentSettings::write(m_databasePassword, QStringLiteral("vemo"), QString(), QString());
        // The personnel database is the file again.
        config::DeploymentSettings::writePersonnelServer(QString(), QString());
    } catch (const std::runtime_error &e) {
        throw SetupError(Failed, QStringLiteral("无法写入设置文件: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    // From here the settings hold the password that opens the file, so a failure to write the data
    // source no longer removes the database.
    guard.release();
    say(QStringLiteral("已写入设置文件: %1").arg(config::DeploymentSettings::filePath()));

    OdbcIni::writeDsn(QStringLiteral("vemo"), QStringLiteral("SQLite3"), m_databasePath);
    say(QStringLiteral("已写入 ODBC 数据源 \"vemo\" (驱动 SQLite3): %1").arg(OdbcIni::userIniPath()));
}

void SetupTool::gatherSecrets()
{
    if (!m_options.databasePasswordFile.isEmpty()) {
        m_databasePassword = Secrets::firstLine(QStringLiteral("--database-password-file"),
                                                m_options.databasePasswordFile);
    } else {
        // A re-run keeps the password the programs already use.
        m_databasePassword = config::DeploymentSettings::databasePassword();
        // Generated only when neither a file nor the settings supply one; runOnFile() stores it in
        // the settings, so the operator need not know it.
        if (m_databasePassword.isEmpty())
            m_databasePassword = Secrets::randomPassword(24);
    }
    gatherOperatorPassword();
}

void SetupTool::gatherOperatorPassword()
{
    if (!m_options.passwordFile.isEmpty()) {
        m_operatorPassword = Secrets::firstLine(QStringLiteral("--password-file"), m_options.passwordFile);
    } else if (Secrets::canPrompt()) {
        m_operatorPassword = Secrets::prompt(QStringLiteral("操作员 %1 的密码").arg(m_options.user));
    } else {
        m_operatorPassword = Secrets::randomPassword(12);
        // Tells run() to print the password at the end, the only way the operator learns it.
        m_passwordGenerated = true;
    }
}

// An existing file is first upgraded to the current layout and then given the new password; a
// missing one is created with it. Either way m_databasePassword opens the file afterwards, as
// writeAccountAndDemo() requires, and the file is made private.
void SetupTool::prepareDatabase(bool databaseExists)
{
    if (databaseExists) {
        // The records are kept, in the layout of this program (an older one is copied into backup/ first).
        const QString copy = backup::upgradeDatabaseFile(m_databasePath, backup::Backup::folderFor(m_options.folder));
        if (!copy.isEmpty())
            say(QStringLiteral("数据库已升级到版本 %1, 升级前的数据库已备份为 %2")
                    .arg(personnel::currentSchemaVersion())
                    .arg(copy));
        db::setDatabasePassword(m_databasePath, m_databasePassword);
        say(QStringLiteral("保留现有数据库 (数据未改动), 已重置数据库密码: %1").arg(m_databasePath));
    } else {
        db::createPersonnelDatabase(m_databasePath, m_databasePassword);
        say(QStringLiteral("已创建数据库: %1").arg(m_databasePath));
    }
    config::keepPrivate(m_databasePath);
}

void SetupTool::writeAccountAndDemo()
{
    db::Connection connection;
    connection.open(config::personnelConnectionString(m_databasePath, m_databasePassword));
    // The qualifier is needed: inside this class the bare name finds the member function, which
    // hides the shared one that ServerSetup also calls.
    setup::writeAccountAndDemo(connection, m_options.user, m_operatorPassword, m_options.demo,
                               [this](const QString &line) { say(line); });
}

} // namespace setup
