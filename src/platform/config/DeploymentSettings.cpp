/*
 * Reads and writes the program's settings in one INI file, whose path is worked out anew on each
 * call. Getters go through read(), which opens the store afresh and supplies a default for an
 * absent key. Setters go through writeValues(), which prepares the folder and a private file,
 * stores and syncs the values, then sets the file mode again. The only state held here between
 * calls is the folder override.
 */
#include "DeploymentSettings.h"

#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <sys/stat.h>

namespace config {

namespace {

QString &configFolderOverride()
{
    // Made on first use and handed out by reference, so setConfigFolder() changes the very string
    // that configFolder() reads.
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
    // The fallback covers an absent key only: a LoginDsn stored as empty text comes back empty,
    // not as "vemo".
    return store.value(key, fallback).toString();
}

void prepareFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("cannot create folder %1").arg(folder).toStdString());
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

void writeValues(std::initializer_list<std::pair<QString, QString>> values)
{
    const QString path = DeploymentSettings::filePath();
    // The folder must exist before a file can be made in it, and the file must have its mode
    // before QSettings puts passwords into it.
    prepareFolder(QFileInfo(path).absolutePath());
    createPrivateFile(path);
    {
        // The inner block destroys the store before keepPrivate() runs, so its destructor cannot
        // write after the mode is set.
        QSettings store(path, QSettings::IniFormat);
        // Keys not listed keep their stored values, so the login and the personnel server can be
        // written separately.
        for (const auto &[key, value] : values)
            store.setValue(key, value);
        // A failed write shows in status() only once the values have gone to disk; left to the
        // destructor, the error would be lost.
        store.sync();
        if (store.status() != QSettings::NoError)
            throw std::runtime_error(QStringLiteral("cannot write %1").arg(path).toStdString());
    }
    // QSettings may have replaced the file by a new one.
    keepPrivate(path);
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

// A value that is missing, not a number or out of range counts as absent.
double DeploymentSettings::backupIntervalHours()
{
    bool ok = false;
    const double hours = read(QStringLiteral("BackupInterval"), QString()).toDouble(&ok);
    // A failed conversion returns 0, which is itself a valid interval, so ok must be tested too.
    // "0" gives 0; "-1", "abc" and a missing key give 24.
    return ok && hours >= 0 ? hours : 24.0;
}

int DeploymentSettings::backupKeep()
{
    bool ok = false;
    const int keep = read(QStringLiteral("BackupKeep"), QString()).toInt(&ok);
    // "0" and "-3" are below the minimum and "2.5" is not an integer, so all three give 14.
    return ok && keep >= 1 ? keep : 14;
}

void DeploymentSettings::write(const QString &databasePassword, const QString &loginDsn,
                               const QString &loginUser, const QString &loginPassword)
{
    // An empty argument is stored as an empty value, not skipped, so a caller changing one setting
    // must pass the other three as they are.
    writeValues({{QStringLiteral("DatabasePassword"), databasePassword},
                 {QStringLiteral("LoginDsn"), loginDsn},
                 {QStringLiteral("LoginUser"), loginUser},
                 {QStringLiteral("LoginPassword"), loginPassword}});
}

QString DeploymentSettings::personnelDsn()
{
    return read(QStringLiteral("PersonnelDsn"), QString());
}

QString DeploymentSettings::personnelUser()
{
    return read(QStringLiteral("PersonnelUser"), QString());
}

void DeploymentSettings::writePersonnelServer(const QString &dsn, const QString &user)
{
    writeValues({{QStringLiteral("PersonnelDsn"), dsn}, {QStringLiteral("PersonnelUser"), user}});
}

QString DeploymentSettings::value(const QString &key, const QString &fallback)
{
    return read(key, fallback);
}

void DeploymentSettings::setValue(const QString &key, const QString &value)
{
    writeValues({{key, value}});
}

QString DeploymentSettings::filePath()
{
    return configFolder() + QStringLiteral("/Perlona/Perlona.conf");
}

void DeploymentSettings::setConfigFolder(const QString &folder)
{
    // This replaces the base folder only: with /tmp/t the file is /tmp/t/Perlona/Perlona.conf.
    configFolderOverride() = folder;
}

} // namespace config
