/*
 * Makes, names, orders and thins the copies of the database in one folder. takeInto and takeIfDue
 * both go through takeUnlessTaken, which holds the folder lock while it tests the interval, clears
 * leftovers, copies and removes surplus copies. copyTo writes to a hidden part file and gives it
 * its final name only after the integrity check, so a half-written copy isn't listed. Number, time
 * and soundness are kept in the file names alone: copies reads them back from there, and isDue and
 * rotate rely on its order.
 */
#include "Backup.h"

#include "BackupError.h"
#include "PrivateFile.h"
#include "PersonnelFile.h"
#include "SqliteFile.h"

#include "SqliteError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup {

namespace {

// Used both to write names and to read them back, so it must keep matching the digit groups in the
// two patterns below; a change would make the times of existing copies unreadable.
constexpr const char *NameFormat = "yyyyMMdd-HHmmss";

// vemo-NNNNNN-YYYYMMDD-HHMMSS.mdb: the number orders the copies, the time is the operator's.
const QRegularExpression &numberedName()
{
    static const QRegularExpression re(
        QStringLiteral("^vemo-(\\d{6,})-(\\d{8}-\\d{6})(-damaged)?\\.mdb$"));
    return re;
}

// The older format, vemo-YYYYMMDD-HHMMSS.mdb with -N when two copies fell in
// one second: installs keep such copies, which are read and rotated too.
const QRegularExpression &timedName()
{
    static const QRegularExpression re(
        QStringLiteral("^vemo-(\\d{8}-\\d{6})(?:-(\\d+))?(-damaged)?\\.mdb$"));
    return re;
}

// A change to or from summer time moves a local clock by an hour.
constexpr qint64 ClockSlackSeconds = 3600;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Publishes `from` as `to` without ever replacing a file that is there.
bool renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two mean that the flag or the call isn't supported. Any other error, such as EEXIST,
    // is the answer itself and stays in errno for the caller's message.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        errno = EEXIST;
        return false;
    }
    return ::rename(a.constData(), b.constData()) == 0;
}

// The copy while it is written: ".<name>.part" beside the destination, mode
// 0600, locked while its writer lives so that a leftover of a killed run can
// be told apart from a copy in progress. Removed unless published.
class PartFile {
public:
    explicit PartFile(const QString &destination)
        : m_path(QFileInfo(destination).absolutePath() + QStringLiteral("/.")
                 + QFileInfo(destination).fileName() + QStringLiteral(".part"))
    {
        // O_EXCL makes a second writer of the same name fail instead of sharing the file. The lock
        // taken below belongs to this open file, so the kernel drops it when the process dies,
        // which is what removeLeftovers looks for.
        m_fd = ::open(QFile::encodeName(m_path).constData(),
                      O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0)
            throw BackupError(QStringLiteral("无法写入备份文件 %1：%2").arg(destination, systemError(errno)));
        ::fchmod(m_fd, 0600);
        ::flock(m_fd, LOCK_EX);
    }
    ~PartFile()
    {
        if (!m_published)
            ::unlink(QFile::encodeName(m_path).constData());
        // SQLite names its side files after the path it opened, so they carry the part name even
        // when the copy was published.
        for (const char *side : {"-journal", "-wal", "-shm"})
            ::unlink(QFile::encodeName(m_path + QLatin1String(side)).constData());
        ::close(m_fd);
    }
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    const QString &path() const { return m_path; }

    void publish(const QString &to)
    {
        // Order matters: the data reaches the disk before the name appears, and the folder is
        // synced last so that the rename survives a power failure.
        if (::fsync(m_fd) != 0)
            throw BackupError(QStringLiteral("无法写入备份文件 %1：%2").arg(to, systemError(errno)));
        if (!renameNoReplace(m_path, to))
            throw BackupError(QStringLiteral("无法写入备份文件 %1：%2").arg(to, systemError(errno)));
        m_published = true;
        config::syncFolder(QFileInfo(to).absolutePath());
    }

private:
    QString m_path;
    int m_fd = -1;
    bool m_published = false;
};

