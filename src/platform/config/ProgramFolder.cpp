/*
 * Answers with the executable's folder unless a non-empty override is set, which setter and getter
 * share through one function-local static.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>

namespace config {

namespace {
QString &programFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

QString programFolder()
{
    const QString &folder = programFolderOverride();
    if (!folder.isEmpty())
        return folder;
    // Qt needs the application object to exist before this call.
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString &folder)
{
    programFolderOverride() = folder;
}

} // namespace config
