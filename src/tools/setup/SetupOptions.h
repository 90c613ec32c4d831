#pragma once

#include "BackupRequest.h"
#include "ServerOptions.h"

#include <QString>
#include <QStringList>

namespace setup {

// The tool's command line, checked as a whole before anything is written.
struct SetupOptions {
    QString folder;                // program folder that holds vemo.mdb
    bool demo = false;
    bool force = false;
    bool help = false;
    bool check = false;            // only check the folder
    QString serverBackup;          // with check: a server backup (file or folder) to hold the history against
    QString user = QStringLiteral("admin");
    QString passwordFile;          // empty: prompt or random
    QString databasePasswordFile;  // empty: kept setting or random
    BackupRequest backups;
    ServerOptions server;          // the database on a PostgreSQL server

    // Throws SetupError(BadArguments) naming the fault. `defaultFolder` is used
    // when --folder is not given.
    static SetupOptions parse(const QStringList &arguments, const QString &defaultFolder);
    static QString usage();
};

} // namespace setup
