#pragma once

#include "ComExports.h"

#include <QLibrary>
#include <QString>

namespace com {

// A loaded control library and its entry points. The destructor unloads the
// library only when it answers DllCanUnloadNow with yes; otherwise it stays
// mapped, so no code of a living instance disappears under it.
class ComLibrary {
public:
    explicit ComLibrary(const QString &path);
    ~ComLibrary();
    ComLibrary(const ComLibrary &) = delete;
    ComLibrary &operator=(const ComLibrary &) = delete;

    // Loads the library; false with errorString() on failure.
    bool load();
    QString errorString() const { return m_library.errorString(); }
    QString path() const { return m_path; }

    // The entry points, null when the library does not export them.
    DllGetClassObjectFn getClassObject() const { return m_getClassObject; }
    DllCanUnloadNowFn canUnloadNow() const { return m_canUnloadNow; }
    DllRegisterServerFn registerServer() const { return m_registerServer; }
    DllUnregisterServerFn unregisterServer() const { return m_unregisterServer; }

    // True when loaded and DllCanUnloadNow says yes.
    bool unloadable() const;

private:
    QString m_path;
    QLibrary m_library;
    DllGetClassObjectFn m_getClassObject = nullptr;
    DllCanUnloadNowFn m_canUnloadNow = nullptr;
    DllRegisterServerFn m_registerServer = nullptr;
    DllUnregisterServerFn m_unregisterServer = nullptr;
};

} // namespace com
