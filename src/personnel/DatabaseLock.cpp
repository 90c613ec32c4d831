/*
 * Guards a database with flock on a separate file beside it, shared by many holders or exclusive
 * to one. Each object owns one open descriptor, and closing it releases the lock, so the lock
 * lasts as long as the object.
 */
#include "DatabaseLock.h"

#include "BackupError.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace backup {

namespace {

int openLockFile(const QString &databasePath)
{
    const QString path = DatabaseLock::lockPath(databasePath);
    // Created on first use and readable only by its owner. O_CLOEXEC keeps started programs from
    // inheriting the descriptor, which would hold the lock after this process closed it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw BackupError(QStringLiteral("无法打开锁文件 %1：%2")
                              .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    return fd;
}

} // namespace

QString DatabaseLock::lockPath(const QString &databasePath)
{
    return databasePath + QStringLiteral(".lock");
}

DatabaseLock DatabaseLock::shared(const QString &databasePath)
{
    const int fd = openLockFile(databasePath);
    // Waits for an exclusive holder to finish; a signal that interrupts the wait only starts it
    // again.
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    return DatabaseLock(fd);
}

std::optional<DatabaseLock> DatabaseLock::tryExclusive(const QString &databasePath)
{
    const int fd = openLockFile(databasePath);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return DatabaseLock(fd);
}

// The source is left with -1, so just one object closes the descriptor.
DatabaseLock::DatabaseLock(DatabaseLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

DatabaseLock &DatabaseLock::operator=(DatabaseLock &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

DatabaseLock::~DatabaseLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace backup
