#pragma once

#include <QString>
#include <sys/types.h>

struct sqlite3;

namespace db::detail {

// Whether the files that a connection writes through are still the ones it
// opened: the database file (not moved, its header whole, as long as its
// header says) and its write-ahead log and shared memory (same device and
// i-node, still linked). A change written through a file that others no
// longer reach would be reported done and then be gone.
class FileInPlace {
public:
    // Notes the side files of `db`'s main database at `path`, which the
    // connection has in use (WAL mode, after its first transaction).
    FileInPlace(sqlite3 *db, QString path);

    // Throws DbError (Err::Fail) with what happened in its details when a
    // file is no longer in place. When the log and the shared memory are
    // only gone, not replaced by another program's, the changes already
    // committed through them are first carried into the database file, so
    // that nothing reported done goes with them.
    void require() const;

private:
    struct Identity {
        bool known = false;
        dev_t device = 0;
        ino_t inode = 0;
    };
    enum class Side { InPlace, Gone, Replaced };
    static Identity identityOf(const QString &path);
    Side check(const QString &path, const Identity &opened) const;
    QString databaseProblem() const;

    sqlite3 *m_db;
    QString m_path;
    Identity m_wal;
    Identity m_shm;
};

} // namespace db::detail
