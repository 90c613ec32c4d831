/*
 * Appends time-stamped lines to a log file, opening and closing it for every entry, so no
 * descriptor is held between calls.
 */
#include "ProgramLog.h"

#include "ProgramFolder.h"

#include <QDateTime>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup {

QString ProgramLog::path()
{
    return config::programFolder() + QStringLiteral("/perlona.log");
}

void ProgramLog::write(const QString &line)
{
    writeTo(path(), line);
}

void ProgramLog::writeTo(const QString &logPath, const QString &line)
{
    const int fd = ::open(QFile::encodeName(logPath).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    // The line is dropped and the caller is not told.
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    // Line breaks are flattened to keep one entry on one line: "a\nb" is logged as "a / b".
    QString text = line;
    text.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    const QByteArray entry = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss "))
                              + text + QLatin1Char('\n')).toUtf8();
    // One write per line, so lines of two writers never interleave.
    [[maybe_unused]] const ssize_t n = ::write(fd, entry.constData(), size_t(entry.size()));
    ::close(fd);
}

} // namespace backup
