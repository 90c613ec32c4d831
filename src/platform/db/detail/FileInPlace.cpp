#include "FileInPlace.h"

#include "DbError.h"
#include <QFile>
#include <QStringList>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>

namespace db::detail {

namespace {

const char *const WalSuffix = "-wal";
const char *const ShmSuffix = "-shm";

quint32 bigEndian32(const unsigned char *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// The engine's own handle on the main file: the file is read through it, as
// closing a second descriptor on the file would drop every lock this process
// holds on it, and another program would take the database for unused and
// remove its log while we write to it.
sqlite3_file *mainFile(sqlite3 *db)
{
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return nullptr;
    return file;
}

} // namespace

FileInPlace::FileInPlace(sqlite3 *db, QString path)
    : m_db(db), m_path(std::move(path)), m_wal(identityOf(m_path + QLatin1String(WalSuffix))),
      m_shm(identityOf(m_path + QLatin1String(ShmSuffix)))
{
}

FileInPlace::Identity FileInPlace::identityOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

FileInPlace::Side FileInPlace::check(const QString &path, const Identity &opened) const
{
    if (!opened.known)
        return Side::InPlace;
    const Identity now = identityOf(path);
    if (!now.known)
        return Side::Gone;
    return now.device == opened.device && now.inode == opened.inode ? Side::InPlace : Side::Replaced;
}

QString FileInPlace::databaseProblem() const
{
    int moved = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        return QStringLiteral("数据库文件 %1 已被删除或移走。").arg(m_path);
    sqlite3_file *file = mainFile(m_db);
    // The header names the file's size in pages (valid when the change
    // counter matches the number it was written for). A checkpoint of
    // another program that grows the file writes the first page before the
    // pages past the end, so a file that looks short is looked at again for
    // a moment before it counts as cut.
    for (int look = 0;; ++look) {
        unsigned char header[100] = {};
        if (!file || file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK
            || std::memcmp(header, "SQLite format 3", 16) != 0)
            return QStringLiteral("数据库文件 %1 的文件头读不出或已不是数据库的文件头：文件被截短或被改写了。").arg(m_path);
        sqlite3_int64 size = 0;
        if (file->pMethods->xFileSize(file, &size) != SQLITE_OK)
            return QStringLiteral("数据库文件 %1 的长度读不出。").arg(m_path);
        const quint32 pageSize = (quint32(header[16]) << 8 | header[17]) == 1 ? 65536u
                                                                               : (quint32(header[16]) << 8 | header[17]);
        const quint32 pages = bigEndian32(header + 28);
        const bool counted = pages != 0 && bigEndian32(header + 24) == bigEndian32(header + 92);
        const qint64 needed = qint64(pages) * pageSize;
        if (!counted || size >= needed)
            return {};
        if (look == 25)
            return QStringLiteral("数据库文件 %1 只有 %2 字节，它的文件头却记着 %3 页、每页 %4 字节（%5 字节）：文件被截短了。")
                .arg(m_path).arg(size).arg(pages).arg(pageSize).arg(needed);
        sqlite3_sleep(20);
    }
}

void FileInPlace::require() const
{
    QStringList happened;
    const QString database = databaseProblem();
    if (!database.isEmpty())
        happened << database;
    bool replaced = false;
    bool gone = false;
    const struct {
        const char *suffix;
        const Identity &opened;
        const char *what;
    } sides[] = {{WalSuffix, m_wal, "预写日志文件"}, {ShmSuffix, m_shm, "共享内存文件"}};
    for (const auto &side : sides) {
        const QString path = m_path + QLatin1String(side.suffix);
        switch (check(path, side.opened)) {
        case Side::InPlace:
            break;
        case Side::Gone:
            gone = true;
            happened << QStringLiteral("数据库的%1 %2 已被删除。").arg(QString::fromUtf8(side.what), path);
            break;
        case Side::Replaced:
            replaced = true;
            happened << QStringLiteral("数据库的%1 %2 已被换成另一个文件（不再是本窗口打开数据库时用的那个）。")
                            .arg(QString::fromUtf8(side.what), path);
            break;
        }
    }
    if (happened.isEmpty())
        return;
    if (gone && !replaced && database.isEmpty()) {
        // No other program has opened the database since (it would have made
        // new side files), so this connection's log and index are the only
        // ones: what they hold can be copied into the file safely.
        int logged = -1;
        int copied = -1;
        const int rc = sqlite3_wal_checkpoint_v2(m_db, "main", SQLITE_CHECKPOINT_FULL, &logged, &copied);
        happened << (rc == SQLITE_OK && logged == copied
                         ? QStringLiteral("此前已保存的修改都已写入数据库文件，没有丢失；这次的修改没有保存。")
                         : QStringLiteral("此前已保存的修改没能全部写入数据库文件（%1）。")
                               .arg(QString::fromUtf8(sqlite3_errmsg(m_db))));
    } else if (replaced) {
        happened << QStringLiteral("另一个程序已在用新的文件：为免弄乱数据库，原文件中的修改不再写入数据库文件。");
    }
    DbError error(Err::Fail, QStringLiteral("数据库文件已被删除、移走或截短，不能再保存：%1\n"
                                            "请关闭窗口，恢复数据库文件（或用 perlona-setup --restore 恢复备份）后重新打开。")
                                 .arg(m_path));
    error.setDetails(happened.join(QLatin1Char('\n')));
    throw error;
}

} // namespace db::detail
