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
    QDateTime taken; // from its name, local time, as the clock read then
    qint64 size = 0;
    bool good = false;
    qint64 sequence = 0; // the order it was made in; 0 for a name of the older format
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
    // vemo-NNNNNN-YYYYMMDD-HHMMSS.mdb, NNNNNN the next number of the folder
    // and the time read from `now`. After a good copy only the `keep` good
    // copies made last stay; the copy just made is never deleted. Throws
    // BackupError as copyTo.
    static CopyResult takeInto(const QString &databasePath, const QString &folder, int keep,
                               const QDateTime &now);
    // The same only while a copy is due (isDue) once the folder is this
    // program's: another program started with it may have just made one.
    // Returns no copy (an empty path) then.
    static CopyResult takeIfDue(const QString &databasePath, const QString &folder, int keep,
                                double intervalHours, const QDateTime &now);

    // The path of the next copy in `folder`: the number after every copy's
    // there, the time read from `now`. Hold a FolderLock from here until
    // the copy is there, so that no other program takes the same number.
    static QString newCopyPath(const QString &folder, const QDateTime &now);
    // Makes `folder` with mode 0700. Throws BackupError.
    static void prepareFolder(const QString &folder);

    // The good and the damaged copies in `folder`, the last made first: by
    // their numbers, which no clock can reorder, and copies named before
    // numbers were given (vemo-YYYYMMDD-HHMMSS[-N].mdb) after them all, by
    // the time in their names.
    static QList<BackupCopy> copies(const QString &folder);
    // Deletes the good copies beyond the `keep` made last, never `made`;
    // damaged copies are never counted nor deleted.
    static void rotate(const QString &folder, int keep, const QString &made = {});
    // After a damaged copy `made`: deletes the other damaged copies, each a
    // full-size file that every start on a damaged database would add
    // again. Good copies are never touched.
    static void keepNewestDamaged(const QString &folder, const QString &made);
    // True when `folder` holds no good copy, or when the good copy made last
    // is `intervalHours` old at `now` or has a time after `now` (the clock
    // was ahead then or is behind now).
    static bool isDue(const QString &folder, double intervalHours, const QDateTime &now);
    // The copies whose time lies more than an hour after `now` (a change to
    // or from summer time moves the clock by one), the last made first.
    static QList<BackupCopy> copiesInTheFuture(const QString &folder, const QDateTime &now);

    // vemo-000007-20261221-101500.mdb -> vemo-000007-20261221-101500-damaged.mdb
    static QString damagedName(const QString &path);
};

// The backup folder held by one writer at a time, between programs too: the
// next copy's number is chosen, the copy made and the old ones rotated under
// it. Blocks until the folder is free. Throws BackupError when the folder
// cannot be opened.
class FolderLock {
public:
    explicit FolderLock(const QString &folder);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace backup
