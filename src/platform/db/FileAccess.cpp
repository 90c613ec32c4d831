/*
 * Finds the first reason why the database file cannot be opened for reading and writing, and words
 * it for the operator. The order of the checks decides which cause is named.
 */
#include "FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace db {

namespace {

// As this process's file accesses are checked: its effective (file system) user.
bool may(const QString &path, int mode)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
}

QString modeText(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("属主 %1，权限 %2").arg(st.st_uid).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

} // namespace

QString databaseFileProblem(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // A folder that does not exist fails X_OK too; exists() lets that case go on to the
    // missing-file message.
    if (!may(folder, X_OK) && QFileInfo::exists(folder))
        return QStringLiteral("没有进入数据库文件夹 %1 的权限（%2）").arg(folder, modeText(folder));
    if (!file.exists())
        return QStringLiteral("数据库文件 %1 不存在").arg(path);
    if (!may(path, R_OK))
        return QStringLiteral("数据库文件 %1 没有读取权限（%2）").arg(path, modeText(path));
    struct statvfs disk {};
    // Asked before the W_OK checks: those fail on a read-only mount as well and would blame the
    // permissions.
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY))
        return QStringLiteral("数据库文件夹 %1 在只读的磁盘上（只读挂载）：数据库不能写入，它的日志文件也无法建立")
            .arg(folder);
    if (!may(folder, W_OK))
        return QStringLiteral("数据库文件夹 %1 是只读的（没有写入权限，%2）：数据库的日志文件无法建立")
            .arg(folder, modeText(folder));
    if (!may(path, W_OK))
        return QStringLiteral("数据库文件 %1 是只读的（没有写入权限，%2）").arg(path, modeText(path));
    return {};
}

} // namespace db
