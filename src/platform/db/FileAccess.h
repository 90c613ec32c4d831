#pragma once

#include <QString>

namespace db {

// Why the database file at `path` cannot be opened for reading and writing,
// for the operator: it is missing, this user may not read it, it lies on a
// read-only disk, or its folder or the file may not be written (the engine
// makes its log and shared memory beside it). The path is named. Empty when
// none of these holds. Looks at the file's and folder's modes only; never
// opens the file.
QString databaseFileProblem(const QString &path);

} // namespace db
