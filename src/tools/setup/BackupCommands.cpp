#include "BackupCommands.h"

#include "Secrets.h"
#include "ChangeHistory.h"
#include "Connection.h"
#include "Transaction.h"

#include "Backup.h"
#include "BackupError.h"
#include "PrivateFile.h"
#include "DatabaseLock.h"
#include "PersonnelFile.h"
#include "SqliteFile.h"
#include "SqliteError.h"

#include "DbError.h"
#include "DeploymentSettings.h"
#include "PersonnelSchema.h"
#include "SchemaVersion.h"
#include "PasswordGate.h"
#include "Sqlite.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {

namespace {

const QString BackupOption = QStringLiteral("backup");
const QString RestoreOption = QStringLiteral("restore");
const QString ListOption = QStringLiteral("list-backups");

void say(const QString &line)
{
    std::fputs(line.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void refuse(const QString &why)
{
    throw SetupError(Failed, why);
}

QString unchanged()
{
    return QStringLiteral("\n当前数据库未改动。");
}

QString databaseOf(const SetupOptions &options)
{
    return options.folder + QStringLiteral("/vemo.mdb");
}

QString sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

void removeSideFiles(const QString &database)
{
    for (const char *side : {"-wal", "-shm", "-journal"})
        QFile::remove(database + QLatin1String(side));
}

// Copies `from` byte for byte into the open file `to` and makes it durable.
// Throws SetupError.
void copyBytes(const QString &from, QFile &to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        refuse(QStringLiteral("无法读取 %1：%2").arg(from, in.errorString()));
    QByteArray chunk;
    while (!(chunk = in.read(1 << 20)).isEmpty()) {
        if (to.write(chunk) != chunk.size())
            refuse(QStringLiteral("无法写入 %1：%2").arg(to.fileName(), to.errorString()));
    }
    if (in.error() != QFileDevice::NoError)
        refuse(QStringLiteral("无法读取 %1：%2").arg(from, in.errorString()));
    if (!to.flush() || ::fsync(to.handle()) != 0)
        refuse(QStringLiteral("无法写入 %1：%2").arg(to.fileName(), to.errorString()));
}

// A private copy of the file to restore, beside the database, so that the
// checks never touch the operator's file and the last step is one rename.
class StagedFile {
public:
    StagedFile(const QString &folder, const QString &from)
        : m_file(folder + QStringLiteral("/.vemo.mdb.restore-XXXXXX"))
    {
        if (!m_file.open())
            refuse(QStringLiteral("无法在 %1 中写入：%2").arg(folder, m_file.errorString()) + unchanged());
        m_path = m_file.fileName();
        copyBytes(from, m_file);
        // The engine opens the file by itself; a second descriptor closing
        // later would drop its locks.
        m_file.close();
    }
    ~StagedFile() { removeSideFiles(m_path); }

    const QString &path() const { return m_path; }

    void replace(const QString &database)
    {
        removeSideFiles(m_path);
        if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(database).constData()) != 0)
            refuse(QStringLiteral("无法用恢复的文件替换 %1：%2")
                       .arg(database, QString::fromLocal8Bit(std::strerror(errno))) + unchanged());
        m_file.setAutoRemove(false);
        ::chmod(QFile::encodeName(database).constData(), 0600);
        config::syncFolder(QFileInfo(database).absolutePath());
    }

private:
    QTemporaryFile m_file;
    QString m_path;
};

bool gateOpens(const QString &path, const QString &password)
{
    try {
        db::SqliteHandle handle = db::openSqliteFile(path);
        db::PasswordGate::verify(handle.get(), password);
        return true;
    } catch (const db::DbError &) {
        return false;
    }
}

// Takes the staged copy to this program's layout and returns the version it
// had; the file to restore itself is never written. A newer copy is refused;
// one that is damaged or not a personnel database is left to the check after,
// which says why.
int upgradeStaged(const QString &staged, const QString &cannot)
{
    std::optional<backup::Sqlite> db;
    int layout = 0;
    try {
        db = backup::openFile(staged, SQLITE_OPEN_READWRITE);
        layout = personnel::fileVersion(db->get());
    } catch (const db::DbError &) {
        return 0;
    } catch (const backup::BackupError &) {
        return 0;
    }
    if (layout > personnel::currentSchemaVersion())
        refuse(cannot + personnel::newerDatabaseMessage(QStringLiteral("这份备份"), layout) + unchanged());
    if (layout == 0 || !backup::PersonnelFile::integrityProblem(db->get()).isEmpty())
        return layout;
    try {
        const int version = personnel::recordedFileVersion(db->get());
        personnel::upgradeFile(db->get());
        return version;
    } catch (const personnel::SchemaError &e) {
        refuse(cannot + e.message() + unchanged());
    } catch (const db::DbError &e) {
        refuse(cannot + e.description() + unchanged());
    }
}

// The current database as a backup copy; a file the engine cannot read at
// all is kept as it is. Returns where it went, empty when there was none.
// The restore as the restored file's newest history entry, written into the
// staged copy before it replaces the database: it stands exactly when the
// restore does. It names the last entry of the history it replaces, which
// the backup taken just before holds, so that --check knows the history
// went back on purpose.
void recordRestore(const QString &staged, const QString &kept, const QString &password, const QString &file)
{
    history::Change change;
    change.window = QStringLiteral("perlona-setup --restore");
    change.action = QStringLiteral("恢复");
    change.table = QStringLiteral("*");
    change.key = QFileInfo(file).fileName();
    change.rows = 0;
    for (const auto &[table, rows] : backup::PersonnelFile::rowCounts(staged))
        if (table != history::table())
            change.rows += rows;
    QPair<qint64, QString> replaced{0, QString()};
    try {
        if (!kept.isEmpty())
            if (const QList<QPair<qint64, QString>> chain = backup::PersonnelFile::historyChain(kept); !chain.isEmpty())
                replaced = chain.last();
    } catch (const backup::BackupError &) {
        // A database too damaged to copy held no history to name.
    }
    change.digest = history::replacedChainText(replaced.first, replaced.second);
    {
        db::Connection restored;
        restored.open(config::personnelConnectionString(staged, password));
        db::Transaction transaction(restored, {});
        history::record(restored, change);
        transaction.commit();
    }
    // The data layer opened it for writing ahead (WAL); it goes in place as
    // one file, as the copy came.
    backup::Sqlite db = backup::openFile(staged, SQLITE_OPEN_READWRITE);
    db::sqliteFirstColumn(db.get(), QStringLiteral("PRAGMA journal_mode=DELETE"));
}

QString keepCurrent(const QString &database, const QString &programFolder)
{
    if (!QFileInfo::exists(database))
        return {};
    const QString folder = backup::Backup::folderFor(programFolder);
    backup::Backup::prepareFolder(folder);
    // Numbered as the automatic copies, which a Perlona may be making now.
    const backup::FolderLock lock(folder);
    const QString target = backup::Backup::newCopyPath(folder, QDateTime::currentDateTime());
    try {
        return backup::Backup::copyTo(database, target).path;
    } catch (const backup::BackupError &e) {
        if (!e.databaseDamaged())
            refuse(QStringLiteral("不能恢复：无法先备份当前数据库：%1").arg(e.message()) + unchanged());
    }
    const QString aside = backup::Backup::damagedName(target);
    for (const QString &side : {QString(), QStringLiteral("-wal")}) {
        if (!QFileInfo::exists(database + side))
            continue;
        QFile out(aside + side);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            refuse(QStringLiteral("不能恢复：无法先备份当前数据库：%1").arg(out.errorString()) + unchanged());
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        copyBytes(database + side, out);
    }
    return aside;
}

// Leaves the current database as one file with no side files, which only
// works when no connection of any program is open on it.
void quiesce(const QString &database)
{
    if (!QFileInfo::exists(database))
        return;
    try {
        backup::Sqlite db = backup::openFile(database, SQLITE_OPEN_READWRITE);
        QString mode;
        try {
            mode = db::sqliteFirstColumn(db.get(), QStringLiteral("PRAGMA journal_mode=DELETE")).value(0);
        } catch (const db::DbError &) {
            // Busy means in use, said below; damage is the file's.
            const int rc = sqlite3_errcode(db.get());
            if (db::SqliteError::damagesFile(rc))
                backup::failWith({}, db.get(), rc);
        }
        if (mode != QLatin1String("delete"))
            refuse(QStringLiteral("不能恢复：数据库 %1 正被其他程序使用。请先关闭使用它的程序，再重试。")
                       .arg(database) + unchanged());
    } catch (const backup::BackupError &e) {
        if (!e.databaseDamaged())
            refuse(QStringLiteral("不能恢复：%1").arg(e.message()) + unchanged());
    }
    // The old file has been kept aside whole; its side files must not meet the new one.
    removeSideFiles(database);
}

} // namespace

