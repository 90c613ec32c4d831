#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

namespace backup {

// What one copy came to.
struct CopyResult {
    QString path;    // where the copy lies: its own name, or the damaged name
    bool good = false;
    QString problem; // the integrity check's first findings when it is not good
};

// One copy in a backup folder.
struct BackupCopy {
    QString path;
    QDateTime taken; // from its name, local time
    qint64 size = 0;
    bool good = false;
};

// Copies of the personnel database, made with the engine's online backup on
// connections of their own, so a copy is consistent while others write.
class Backup {
public:
    // <program folder>/backup
    static QString folderFor(const QString &programFolder);

    // Copies the database at `databasePath` to `destination`, which must not
    // exist, as one self-contained file of mode 0600, and checks the copy with
    // integrity_check. A copy that fails the check is left under
    // damagedName(destination). Throws BackupError when no copy could be made
    // (missing or unreadable database, destination taken or not writable,
    // disk full); nothing is left behind then.
    static CopyResult copyTo(const QString &databasePath, const QString &destination);

    // The automatic copy: into `folder` (made with mode 0700) as
    // vemo-YYYYMMDD-HHMMSS.mdb named after `now`. After a good copy only the
    // newest `keep` good copies stay. Throws BackupError as copyTo.
    static CopyResult takeInto(const QString &databasePath, const QString &folder, int keep,
                               const QDateTime &now);

    // A path in `folder` named after `now` that no copy, good or damaged, has yet.
    static QString newCopyPath(const QString &folder, const QDateTime &now);
    // Makes `folder` with mode 0700. Throws BackupError.
    static void prepareFolder(const QString &folder);

    // The good and the damaged copies in `folder`, newest first.
    static QList<BackupCopy> copies(const QString &folder);
    // Deletes the good copies beyond the newest `keep`; damaged copies are
    // never counted nor deleted.
    static void rotate(const QString &folder, int keep);
    // True when `folder` holds no good copy younger than `intervalHours` at `now`.
    static bool isDue(const QString &folder, double intervalHours, const QDateTime &now);

    // vemo-20261221-101500.mdb -> vemo-20261221-101500-damaged.mdb
    static QString damagedName(const QString &path);
};

} // namespace backup
