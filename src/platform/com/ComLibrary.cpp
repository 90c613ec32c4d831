/*
 * Loads a control library through QLibrary, looks up its entry points by name and, on destruction,
 * unloads it if it agrees.
 */
#include "ComLibrary.h"

namespace com {

ComLibrary::ComLibrary(const QString &path) : m_path(path), m_library(path) {}

ComLibrary::~ComLibrary()
{
    if (unloadable())
        m_library.unload();
}

bool ComLibrary::load()
{
    if (!m_library.load())
        return false;
    // A missing entry point leaves its pointer null and load() still returns true, so callers must
    // test the pointers they need.
    m_getClassObject = reinterpret_cast<DllGetClassObjectFn>(m_library.resolve("DllGetClassObject"));
    m_canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(m_library.resolve("DllCanUnloadNow"));
    m_registerServer = reinterpret_cast<DllRegisterServerFn>(m_library.resolve("DllRegisterServer"));
    m_unregisterServer = reinterpret_cast<DllUnregisterServerFn>(m_library.resolve("DllUnregisterServer"));
    return true;
}

bool ComLibrary::unloadable() const
{
    return m_library.isLoaded() && m_canUnloadNow && m_canUnloadNow() == ComOk;
}

} // namespace com
