#pragma once

// The C interface between a control library and its host. A control library
// exports the four entry points below (and nothing else); the host resolves
// them by name after loading the library.

class QWidget;

#define COM_EXPORT __attribute__((visibility("default")))

extern "C" {

// Result codes of the entry points.
enum ComResult {
    ComOk = 0,               // success; for DllCanUnloadNow: yes, it may be unloaded
    ComFalse = 1,            // DllCanUnloadNow: no, an instance still lives
    ComFail = 2,             // the registry could not be written
    ComClassNotAvailable = 3 // DllGetClassObject: the library holds no such class
};

// Creates one instance of a control as a child of parent (Qt ownership).
typedef QWidget *(*ComFactory)(QWidget *parent);

// Records the library's controls (name, class identity, the library's own path)
// in the per-user registry.
typedef int (*DllRegisterServerFn)(void);
// Removes them again.
typedef int (*DllUnregisterServerFn)(void);
// Stores the factory for classId (a "{...}" identity) in *out.
typedef int (*DllGetClassObjectFn)(const char *classId, ComFactory *out);
// ComOk when no instance lives, ComFalse otherwise.
typedef int (*DllCanUnloadNowFn)(void);

} // extern "C"
