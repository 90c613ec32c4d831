#pragma once

#include <QString>

namespace config {

// The program's folder: the folder of the running executable, where vemo.mdb,
// the pictures, dog, the control library and the help manual lie.
QString programFolder();
// Test seam: every later programFolder() returns `folder` (empty = the real one).
void setProgramFolder(const QString &folder);

} // namespace config
