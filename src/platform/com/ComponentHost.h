#pragma once

#include <QString>

#include <stdexcept>
#include <string>

class QWidget;

namespace com {

// Raised when a registered control cannot be created. what() is a text for
// the operator (Simplified Chinese) that names the command that registers it.
class ComError : public std::runtime_error {
public:
    explicit ComError(const QString &message)
        : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromUtf8(what()); }
};

// Creates the control registered under progId as a child of parent, by name only:
// registry lookup -> QLibrary load -> DllGetClassObject(classId) -> factory -> QWidget.
// The returned widget is owned by parent (Qt parent ownership). The library stays
// loaded for the life of the process unless it answers DllCanUnloadNow with yes.
// Throws ComError when it is not registered, its library is missing or cannot be
// loaded, or it does not export the entry points; the message names the command
// to register it ("regsvr <path to libvemoTlct.so>").
QWidget *createControl(const QString &progId, QWidget *parent);

// Unloads the libraries loaded by createControl that answer DllCanUnloadNow
// with yes (no instance lives). Call it from the event loop, never from inside
// a control's own code.
void freeUnusedLibraries();

// The command line that registers the library of progId, for messages:
// "<regsvr> <library>", the library being the registered one, or else
// lib<first part of progId>.so in the program's folder; regsvr named by its
// path when it lies beside the library or in the program's folder; a path with
// blanks or shell characters quoted.
QString registerCommand(const QString &progId);

} // namespace com