// Leftovers of copies whose writer died (the program ends without waiting
// for a copy in progress).
void removeLeftovers(const QString &folder)
{
    const QStringList parts = QDir(folder).entryList({QStringLiteral(".vemo-*.part")},
                                                     QDir::Files | QDir::Hidden);
    for (const QString &name : parts) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A live writer still holds its lock, so the non-blocking attempt fails and its file
        // stays; success means the writer is gone.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

void Backup::prepareFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw BackupError(QStringLiteral("无法建立备份文件夹 %1").arg(folder));
    if (::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        throw BackupError(QStringLiteral("无法设置备份文件夹 %1 的权限：%2").arg(folder, systemError(errno)));
}

QString Backup::newCopyPath(const QString &folder, const QDateTime &now)
{
    // Damaged copies and copies in progress count too, so their numbers aren't given again. With
    // 41 as the highest the new name has 000042; with only older-format names it starts at 000001.
    qint64 last = 0;
    const QStringList names = QDir(folder).entryList({QStringLiteral("vemo-*.mdb"), QStringLiteral(".vemo-*.mdb.part")},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    for (QString name : names) {
        if (name.startsWith(QLatin1Char('.')))
            name = name.mid(1).chopped(5); // a copy being written has its number too
        const QRegularExpressionMatch m = numberedName().match(name);
        if (m.hasMatch())
            last = std::max(last, m.captured(1).toLongLong());
    }
    return folder + QStringLiteral("/vemo-%1-%2.mdb")
                        .arg(last + 1, 6, 10, QLatin1Char('0'))
                        .arg(now.toString(QLatin1String(NameFormat)));
}

// Locks the directory itself, so no lock file is left in it. Blocks until the holder is done and
// retries when a signal interrupts the wait.
FolderLock::FolderLock(const QString &folder)
{
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        throw BackupError(QStringLiteral("无法打开备份文件夹 %1：%2").arg(folder, systemError(errno)));
    while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FolderLock::~FolderLock()
{
    ::close(m_fd);
}

namespace {

struct Ordered {
    BackupCopy copy;
    int sameSecond; // -N of the older format
};

} // namespace

QString Backup::folderFor(const QString &programFolder)
{
    return programFolder + QStringLiteral("/backup");
}

QString Backup::damagedName(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-damaged") + suffix;
}

CopyResult Backup::copyTo(const QString &databasePath, const QString &destination)
{
    if (!QFileInfo(databasePath).isFile())
        throw BackupError(QStringLiteral("数据库文件不存在：%1").arg(databasePath));
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink())
        throw BackupError(QStringLiteral("备份文件已存在：%1").arg(destination));

    PartFile part(destination);
    const QString reading = QStringLiteral("无法读取数据库 %1：").arg(databasePath);
    const QString writing = QStringLiteral("无法写入备份文件 %1：").arg(destination);
    // The inner scope below closes both connections before publish, so SQLite has finished with
    // the part file when it is synced and renamed.
    CopyResult result;
    {
        Sqlite source = openFile(databasePath, SQLITE_OPEN_READWRITE, reading);
        Sqlite copy = openFile(part.path(), SQLITE_OPEN_READWRITE, writing);
        // A consistent moment, while writers on other connections go on in WAL.
        const int rc = db::sqliteBackup(copy.get(), source.get());
        if (rc != SQLITE_DONE) {
            // A fault in reading is the database's; the rest lies with the copy.
            const bool sourceSide = db::SqliteError::damagesFile(rc)
                                    || (sqlite3_errcode(source.get()) & 0xff) == (rc & 0xff);
            failWith(sourceSide ? reading : writing, sourceSide ? source.get() : copy.get(), rc);
        }
        source.reset();
        // The source's WAL mode travels with its pages; a copy is one file.
        if (const int mode = sqlite3_exec(copy.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            mode != SQLITE_OK)
            failWith(writing, copy.get(), mode);
        // A copy that fails the check is kept and raises no exception: it gets the damaged name,
        // and the caller sees good false with the problem text.
        result.problem = PersonnelFile::integrityProblem(copy.get());
        result.good = result.problem.isEmpty();
    }
    result.path = result.good ? destination : damagedName(destination);
    part.publish(result.path);
    return result;
}

namespace {

CopyResult takeUnlessTaken(const QString &databasePath, const QString &folder, int keep,
                           std::optional<double> intervalHours, const QDateTime &now)
{
    Backup::prepareFolder(folder);
    // Taken before the due test: a second program waits here, then finds the first one's fresh
    // copy and returns an empty result instead of making another.
    const FolderLock lock(folder);
    if (intervalHours && !Backup::isDue(folder, *intervalHours, now))
        return {};
    removeLeftovers(folder);
    const CopyResult result = Backup::copyTo(databasePath, Backup::newCopyPath(folder, now));
    // Good copies are thinned only after a good one was added, so repeated copies of a damaged
    // database can't push them out.
    if (result.good)
        Backup::rotate(folder, keep, result.path);
    else
        Backup::keepNewestDamaged(folder, result.path);
    return result;
}

} // namespace

CopyResult Backup::takeInto(const QString &databasePath, const QString &folder, int keep,
                            const QDateTime &now)
{
    return takeUnlessTaken(databasePath, folder, keep, std::nullopt, now);
}

CopyResult Backup::takeIfDue(const QString &databasePath, const QString &folder, int keep,
                             double intervalHours, const QDateTime &now)
{
    return takeUnlessTaken(databasePath, folder, keep, intervalHours, now);
}

QList<BackupCopy> Backup::copies(const QString &folder)
{
    QList<Ordered> found;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("vemo-*.mdb")}, QDir::Files);
    for (const QFileInfo &file : files) {
        // Starts with number 0, which older names keep; newCopyPath begins at 1, so the sort below
        // puts its copies before the older ones.
        BackupCopy copy{file.absoluteFilePath(), {}, file.size(), false, 0};
        int sameSecond = 1;
        QString stamp;
        if (const QRegularExpressionMatch m = numberedName().match(file.fileName()); m.hasMatch()) {
            copy.sequence = m.captured(1).toLongLong();
            stamp = m.captured(2);
            copy.good = m.captured(3).isEmpty();
        } else if (const QRegularExpressionMatch t = timedName().match(file.fileName()); t.hasMatch()) {
            stamp = t.captured(1);
            sameSecond = t.captured(2).isEmpty() ? 1 : t.captured(2).toInt();
            copy.good = t.captured(3).isEmpty();
        } else {
            continue;
        }
        copy.taken = QDateTime::fromString(stamp, QLatin1String(NameFormat));
        // A numbered copy is ordered without its time; an old one needs it.
        if (!copy.taken.isValid() && copy.sequence == 0)
            continue;
        found.append({copy, sameSecond});
    }
    // Newest first, which isDue and rotate depend on. The number outranks the time, so a clock set
    // back doesn't make a new copy look old.
    std::sort(found.begin(), found.end(), [](const Ordered &a, const Ordered &b) {
        if (a.copy.sequence != b.copy.sequence)
            return a.copy.sequence > b.copy.sequence;
        if (a.copy.taken != b.copy.taken)
            return a.copy.taken > b.copy.taken;
        return a.sameSecond > b.sameSecond;
    });
    QList<BackupCopy> copies;
    for (const Ordered &o : found)
        copies.append(o.copy);
    return copies;
}

void Backup::rotate(const QString &folder, int keep, const QString &made)
{
    int kept = 0;
    for (const BackupCopy &copy : copies(folder)) {
        if (!copy.good)
            continue;
        // With keep 14, the fifteenth good copy and those after it go. The one just made stays
        // even when keep is 0.
        if (++kept > keep && copy.path != QFileInfo(made).absoluteFilePath())
            QFile::remove(copy.path);
    }
}

void Backup::keepNewestDamaged(const QString &folder, const QString &made)
{
    for (const BackupCopy &copy : copies(folder)) {
        if (copy.good || copy.path == QFileInfo(made).absoluteFilePath())
            continue;
        QFile::remove(copy.path);
        // A damaged database kept aside by a restore has its log beside it.
        QFile::remove(copy.path + QStringLiteral("-wal"));
    }
}

bool Backup::isDue(const QString &folder, double intervalHours, const QDateTime &now)
{
    // The newest good copy decides alone, and the loop returns at it; damaged ones don't count as
    // a backup. With 24 hours, a copy aged 86400 seconds is due, one aged 86399 isn't. A folder
    // without a good copy is due.
    for (const BackupCopy &copy : copies(folder)) {
        if (!copy.good)
            continue;
        if (!copy.taken.isValid())
            return true;
        const qint64 age = copy.taken.secsTo(now);
        // The last copy from the future means the clock went back: take a fresh one.
        return age < 0 || double(age) >= intervalHours * 3600.0;
    }
    return true;
}

QList<BackupCopy> Backup::copiesInTheFuture(const QString &folder, const QDateTime &now)
{
    // Damaged copies are included. A copy stamped 30 minutes ahead stays within the slack and
    // isn't listed, though as the newest good copy it does make isDue true; one two hours ahead,
    // 7200 seconds, is listed.
    QList<BackupCopy> ahead;
    for (const BackupCopy &copy : copies(folder))
        if (copy.taken.isValid() && now.secsTo(copy.taken) > ClockSlackSeconds)
            ahead.append(copy);
    return ahead;
}

} // namespace backup
