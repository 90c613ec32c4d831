#include "SchemaUpgrade.h"

#include "Backup.h"
#include "BackupError.h"

#include "Sqlite.h"

#include <QDateTime>
#include <QFileInfo>

namespace backup {

namespace {

QString upgradeCopyPath(const QString &folder, int version)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1;; ++n) {
        const QString path = folder + QStringLiteral("/vemo-version%1-%2%3.mdb")
                                          .arg(version)
                                          .arg(stamp, n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (!QFileInfo::exists(path) && !QFileInfo::exists(Backup::damagedName(path)))
            return path;
    }
}

} // namespace

QString upgradeDatabaseFile(const QString &databasePath, const QString &backupFolder,
                            const QVector<personnel::SchemaStep> &steps)
{
    const int known = int(steps.size());
    int recorded = 0;
    {
        db::SqliteHandle db = db::openSqliteFile(databasePath, false, 5000);
        const int version = personnel::fileVersion(db.get());
        if (version > known)
            throw personnel::SchemaError(personnel::newerDatabaseMessage(databasePath, version, known));
        // A file of version 0 with the five tables reads as 1 but is still to be marked.
        recorded = personnel::recordedFileVersion(db.get());
        if (version == known && recorded == known)
            return {};
        if (version == 0)
            throw personnel::SchemaError(QStringLiteral("%1 中没有人事表，不是 Perlona 的人事数据库；未改动。").arg(databasePath));
    }
    QString copy;
    try {
        Backup::prepareFolder(backupFolder);
        const CopyResult result = Backup::copyTo(databasePath, upgradeCopyPath(backupFolder, recorded));
        if (!result.good)
            throw personnel::SchemaError(
                QStringLiteral("数据库升级前的备份没有通过完整性检查（另存为 %1）：%2\n数据库未升级，未改动。")
                    .arg(result.path, result.problem));
        copy = result.path;
    } catch (const BackupError &e) {
        throw personnel::SchemaError(
            QStringLiteral("数据库升级前无法备份：%1\n数据库未升级，未改动。").arg(e.message()));
    }
    db::SqliteHandle db = db::openSqliteFile(databasePath, false, 5000);
    personnel::upgradeFile(db.get(), steps);
    return copy;
}

} // namespace backup
