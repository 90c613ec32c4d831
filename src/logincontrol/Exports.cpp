// The library's four entry points: registration of usrCtlLog in the per-user
// component registry, its factory, and whether the library may be unloaded.
#include "ComExports.h"
#include "Registry.h"
#include "usrCtlLog.h"

#include <QFileInfo>

#include <cstring>
#include <dlfcn.h>

namespace {

const QString ProgId = QStringLiteral("vemoTlct.usrCtlLog");
constexpr const char *ClassId = "{1E4EA0F4-C6C3-4AB5-AC1C-D4193C8328A9}";

QWidget *createUsrCtlLog(QWidget *parent)
{
    return new usrCtlLog(parent); // owned by parent
}

// The path of this library as the loader mapped it.
QString ownPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void *>(&createUsrCtlLog), &info) || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

} // namespace

extern "C" {

COM_EXPORT int DllRegisterServer(void)
{
    try {
        const QString path = ownPath();
        if (path.isEmpty())
            return ComFail;
        return com::Registry::add({ProgId, QString::fromLatin1(ClassId), path}) ? ComOk : ComFail;
    } catch (...) {
        return ComFail;
    }
}

COM_EXPORT int DllUnregisterServer(void)
{
    try {
        return com::Registry::remove(ProgId) ? ComOk : ComFail;
    } catch (...) {
        return ComFail;
    }
}

COM_EXPORT int DllGetClassObject(const char *classId, ComFactory *out)
{
    if (!out)
        return ComFail;
    *out = nullptr;
    if (!classId || std::strcmp(classId, ClassId) != 0)
        return ComClassNotAvailable;
    *out = &createUsrCtlLog;
    return ComOk;
}

COM_EXPORT int DllCanUnloadNow(void)
{
    return usrCtlLog::instanceCount() == 0 ? ComOk : ComFalse;
}

} // extern "C"
