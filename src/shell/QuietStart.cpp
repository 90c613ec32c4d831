#include "QuietStart.h"

#include "ProgramLog.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {
namespace {

QString &logPath()
{
    static QString path;
    return path;
}

void toLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg)
        return;
    backup::ProgramLog::writeTo(logPath(), QStringLiteral("Qt: ") + message);
    if (type == QtFatalMsg)
        ::abort();
}

} // namespace

void sendLibraryNotesToLog()
{
    // The program folder before QApplication exists to say it.
    const QString folder = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (folder.isEmpty())
        return;
    logPath() = folder + QStringLiteral("/perlona.log");
    const int fd = ::open(QFile::encodeName(logPath()).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    ::fchmod(fd, 0600);
    // dup2 leaves the copies open across exec: the programs started inherit them.
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
    qInstallMessageHandler(toLog);
}

} // namespace shell
