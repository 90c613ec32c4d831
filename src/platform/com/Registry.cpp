/*
 * Keeps control registrations in an INI file through QSettings, one group per control name with
 * its class identity and library path. Each call opens the settings anew and the class holds no
 * state; both writers end in finish(), which writes the file and reports failure.
 */
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace com {
namespace {

const QString ClassIdKey = QStringLiteral("ClassId");
const QString LibraryKey = QStringLiteral("Library");

bool finish(QSettings &settings)
{
    // Changes may still be only in memory, so status() can tell of a failed write only after
    // sync().
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return false;
    // The registry names libraries that the host will load: only its owner may change it.
    QFile::setPermissions(settings.fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

} // namespace

QString Registry::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Perlona/components.conf");
}

bool Registry::add(const Registration &registration)
{
    if (registration.progId.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(filePath()).absolutePath());
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.beginGroup(registration.progId);
    settings.setValue(ClassIdKey, registration.classId);
    settings.setValue(LibraryKey, registration.libraryPath);
    settings.endGroup();
    return finish(settings);
}

bool Registry::remove(const QString &progId)
{
    // With no file there is nothing to remove, and none is created.
    if (!QFileInfo::exists(filePath()))
        return true;
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.remove(progId);
    return finish(settings);
}

std::optional<Registration> Registry::lookup(const QString &progId)
{
    if (progId.isEmpty() || !QFileInfo::exists(filePath()))
        return std::nullopt;
    QSettings settings(filePath(), QSettings::IniFormat);
    if (!settings.childGroups().contains(progId))
        return std::nullopt;
    settings.beginGroup(progId);
    Registration found{progId, settings.value(ClassIdKey).toString(),
                       settings.value(LibraryKey).toString()};
    // An entry lacking either value counts as not registered, so a caller never gets half a
    // registration.
    if (found.classId.isEmpty() || found.libraryPath.isEmpty())
        return std::nullopt;
    return found;
}

} // namespace com
