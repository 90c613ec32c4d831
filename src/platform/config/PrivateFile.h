#pragma once

#include <QString>

namespace config {

// Makes `path` exist with mode 0600 before anything is written into it, so a
// secret is never readable by others, not even for a moment. Keeps the
// contents of an existing file. Throws std::runtime_error.
void createPrivateFile(const QString &path);
// Sets mode 0600 again after a writer may have replaced the file.
// Throws std::runtime_error.
void keepPrivate(const QString &path);
// Makes a rename or a new file in `folder` durable (fsync of the folder);
// a folder that cannot be synced is left as it is.
void syncFolder(const QString &folder);

} // namespace config