void BackupCommands::addOptions(QCommandLineParser &parser)
{
    parser.addOptions({QCommandLineOption(BackupOption, QString(), QStringLiteral("FILE")),
                       QCommandLineOption(RestoreOption, QString(), QStringLiteral("FILE")),
                       QCommandLineOption(ListOption)});
}

QString BackupCommands::usage()
{
    return QStringLiteral(
        "       perlona-setup [--folder DIR] --backup FILE\n"
        "       perlona-setup [--folder DIR] --restore FILE [--database-password-file FILE]\n"
        "       perlona-setup [--folder DIR] --list-backups\n"
        "  --backup FILE                  把数据库备份到 FILE (Perlona 运行时也可以), 并检查副本\n"
        "  --restore FILE                 用备份 FILE 替换数据库; 先把当前数据库备份到 backup 文件夹\n"
        "  --list-backups                 列出 backup 文件夹中的备份: 时间、大小、各表行数");
}

void BackupCommands::readOptions(const QCommandLineParser &parser, SetupOptions &options)
{
    const auto bad = [](const QString &message) {
        throw SetupError(BadArguments, message + QStringLiteral("\n") + SetupOptions::usage());
    };
    QStringList given;
    for (const QString &name : {BackupOption, RestoreOption, ListOption}) {
        if (parser.isSet(name))
            given << name;
        if (parser.values(name).size() > 1)
            bad(QStringLiteral("--%1 只能给一次").arg(name));
    }
    if (given.isEmpty())
        return;
    if (given.size() > 1)
        bad(QStringLiteral("--%1 不能与 --%2 同用").arg(given[0], given[1]));
    // A backup command sets nothing up.
    for (const char *setupOnly : {"demo", "user", "password-file", "force", "check"}) {
        if (parser.isSet(QLatin1String(setupOnly)))
            bad(QStringLiteral("--%1 不能与 --%2 同用").arg(given[0], QLatin1String(setupOnly)));
    }
    if (given[0] != RestoreOption && !options.databasePasswordFile.isEmpty())
        bad(QStringLiteral("--database-password-file 只能与 --restore 同用"));

    const auto file = [&](const QString &name) {
        const QString value = parser.value(name);
        if (value.isEmpty())
            bad(QStringLiteral("--%1: 文件名为空").arg(name));
        return QDir::cleanPath(QFileInfo(value).absoluteFilePath());
    };
    if (given[0] == BackupOption)
        options.backups.backupFile = file(BackupOption);
    else if (given[0] == RestoreOption)
        options.backups.restoreFile = file(RestoreOption);
    else
        options.backups.listBackups = true;
}

