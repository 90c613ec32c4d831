// Another process saving a salary row: args are the program folder, the
// configuration folder and the employee's name.
#include "Command.h"
#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "ProgramFolder.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own path is the first argument, so three given ones make four. The exit code
    // tells the caller the outcome: 0 saved, 1 refused by the database, 2 wrong arguments.
    if (args.size() != 4)
        return 2;
    config::setProgramFolder(args[1]);
    config::DeploymentSettings::setConfigFolder(args[2]);
    try {
        db::Connection connection;
        connection.open(config::personnelConnectionString());
        db::Command command(connection);
        // No column list, so the thirteen values follow the table's order: department, name, then
        // eleven amounts of 1.
        command.setText(QStringLiteral("insert into tbyggz values (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        command.addParameter(QStringLiteral("市场部"));
        command.addParameter(args[3]);
        for (int i = 0; i < 11; ++i)
            command.addParameter(QStringLiteral("1"));
        command.execute();
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
