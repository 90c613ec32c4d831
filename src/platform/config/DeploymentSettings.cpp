#include "DeploymentSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace config {

namespace {

QString &configFolderOverride()
{
    static QString folder;
    return folder;
}

QString configFolder()
{
    const QString &folder = configFolderOverride();
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// A fresh store on every call: QSettings reads the file when it is made, so a
// value written by another process is seen at once.
QString read(const QString &key, const QString &fallback)
{
    const QSettings store(DeploymentSettings::filePath(), QSettings::IniFormat);
    return store.value(key, fallback).toString();
}

[[noreturn]] void fail(const QString &what, const QString &path, int error)
{
    throw std::runtime_error(
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)))
            .toStdString());
}

// The file exists with mode 0600 before QSettings writes a byte into it, so the
// password is never readable by others, not even for a moment.
void prepareFile(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot create folder"), folder, errno);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(QStringLiteral("cannot write"), path, errno);
    const int rc = ::fchmod(fd, 0600);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        fail(QStringLiteral("cannot protect"), path, error);
}

} // namespace

QString DeploymentSettings::databasePassword()
{
    return read(QStringLiteral("DatabasePassword"), QString());
}

QString DeploymentSettings::loginDsn()
{
    return read(QStringLiteral("LoginDsn"), QStringLiteral("vemo"));
}

QString DeploymentSettings::loginUser()
{
    return read(QStringLiteral("LoginUser"), QString());
}

QString DeploymentSettings::loginPassword()
{
    return read(QStringLiteral("LoginPassword"), QString());
}

void DeploymentSettings::write(const QString &databasePassword, const QString &loginDsn,
                               const QString &loginUser, const QString &loginPassword)
{
    const QString path = filePath();
    prepareFile(path);
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("DatabasePassword"), databasePassword);
        store.setValue(QStringLiteral("LoginDsn"), loginDsn);
        store.setValue(QStringLiteral("LoginUser"), loginUser);
        store.setValue(QStringLiteral("LoginPassword"), loginPassword);
        store.sync();
        if (store.status() != QSettings::NoError)
            fail(QStringLiteral("cannot write"), path, EIO);
    }
    // QSettings may have replaced the file by a new one; keep it private.
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0)
        fail(QStringLiteral("cannot protect"), path, errno);
}

QString DeploymentSettings::value(const QString &key, const QString &fallback)
{
    return read(key, fallback);
}

QString DeploymentSettings::filePath()
{
    return configFolder() + QStringLiteral("/Perlona/Perlona.conf");
}

void DeploymentSettings::setConfigFolder(const QString &folder)
{
    configFolderOverride() = folder;
}

} // namespace config
