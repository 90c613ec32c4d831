/*
 * Runs before the sign-in by one of two routes: with a server DSN configured it upgrades over a
 * connection and returns, otherwise it upgrades the database file and then searches it for foreign
 * schema objects. An empty result lets start-up go on; a text makes modStart show it and end with
 * exit code 1. Schema errors stop the start, other database errors are only logged.
 */
#include "UpgradeAtStart.h"

#include "BackupAtStart.h"
#include "ForeignObjects.h"
#include "ProgramLog.h"
#include "SchemaUpgrade.h"
#include "SchemaVersion.h"

#include "Backup.h"
#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "ProgramFolder.h"
#include "Sqlite.h"

#include <QFileInfo>

namespace shell {

QString upgradeDatabaseAtStart()
{
    try {
        if (!config::DeploymentSettings::personnelDsn().isEmpty()) {
            db::Connection connection;
            try {
                connection.open(config::personnelConnectionString());
            } catch (const db::DbError &) {
                // An unreachable server gives the empty result, with no log entry, so start-up
                // goes on to the sign-in.
                return {};
            }
            personnel::upgradeServer(connection);
            return {};
        }
        const QString database = config::personnelDatabasePath();
        // Without a file there is nothing to lock, copy or upgrade.
        if (!QFileInfo(database).isFile())
            return {};
        holdDatabaseLock();
        const QString copy =
            backup::upgradeDatabaseFile(database, backup::Backup::folderFor(config::programFolder()));
        if (!copy.isEmpty())
            backup::ProgramLog::write(QStringLiteral("数据库 %1 已升级到版本 %2；升级前的数据库备份在 %3")
                                          .arg(database)
                                          .arg(personnel::currentSchemaVersion())
                                          .arg(copy));
        // A trigger or view of another program would run on every save unseen.
        const db::SqliteHandle file = db::openSqliteFile(database, true);
        // Searched after the upgrade, so the file is judged in its upgraded layout.
        const QStringList foreign = personnel::foreignSchemaObjects(file.get());
        if (!foreign.isEmpty()) {
            const QString refused = personnel::foreignObjectsMessage(database, foreign);
            backup::ProgramLog::write(refused);
            return refused;
        }
    } catch (const personnel::SchemaError &e) {
        backup::ProgramLog::write(e.message());
        return e.message();
    } catch (const db::DbError &e) {
        // The file or server could not be read: the sign-in says so.
        backup::ProgramLog::write(QStringLiteral("启动时无法检查数据库的版本：") + e.description());
    }
    return {};
}

} // namespace shell
