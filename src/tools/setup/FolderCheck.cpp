/*
 * Examines a program folder step by step and prints a result line for each finding. run() calls
 * the checks in a fixed order, and a failed one does not stop those after it. They share the
 * folder and database paths and pass their findings to report(), which sets `m_failed`; that flag
 * alone decides the exit code. checkDatabase() also hands on whether the database opened, because
 * the advice about the login data source depends on it. The history, version and structure checks
 * run only for a local database file that has opened.
 */
#include "FolderCheck.h"

#include "Backup.h"
#include "BackupError.h"
#include "ChangeHistory.h"
#include "DatabaseFile.h"
#include "PersonnelFile.h"
#include "ForeignObjects.h"
#include "SchemaVersion.h"
#include "Sqlite.h"
#include "OdbcIni.h"
#include "ServerCheck.h"
#include "HistoryComparison.h"

#include "ComLibrary.h"
#include "ComponentHost.h"
#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "LoginConnection.h"
#include "Recordset.h"
#include "Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStringList>

#include <cstdio>
#include <sys/statvfs.h>
#include <unistd.h>

namespace setup {

namespace {

const QString ControlName = QStringLiteral("vemoTlct.usrCtlLog");
// Appended to each remedy that suggests --force, so the operator learns of the password reset
// before running it.
const QString ForceNote = QStringLiteral(" (它同时重置操作员 admin 的密码)");

// The splash background and the mascot's frames.
const char *const pictures[] = {"001.bmp", "sz3.bmp", "sz4.bmp", "sz5.bmp", "sz6.bmp"};

// The quotes keep a path with spaces in one piece when the operator pastes a suggested command
// into a shell.
QString quotedPath(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

QString reinstall()
{
    return QStringLiteral("从源码目录重新运行 ./run.sh, 或从构建的 build/bin 复制程序文件");
}

} // namespace

// `folder` has been moved from once `m_folder` is set, so the database path is built from the
// member. This relies on `m_folder` being declared before `m_databasePath`.
FolderCheck::FolderCheck(QString folder, QString serverBackup)
    : m_folder(std::move(folder)), m_databasePath(m_folder + QStringLiteral("/vemo.mdb")),
      m_serverBackup(std::move(serverBackup))
{
}

ExitCode FolderCheck::run()
{
    checkFolder();
    const bool databaseOpens = checkDatabase();
    checkLoginDataSource(databaseOpens);
    checkControl();
    checkPictures();
    checkDog();
    return m_failed ? Failed : Success;
}

// For the folder /opt/p and --check this gives "/opt/p/perlona-setup" --folder "/opt/p" --check,
// with the quotes. arg() gets all three values in one call, so a %1 inside the folder name is not
// replaced in turn.
QString FolderCheck::setupCommand(const QString &more) const
{
    return QStringLiteral("%1 --folder %2%3")
        .arg(quotedPath(m_folder + QStringLiteral("/perlona-setup")), quotedPath(m_folder),
             more.isEmpty() ? QString() : QLatin1Char(' ') + more);
}

// The one place that sets `m_failed`. Skipped and Warned leave it alone, so a run with warnings
// but no failure still returns Success.
void FolderCheck::report(Result result, const QString &what, const QString &detail, const QString &remedy)
{
    // Decided once per process; output sent to a file or pipe gets no escape codes.
    static const bool colour = ::isatty(STDOUT_FILENO) == 1;
    QString mark;
    switch (result) {
    case Result::Passed:
        mark = colour ? QStringLiteral("\033[32m[正常]\033[0m") : QStringLiteral("[正常]");
        break;
    case Result::Failed:
        mark = colour ? QStringLiteral("\033[31m[失败]\033[0m") : QStringLiteral("[失败]");
        m_failed = true;
        break;
    case Result::Skipped:
        mark = QStringLiteral("[未查]");
        break;
    case Result::Warned:
        mark = colour ? QStringLiteral("\033[33m[注意]\033[0m") : QStringLiteral("[注意]");
        break;
    }
    QString line = QStringLiteral("%1 %2: %3").arg(mark, what, detail);
    if (!remedy.isEmpty())
        line += QStringLiteral(" 处理: ") + remedy;
    std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stdout);
    // Output to a pipe is buffered in blocks, so without the flush a line could show up long after
    // its check.
    std::fflush(stdout);
}

void FolderCheck::checkFolder()
{
    const QString what = QStringLiteral("程序文件夹");
    struct statvfs disk {};
    const QByteArray native = QFile::encodeName(m_folder);
    // The read-only mount is tested first because it needs another remedy: chmod cannot help
    // there. If statvfs() itself fails, the access() test below decides.
    if (::statvfs(native.constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY))
        report(Result::Failed, what, QStringLiteral("%1 在只读的磁盘上 (只读挂载): 数据库不能写入, 备份和日志也无法写入").arg(m_folder),
               QStringLiteral("把程序文件夹放到可写的磁盘上 (或重新以读写方式挂载), 再运行 %1").arg(setupCommand(QStringLiteral("--check"))));
    else if (::access(native.constData(), W_OK | X_OK) != 0)
        report(Result::Failed, what, QStringLiteral("%1 是只读的 (没有写入权限): 数据库不能写入, 备份和日志也无法写入").arg(m_folder),
               QStringLiteral("chmod u+rwx %1").arg(quotedPath(m_folder)));
    else
        report(Result::Passed, what, QStringLiteral("%1 可以写入").arg(m_folder));
}

// The result says just whether a connection was made. A broken integrity check or history still
// returns true, having already set `m_failed` through report().
bool FolderCheck::checkDatabase()
{
    // A configured data source means the database is on a server, and ServerCheck replaces the
    // file checks below.
    if (!config::DeploymentSettings::personnelDsn().isEmpty()) {
        const ServerCheck server(quotedPath(m_folder + QStringLiteral("/perlona-setup")), m_serverBackup);
        // A line that did not pass is reported as Failed even when it also carries a warning; the
        // warning counts only for a passed line.
        for (const ServerCheck::Line &l : server.run())
            report(!l.passed ? Result::Failed : l.warning ? Result::Warned : Result::Passed, l.what, l.detail, l.remedy);
        return server.opened();
    }
    const QString what = QStringLiteral("人事数据库");
    const QString integrity = QStringLiteral("数据库完整性");
    const QString notChecked = QStringLiteral("数据库打不开, 无法检查");
    const QFileInfo file(m_databasePath);
    // Must come before the connection is opened, since an ODBC driver can leave a 0-byte file
    // where none was. A file that is not readable as SQLite is not empty in this sense and goes on
    // to the open below, which reports the error.
    if (!file.exists() || DatabaseFile::holdsNoTables(m_databasePath)) {
        report(Result::Failed, what,
               file.exists() ? QStringLiteral("%1 是空文件, 其中没有表").arg(m_databasePath)
                             : QStringLiteral("找不到 %1").arg(m_databasePath),
               QStringLiteral("运行 %1 创建数据库").arg(setupCommand()));
        // Where the database cannot be opened, integrity still gets its own line, as Skipped, so
        // the operator sees that it was not examined.
        report(Result::Skipped, integrity, notChecked);
        return false;
    }
    const QString password = config::DeploymentSettings::databasePassword();
    if (password.isEmpty()) {
        report(Result::Failed, what,
               QStringLiteral("设置文件 %1 中没有数据库密码").arg(config::DeploymentSettings::filePath()),
               QStringLiteral("运行 %1 按设置重设数据库密码%2").arg(setupCommand(QStringLiteral("--force")), ForceNote));
        report(Result::Skipped, integrity, notChecked);
        return false;
    }
    db::Connection connection;
    try {
        connection.open(config::personnelConnectionString(m_databasePath, password));
    } catch (const db::DbError &e) {
        report(Result::Failed, what, QStringLiteral("%1 打不开: %2").arg(m_databasePath, e.description()),
               QStringLiteral("数据库密码与设置文件 %1 不符时, 运行 %2 按设置重设数据库密码%3")
                   .arg(config::DeploymentSettings::filePath(), setupCommand(QStringLiteral("--force")), ForceNote));
        report(Result::Skipped, integrity, notChecked);
        return false;
    }
    report(Result::Passed, what, QStringLiteral("%1 用设置中的数据库密码可以打开").arg(m_databasePath));
    reportVersion();
    reportForeignObjects();

    // SQLite answers with a single row "ok" when it finds nothing wrong, otherwise with rows that
    // describe problems. The whole list is compared, so an empty answer fails as well, and an
    // error during the query replaces the rows read so far.
    QStringList problems;
    try {
        db::Recordset rs;
        rs.open(QStringLiteral("pragma integrity_check"), connection);
        for (int row = 0; row < rs.recordCount(); ++row)
            problems << rs.valueAt(row, 0).toString();
    } catch (const db::DbError &e) {
        problems = QStringList{e.description()};
    }
    if (problems == QStringList{QStringLiteral("ok")})
        report(Result::Passed, integrity, QStringLiteral("integrity_check 通过"));
    else
        report(Result::Failed, integrity, problems.join(QStringLiteral("; ")),
               QStringLiteral("关闭 Perlona, 从备份恢复 %1 (见 README 的“备份”一节)").arg(m_databasePath));
    checkHistory(connection);
    return true;
}

// Works in two stages: the chain must be consistent in itself, then it is held against a backup,
// because a history rewritten as a whole could still be consistent. `detail` grows along the way
// and becomes the text of the passed line.
void FolderCheck::checkHistory(db::Connection &connection)
{
    const QString what = QStringLiteral("修改记录");
    history::ChainCheck chain;
    try {
        chain = history::checkChain(connection);
    } catch (const db::DbError &e) {
        report(Result::Skipped, what, QStringLiteral("读不出修改记录: %1").arg(e.description()));
        return;
    }
    // A `firstBad` of 0 means no bad entry. With a broken chain the method stops here, before any
    // comparison with a backup.
    if (chain.firstBad != 0) {
        report(Result::Failed, what, chain.problem + QStringLiteral(": 修改记录在此之后被改动过"),
               QStringLiteral("修改记录是证据: 不要改动数据库; 把 %1 和 backup 文件夹交给管理员, 与备份核对").arg(m_databasePath));
        return;
    }
    QString detail = QStringLiteral("%1 条, 每一条都与它的摘要和上一条相符").arg(chain.entries);
    // The server backup option has no use for a local file, and the line tells the operator so
    // instead of dropping it silently.
    if (!m_serverBackup.isEmpty())
        detail += QStringLiteral("; 数据库不在服务器上, 不用 --server-backup, 而与 backup 文件夹中的副本核对");
    const QString folder = backup::Backup::folderFor(m_folder);
    // Takes the first good copy and leaves the loop at the `break`. The messages call it the
    // newest, which relies on copies() listing the newest first.
    for (const backup::BackupCopy &copy : backup::Backup::copies(folder)) {
        if (!copy.good)
            continue;
        const QString name = QFileInfo(copy.path).fileName();
        try {
            const QList<QPair<qint64, QString>> kept = backup::PersonnelFile::historyChain(copy.path);
            // historyChain() returns a QList while compareHistory() takes a QVector, two distinct
            // types in Qt 5, so the entries are copied over.
            const HistoryComparison c = compareHistory(connection, QVector(kept.begin(), kept.end()), detail, name);
            if (c.rewritten) {
                report(Result::Failed, what, c.detail,
                       QStringLiteral("修改记录是证据: 不要改动数据库; 把 %1 和 %2 交给管理员核对").arg(m_databasePath, copy.path));
                return;
            }
            // Assigned, not appended: compareHistory() has already put the earlier text in front
            // of its own.
            detail = c.detail;
        } catch (const backup::BackupError &e) {
            // A copy that cannot be read or compared adds a note and does not fail the check; the
            // loop still ends after it.
            detail += QStringLiteral("; 无法读取最新的备份 %1: %2").arg(name, e.message());
        } catch (const db::DbError &e) {
            detail += QStringLiteral("; 无法与最新的备份 %1 核对: %2").arg(name, e.description());
        }
        break;
    }
    report(Result::Passed, what, detail);
}

// Newer than the program is a failure, older is not, because the next start upgrades the file. If
// the program knew version 5, a file version of 6 would fail, while a recorded version of 4 would
// pass with a note about the backup and upgrade.
void FolderCheck::reportVersion()
{
    const QString what = QStringLiteral("数据库版本");
    const int known = personnel::currentSchemaVersion();
    int version = 0;
    int recorded = 0;
    try {
        db::SqliteHandle handle = db::openSqliteFile(m_databasePath, true);
        version = personnel::fileVersion(handle.get());
        recorded = personnel::recordedFileVersion(handle.get());
    } catch (const db::DbError &e) {
        report(Result::Failed, what, QStringLiteral("读不出版本: %1").arg(e.description()));
        return;
    }
    // Tested first, so a database that is too new is reported as such whatever its recorded
    // version says.
    if (version > known)
        report(Result::Failed, what, personnel::newerDatabaseMessage(m_databasePath, version),
               QStringLiteral("安装新版的 Perlona"));
    else if (recorded < known)
        report(Result::Passed, what,
               QStringLiteral("版本 %1, 本程序的版本是 %2: 下次启动 Perlona 时先备份到 backup 文件夹, 再升级")
                   .arg(recorded)
                   .arg(known));
    else
        report(Result::Passed, what, QStringLiteral("版本 %1").arg(version));
}

// One foreign trigger, view or index is enough to fail, because Perlona refuses such a database.
// The remedy leads to a backup rather than to deleting the objects, as data may already have been
// changed by them.
void FolderCheck::reportForeignObjects()
{
    const QString what = QStringLiteral("数据库结构");
    QStringList foreign;
    try {
        db::SqliteHandle handle = db::openSqliteFile(m_databasePath, true);
        foreign = personnel::foreignSchemaObjects(handle.get());
    } catch (const db::DbError &e) {
        report(Result::Failed, what, QStringLiteral("读不出数据库的结构: %1").arg(e.description()));
        return;
    }
    if (foreign.isEmpty())
        report(Result::Passed, what, QStringLiteral("只有 Perlona 的表, 没有别的触发器、视图或索引"));
    else
        report(Result::Failed, what,
               QStringLiteral("有不属于 Perlona 的对象, 保存时会暗中改动或删除数据, Perlona 不打开它: %1")
                   .arg(foreign.join(QStringLiteral(", "))),
               QStringLiteral("用 %1 找出一份完好的备份, 关闭 Perlona, 再用 --restore 恢复 (见 README 的“备份”一节)")
                   .arg(setupCommand(QStringLiteral("--list-backups"))));
}

// Connecting is not enough: the data source may reach a different database and still work, and
// then a password changed in Perlona would have no effect at login. So after the connection test
// the target is compared, by data source name for a server and by file path for a local database.
void FolderCheck::checkLoginDataSource(bool databaseOpens)
{
    const QString dsn = config::DeploymentSettings::loginDsn();
    const QString what = QStringLiteral("登录数据源“%1”").arg(dsn);
    // Without a database the data source has nothing to reach; set-up makes both.
    const QString rewrite = databaseOpens
        ? QStringLiteral("运行 %1 重写数据源%2").arg(setupCommand(QStringLiteral("--force")), ForceNote)
        : QStringLiteral("先按“人事数据库”一行处理, 它也重写数据源");
    const QString ini = OdbcIni::userIniPath();
    try {
        db::Connection connection;
        db::Recordset accounts;
        login::openLoginConnection(connection, accounts);
    } catch (const db::DbError &e) {
        // Without a Driver entry the data source is not defined in the file, which tells the
        // operator more than the driver manager's error would.
        const QString why = OdbcIni::value(dsn, QStringLiteral("Driver")).isEmpty()
            ? QStringLiteral("驱动管理器读取的 %1 中没有这个数据源").arg(ini)
            : e.description();
        report(Result::Failed, what, QStringLiteral("登录控件连不上: %1").arg(why), rewrite);
        return;
    }
    const QString server = config::DeploymentSettings::personnelDsn();
    if (!server.isEmpty() && dsn != server) {
        report(Result::Failed, what,
               QStringLiteral("人事数据库用数据源“%1”, 登录控件用另一个, 修改密码在登录时不起作用").arg(server), rewrite);
        return;
    }
    const QString database = OdbcIni::value(dsn, QStringLiteral("Database"));
    // Both paths are made absolute so that a relative spelling of the same file does not count as
    // another database. Without a Database entry there is nothing to compare, and the test is
    // skipped.
    if (server.isEmpty() && !database.isEmpty()
        && QFileInfo(database).absoluteFilePath() != QFileInfo(m_databasePath).absoluteFilePath()) {
        report(Result::Failed, what,
               QStringLiteral("%1 中的数据源指向 %2, 不是本文件夹的数据库, 修改密码在登录时不起作用").arg(ini, database),
               rewrite);
        return;
    }
    report(Result::Passed, what, QStringLiteral("按登录控件的方式连接并读出 tbdlxx (%1)").arg(ini));
}

// Follows the control from its registration to the library and on to the class factory, and stops
// at the first step that fails. The remedy is the same each time: register the control again.
void FolderCheck::checkControl()
{
    const QString what = QStringLiteral("登录控件 %1").arg(ControlName);
    const QString remedy = QStringLiteral("运行 ") + com::registerCommand(ControlName);
    const std::optional<com::Registration> registration = com::Registry::lookup(ControlName);
    if (!registration) {
        report(Result::Failed, what, QStringLiteral("组件注册表 %1 中没有它").arg(com::Registry::filePath()), remedy);
        return;
    }
    com::ComLibrary library(registration->libraryPath);
    if (!library.load()) {
        report(Result::Failed, what,
               QStringLiteral("注册的控件库 %1 无法载入 (%2)").arg(registration->libraryPath, library.errorString()),
               remedy);
        return;
    }
    ComFactory factory = nullptr;
    const DllGetClassObjectFn getClassObject = library.getClassObject();
    // The order of the conditions matters: the entry point is tested before it is called, and the
    // factory after the call, since success without a factory is no use either.
    if (!getClassObject || getClassObject(registration->classId.toLatin1().constData(), &factory) != ComOk
        || !factory) {
        report(Result::Failed, what,
               QStringLiteral("控件库 %1 中没有注册的类 %2").arg(registration->libraryPath, registration->classId),
               remedy);
        return;
    }
    report(Result::Passed, what, QStringLiteral("经组件注册表从 %1 载入").arg(registration->libraryPath));
}

void FolderCheck::checkPictures()
{
    QStringList bad;
    for (const char *name : pictures) {
        const QString path = m_folder + QLatin1Char('/') + QLatin1String(name);
        // A missing file and one in an unknown format both give false. The names are collected, so
        // one line lists all the bad pictures.
        if (!QImageReader(path).canRead())
            bad << QLatin1String(name);
    }
    const QString what = QStringLiteral("图片");
    if (bad.isEmpty())
        report(Result::Passed, what, QStringLiteral("启动画面和吉祥物的图片齐全"));
    else
        report(Result::Failed, what,
               QStringLiteral("%1 中缺少或读不出: %2").arg(m_folder, bad.join(QStringLiteral(", "))), reinstall());
}

void FolderCheck::checkDog()
{
    const QFileInfo dog(m_folder + QStringLiteral("/dog"));
    const QString what = QStringLiteral("吉祥物程序 dog");
    // An existing `dog` that fails this test is reported as not executable, otherwise as missing;
    // the remedy is the same.
    if (dog.isFile() && dog.isExecutable())
        report(Result::Passed, what, dog.filePath());
    else
        report(Result::Failed, what,
               QStringLiteral("%1 %2").arg(dog.filePath(), dog.exists() ? QStringLiteral("不可执行") : QStringLiteral("不存在")),
               reinstall());
}

} // namespace setup
