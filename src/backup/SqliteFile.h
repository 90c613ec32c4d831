#pragma once

#include <QString>
#include <memory>

struct sqlite3;

namespace backup {

struct SqliteCloser {
    void operator()(sqlite3 *db) const noexcept;
};
// A connection of the backup's own, closed by its owner.
using Sqlite = std::unique_ptr<sqlite3, SqliteCloser>;

// The engine's failure `rc` on `db` as the operator reads it.
QString engineProblem(sqlite3 *db, int rc);
// True for the codes that say the file itself is broken.
bool damagesFile(int rc);
// Throws BackupError: `what` followed by engineProblem.
[[noreturn]] void failWith(const QString &what, sqlite3 *db, int rc);

// Opens an existing file (never creates one) with `flags` plus no mutex,
// extended codes and a busy timeout. Throws BackupError starting with `what`.
Sqlite openFile(const QString &path, int flags, const QString &what = {});

} // namespace backup
