/*
 * Wraps the POSIX calls that restrict a file to its owner and make folder changes durable. A
 * writer calls createPrivateFile() before the contents go in and keepPrivate() afterwards. Both
 * turn a failed call into an exception with the path and the system's reason, while syncFolder()
 * reports nothing.
 */
#include "PrivateFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace config {

namespace {

[[noreturn]] void fail(const char *what, const QString &path, int error)
{
    throw std::runtime_error(QStringLiteral("%1 %2: %3")
                                 .arg(QLatin1String(what), path,
                                      QString::fromLocal8Bit(std::strerror(error)))
                                 .toStdString());
}

} // namespace

void createPrivateFile(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot write", path, errno);
    // The mode passed to open() applies only to a newly made file and is subject to the umask; an
    // existing file at 0644 is narrowed here.
    const int rc = ::fchmod(fd, 0600);
    // Saved at once, because close() may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        fail("cannot protect", path, error);
}

void keepPrivate(const QString &path)
{
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0)
        fail("cannot protect", path, errno);
}

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace config