ExitCode BackupCommands::run(const SetupOptions &options)
{
    try {
        if (!options.backups.backupFile.isEmpty())
            backupTo(options, options.backups.backupFile);
        else if (!options.backups.restoreFile.isEmpty())
            restoreFrom(options, options.backups.restoreFile);
        else
            listBackups(options);
    } catch (const SetupError &e) {
        std::fputs((QStringLiteral("perlona-setup: ") + e.message() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        return e.code();
    } catch (const backup::BackupError &e) {
        std::fputs((QStringLiteral("perlona-setup: ") + e.message() + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        return Failed;
    } catch (const db::DbError &e) {
        std::fputs(QStringLiteral("perlona-setup: 数据库出错: %1\n").arg(e.description()).toLocal8Bit().constData(), stderr);
        return Failed;
    }
    return Success;
}

void BackupCommands::backupTo(const SetupOptions &options, const QString &file)
{
    const QString database = databaseOf(options);
    // Waits only for a restore in progress; a running Perlona goes on writing.
    const backup::DatabaseLock lock = backup::DatabaseLock::shared(database);
    const backup::CopyResult copy = backup::Backup::copyTo(database, file);
    if (!copy.good)
        refuse(QStringLiteral("数据库已损坏：副本没有通过完整性检查，另存为 %1\n%2").arg(copy.path, copy.problem));
    say(QStringLiteral("已备份到 %1 (%2, 完整性检查通过)").arg(copy.path, sizeText(QFileInfo(copy.path).size())));
}

void BackupCommands::listBackups(const SetupOptions &options)
{
    const QString folder = backup::Backup::folderFor(options.folder);
    QList<backup::BackupCopy> copies = backup::Backup::copies(folder);
    if (copies.isEmpty()) {
        say(QStringLiteral("备份文件夹 %1 中还没有备份").arg(folder));
        return;
    }
    // In the order they were made, whatever the clock said: the last line is the newest.
    std::reverse(copies.begin(), copies.end());
    const QDateTime now = QDateTime::currentDateTime();
    QStringList ahead;
    for (const backup::BackupCopy &copy : backup::Backup::copiesInTheFuture(folder, now))
        ahead << copy.path;
    say(QStringLiteral("备份文件夹: %1 (按做成的先后排列, 最后一份是最新的)").arg(folder));
    for (const backup::BackupCopy &copy : copies) {
        QString line = QStringLiteral("%1  %2  %3  ")
                           .arg(QFileInfo(copy.path).fileName(),
                                copy.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), sizeText(copy.size));
        if (ahead.contains(copy.path))
            line += QStringLiteral("(时间晚于现在: 时钟不准)  ");
        if (!copy.good) {
            say(line + QStringLiteral("已损坏, 不计入保留的份数"));
            continue;
        }
        try {
            QStringList counts;
            for (const auto &[table, rows] : backup::PersonnelFile::rowCounts(copy.path))
                counts << QStringLiteral("%1 %2 行").arg(table).arg(rows);
            line += counts.join(QStringLiteral(", "));
        } catch (const backup::BackupError &e) {
            line += QStringLiteral("无法读取: %1").arg(e.message());
        }
        say(line);
    }
}

void BackupCommands::restoreFrom(const SetupOptions &options, const QString &file)
{
    const QString database = databaseOf(options);
    const QString cannot = QStringLiteral("不能恢复 %1：").arg(file);
    const QFileInfo info(file);
    if (!info.exists())
        refuse(cannot + QStringLiteral("文件不存在") + unchanged());
    if (!info.isFile())
        refuse(cannot + QStringLiteral("不是文件") + unchanged());
    if (info.canonicalFilePath() == QFileInfo(database).canonicalFilePath())
        refuse(cannot + QStringLiteral("它就是当前的数据库") + unchanged());
    const QString password = config::DeploymentSettings::databasePassword();
    if (password.isEmpty())
        refuse(QStringLiteral("不能恢复：设置文件 %1 中没有数据库密码。请先运行 perlona-setup 完成设置。")
                   .arg(config::DeploymentSettings::filePath()));

    std::optional<backup::DatabaseLock> lock = backup::DatabaseLock::tryExclusive(database);
    if (!lock)
        refuse(QStringLiteral("不能恢复：Perlona 正在使用数据库 %1。请先退出所有 Perlona，再重试。").arg(database)
               + unchanged());

    StagedFile staged(options.folder, file);
    const int version = upgradeStaged(staged.path(), cannot);
    const QString problem = backup::PersonnelFile::problem(staged.path());
    if (!problem.isEmpty())
        refuse(cannot + problem + unchanged());
    bool passwordChanged = false;
    if (!gateOpens(staged.path(), password)) {
        if (options.databasePasswordFile.isEmpty())
            refuse(cannot + QStringLiteral("它的数据库密码与设置中的不同。\n"
                                           "如果知道做这份备份时的数据库密码, 请把它写在一个文件的第一行, "
                                           "再加上 --database-password-file 该文件 重试。")
                   + unchanged());
        const QString old = Secrets::firstLine(QStringLiteral("--database-password-file"),
                                               options.databasePasswordFile);
        if (!gateOpens(staged.path(), old))
            refuse(cannot + QStringLiteral("--database-password-file 中的密码也不是它的数据库密码。") + unchanged());
        // Perlona keeps opening it with the password of its settings.
        db::setDatabasePassword(staged.path(), password);
        passwordChanged = true;
    }

    const QString kept = keepCurrent(database, options.folder);
    recordRestore(staged.path(), kept, password, file);
    quiesce(database);
    staged.replace(database);
    if (!kept.isEmpty())
        say(QStringLiteral("恢复前的数据库已备份为 %1").arg(kept));
    if (version < personnel::currentSchemaVersion())
        say(QStringLiteral("恢复的备份是版本 %1 的数据库, 已升级到版本 %2")
                .arg(version)
                .arg(personnel::currentSchemaVersion()));
    if (passwordChanged)
        say(QStringLiteral("恢复的数据库已改用设置中的数据库密码"));
    say(QStringLiteral("已从 %1 恢复数据库 %2").arg(file, database));
}

} // namespace setup
