// Another desk closing a month: args are the program folder, the
// configuration folder, the operator and the month. It opens its connection,
// reads the month as the operator would be shown it, says "ready", waits for
// a line on its input, closes and prints the outcome and the rows written.
#include "Connection.h"
#include "DbError.h"
#include "DeploymentSettings.h"
#include "MonthClose.h"
#include "ProgramFolder.h"
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    config::setProgramFolder(args[1]);
    config::DeploymentSettings::setConfigFolder(args[2]);
    try {
        db::Connection connection;
        connection.open(config::personnelConnectionString());
        payroll::MonthClose close(connection, std::nullopt);
        const std::optional<payroll::ClosedMonth> seen = close.closed(args[4]);
        std::printf("ready\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        const payroll::MonthClose::Result result =
            close.close(args[4], args[3], QDateTime::currentDateTime(), seen);
        const bool closed = result.outcome == payroll::MonthClose::Outcome::Closed;
        std::printf("%s %d %s\n", closed ? "closed" : "other", result.rows,
                    result.other ? result.other->closedBy.toUtf8().constData() : "-");
    } catch (const db::DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
